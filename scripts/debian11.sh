#!/usr/bin/env bash
# Debian 11 (glibc 2.31, GTK 3.24): the oldest system the Linux window supports. Sourced:
#   debian11_root DIR            a minimal root made by debootstrap, once, and left as it is
#   debian11_fresh BASE DIR      DIR a fresh copy of that root
#   debian11_build_root BASE DIR DIR a copy of it with the window's compilers and libraries, once
#   debian11_build_window SOURCE BUILD BUILD_ROOT [CMAKE ARGS...]
#                                the window built for release inside the build root, from the
#                                checkout (mounted at /src) into BUILD: its files under
#                                BUILD/stage, its Depends in BUILD/depends
# Needs root or sudo (debootstrap, chroot, mounts).

debian11_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

debian11_root() {
    local dir="$1" mirror
    [ -x "$dir/bin/sh" ] && return 0
    mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)"
    debian11_as_root rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    debian11_as_root debootstrap --variant=minbase bullseye "$dir" "${mirror:-http://deb.debian.org/debian}" \
        >"$dir.debootstrap.log" 2>&1 || { echo "debootstrap bullseye: $(tail -3 "$dir.debootstrap.log")" >&2; return 1; }
}

# Bullseye has CLI11 in no package and an older nlohmann-json: both are headers alone, taken
# from this machine, so the window builds against the same ones as everything else.
# The same for arm64 (multiarch) beside a cross compiler, for the aarch64 window.
debian11_libraries=(libgtk-3-dev libsdl2-dev zlib1g-dev liblzma-dev libbz2-dev libflac-dev libogg-dev libzstd-dev
                    libarchive-dev nettle-dev)
debian11_packages=(g++ g++-aarch64-linux-gnu cmake ninja-build pkg-config help2man imagemagick libglib2.0-dev-bin dpkg-dev
                   "${debian11_libraries[@]}" "${debian11_libraries[@]/%/:arm64}")
debian11_fresh() {
    debian11_root "$1" || return 1
    debian11_as_root rm -rf "$2" && debian11_as_root cp -a "$1" "$2"
}

debian11_build_root() {
    local dir="$2" stamp="$2/.marrowgate-build-root"
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${debian11_packages[*]}" ] && return 0
    debian11_fresh "$1" "$dir" || return 1
    debian11_as_root chroot "$dir" dpkg --add-architecture arm64 &&
        debian11_as_root chroot "$dir" apt-get update -qq >"$dir.apt.log" 2>&1 &&
        debian11_as_root env DEBIAN_FRONTEND=noninteractive chroot "$dir" apt-get install -y -qq --no-install-recommends \
            "${debian11_packages[@]}" >>"$dir.apt.log" 2>&1 ||
        { echo "the Debian 11 build root: apt-get: $(tail -3 "$dir.apt.log")" >&2; return 1; }
    debian11_as_root cp -rL /usr/include/CLI /usr/include/nlohmann "$dir/usr/include/" || return 1
    echo "${debian11_packages[*]}" | debian11_as_root tee "$stamp" >/dev/null
}

debian11_build_window() {
    local source="$1" build="$2" buildroot="$3"
    mkdir -p "$build"
    debian11_as_root mkdir -p "$buildroot/src" "$buildroot/build"
    # A mount namespace of its own: the mounts end with the build, whatever happens.
    debian11_as_root unshare -m sh -c '
        mount --bind -o ro "$1" "$3/src" && mount --bind "$2" "$3/build" && mount -t proc proc "$3/proc" &&
        root="$3" epoch="$4" && shift 4 &&
        exec chroot "$root" env SOURCE_DATE_EPOCH="$epoch" TZ=UTC LC_ALL=C.UTF-8 sh /src/scripts/debian11-build-window.sh "$@"
    ' sh "$source" "$build" "$buildroot" "$SOURCE_DATE_EPOCH" "${@:4}"
}
