#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmark need; skips what is already there.
set -euo pipefail

packages=(
    cmake make ninja-build g++ clang libclang-rt-14-dev llvm  # llvm: llvm-profdata and llvm-cov, for the coverage table
    googletest libcli11-dev nlohmann-json3-dev pkg-config
    abigail-tools python3-jsonschema  # the library's ABI check; the event stream's schema
    libgtk-3-dev libsdl2-dev  # the Linux window; SDL2 for game controllers
    # the window's tests: a session bus and AT-SPI, the desktop's validators, a slow view of a disc
    dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 desktop-file-utils appstream libglib2.0-bin bindfs
    g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine32:i386 wine64 fonts-wine
    xvfb xdotool x11-apps imagemagick icoutils
    genisoimage xorriso libarchive-tools 7zip time python3-pefile bchunk cdrdao iat ccd2iso mdf2iso nrg2iso libcdio-utils
    help2man dpkg-dev zip unzip zsh fish
    g++-aarch64-linux-gnu qemu-user-static debootstrap
    zlib1g-dev liblzma-dev libbz2-dev libflac-dev libzstd-dev libarchive-dev nettle-dev mame-tools innoextract
    zstd  # tar --zstd, for the archive tests
    curl xz-utils bzip2  # the Windows builds' codecs, fetched and unpacked from Debian's sources
    zlib1g-dev:arm64 liblzma-dev:arm64 libbz2-dev:arm64 libflac-dev:arm64 libogg-dev:arm64 libzstd-dev:arm64
    libarchive-dev:arm64 nettle-dev:arm64
)

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# npm fetches Inno Setup's own compiler for the installer fixtures: Debian's where the
# machine has none of its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    for arch in i386 arm64; do  # Wine's 32-bit half; the arm64 build's libraries
        dpkg --print-foreign-architectures | grep -qx "$arch" || sudo_if_needed dpkg --add-architecture "$arch"
    done
    sudo_if_needed apt-get update -qq
    sudo_if_needed apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Where the kernel runs no 32-bit programs, 32-bit Wine runs under qemu. Before 9.1 qemu kept
# its guest's page flags page by page, and Wine reserves and protects its whole address
# space as it starts: each 32-bit program took a minute of CPU to start, against a second
# or two from 9.1 on. Bookworm has 7.2; its backports have a later one.
qemu_is_recent() {
    local version
    version="$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null)" &&
        dpkg --compare-versions "$version" ge 1:9.1
}
if ! qemu_is_recent && grep -qx 'VERSION_CODENAME=bookworm' /etc/os-release; then
    echo "setup: qemu-user-static from bookworm-backports"
    printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
        sudo_if_needed tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
    sudo_if_needed apt-get update -qq
    sudo_if_needed apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user-static >/dev/null
fi
qemu_is_recent || echo "setup: NOTE: qemu-user-static is older than 9.1: 32-bit programs start slowly under emulation"
