#!/usr/bin/env bash
# Sets everything up and builds, from this checkout, what a release offers, into DIR/dist
# (default build/release/dist):
#   MarrowgateImporter-VERSION-win32.zip            the program, marrowgate-import.exe, the player's
#                                                   README, notices
#   MarrowgateImport-SDK-VERSION-windows.zip        the library for Windows callers: the header,
#                                                   marrowgate-import.dll and its import library for
#                                                   i686 and x86_64, an example
#   marrowgate-import_VERSION_amd64.deb             the command-line importer, its manual page and
#                                                   completions for bash, zsh and fish
#   marrowgate-import_VERSION_arm64.deb             the same for 64-bit ARM
#   marrowgate-import-dev_VERSION_amd64.deb         the engine as a library: its C header, shared and
#   marrowgate-import-dev_VERSION_arm64.deb         static libraries, pkg-config file, CMake package
#   marrowgate-importer_VERSION_amd64.deb           the window for Linux desktops and the Steam Deck,
#   marrowgate-importer_VERSION_arm64.deb           its desktop entry, icons and metainfo
#   marrowgate-import-VERSION-linux-x86_64.tar.gz   the packages' files as plain archives
#   marrowgate-import-VERSION-linux-aarch64.tar.gz
#   SHA256SUMS
# Each marrowgate-import is fully static, so it runs on any Linux of its processor. The
# window needs GTK, so it is built on Debian 11 (in a root made by debootstrap), and runs
# wherever glibc 2.31 and GTK 3.24 are (Debian 11, Ubuntu 20.04, SteamOS 3).
# The same commit gives the same bytes: every timestamp is the commit's (SOURCE_DATE_EPOCH),
# and no path of the checkout or the build folder is kept.
#   release.sh [DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/release}"
mkdir -p "$out" && out="$(cd "$out" && pwd)"
bash "$root/scripts/setup.sh"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null)" || {
        echo "release: not a git checkout; set SOURCE_DATE_EPOCH to the release's time" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022
if [ -n "$(git -C "$root" status --porcelain 2>/dev/null)" ]; then
    echo "release: note: the checkout has uncommitted changes, and the artifacts hold them" >&2
fi

# --- build: both configurations afresh, for release
rm -rf "$out/native" "$out/aarch64" "$out/win" "$out/win64" "$out/window" "$out/window-aarch64" "$out/stage" "$out/dist"
build() {  # build DIR [CMAKE ARGS...]; MG_TARGET: build that target alone
    local dir="$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMG_RELEASE=ON \
          -DBUILD_TESTING=OFF "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)" ${MG_TARGET:+--target "$MG_TARGET"} >/dev/null
}
echo "release: building (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
build "$out/native" -DMG_LINUX_WINDOW=OFF
build "$out/aarch64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-linux-aarch64.cmake"
source "$root/scripts/debian11.sh"
echo "release: building the Linux window on Debian 11"
debian11="${MG_DEBIAN11_DIR:-$root/build}"  # its roots, made once and kept
debian11_build_root "$debian11/debian11-base" "$debian11/debian11-build"
debian11_build_window "$root" "$out/window" "$debian11/debian11-build"
debian11_build_window "$root" "$out/window-aarch64" "$debian11/debian11-build" \
    -DCMAKE_TOOLCHAIN_FILE=/src/cmake/toolchain-linux-aarch64.cmake -DMG_LINUX_WINDOW=ON
build "$out/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake"
MG_TARGET=mgi_dll build "$out/win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/native/CMakeCache.txt")"
stage="$out/stage" dist="$out/dist"
mkdir -p "$stage" "$dist"

# Every staged entry gets the commit's time and plain permissions.
settle() {
    find "$1" -type d -exec chmod 755 {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# --- the Windows program: one folder in a zip, its text files with Windows line ends
win_name="MarrowgateImporter-$version"
mkdir -p "$stage/zip/$win_name"
cp "$out/win/MarrowgateImporter.exe" "$out/win/cli/marrowgate-import.exe" "$stage/zip/$win_name/"
for text in README.txt NOTICES.txt; do
    sed 's/$/\r/' "$root/release/$text" > "$stage/zip/$win_name/$text"
done
chmod 644 "$stage/zip/$win_name"/*
settle "$stage/zip"
(cd "$stage/zip" && zip -X -D -9 -q "$dist/$win_name-win32.zip" \
    "$win_name/MarrowgateImporter.exe" "$win_name/marrowgate-import.exe" "$win_name/README.txt" "$win_name/NOTICES.txt")

# --- the library for Windows callers: the header, the DLL of each width, an example
sdk_name="MarrowgateImport-SDK-$version"
sdk="$stage/sdk/$sdk_name"
mkdir -p "$sdk/include/marrowgate" "$sdk/examples" "$sdk/i686" "$sdk/x86_64"
sed 's/$/\r/' "$root/include/marrowgate/import.h" > "$sdk/include/marrowgate/import.h"
sed 's/$/\r/' "$root/examples/import-first.c" > "$sdk/examples/import-first.c"
sed 's/$/\r/' "$root/release/SDK-README.txt" > "$sdk/README.txt"
sed 's/$/\r/' "$root/release/NOTICES.txt" > "$sdk/NOTICES.txt"
for width in i686:win x86_64:win64; do
    cp "$out/${width#*:}/api/marrowgate-import.dll" "$out/${width#*:}/api/libmarrowgate-import.dll.a" \
       "$out/${width#*:}/api/marrowgate-import.def" "$sdk/${width%%:*}/"
done
find "$sdk" -type f -exec chmod 644 {} +
settle "$stage/sdk"
(cd "$stage/sdk" && find "$sdk_name" -type f | LC_ALL=C sort | zip -X -D -9 -q "$dist/$sdk_name-windows.zip" -@)

# --- the command-line importer, for each processor: a Debian package and a plain archive
package() {  # package BUILD DEBIAN_ARCH MACHINE
    local build="$1" arch="$2" machine="$3"
    local deb="$stage/deb-$arch"
    DESTDIR="$deb" cmake --install "$build" --prefix /usr --component Unspecified >/dev/null
    mv "$deb/usr/share/zsh/site-functions" "$deb/usr/share/zsh/vendor-completions"  # Debian's place for packages
    mkdir -p "$deb/DEBIAN"
    # A static program needs no library; a dynamic one gets what dpkg-shlibdeps finds.
    local depends=""
    if readelf -d "$deb/usr/bin/marrowgate-import" 2>/dev/null | grep -q NEEDED; then
        mkdir -p "$stage/shlibs-$arch/debian"
        printf 'Source: marrowgate-import\n\nPackage: marrowgate-import\nArchitecture: any\n' \
            > "$stage/shlibs-$arch/debian/control"
        depends="$(cd "$stage/shlibs-$arch" && dpkg-shlibdeps -O "$deb/usr/bin/marrowgate-import" |
                   sed -n 's/^shlibs:Depends=//p')"
    fi
    local installed_kib
    installed_kib="$(find "$deb" -path "$deb/DEBIAN" -prune -o -type f -printf '%s\n' |
                     awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')"
    {
        echo "Package: marrowgate-import"
        echo "Version: $version"
        echo "Architecture: $arch"
        echo "Maintainer: The Marrowgate Importer team <team@marrowgate-importer.invalid>"
        echo "Installed-Size: $installed_kib"
        [ -z "$depends" ] || echo "Depends: $depends"
        cat <<EOF
Section: games
Priority: optional
Description: import the level files of Marrowgate for Brindlecast
 marrowgate-import copies the DATA and FMV folders of the game Marrowgate,
 which the Brindlecast engine needs, into the current folder. It reads them
 from the raw-sector disc image (GAME.GOG) of the GOG or Steam edition, or
 from the game disc; without arguments it finds Steam's copy or a mounted
 disc by itself.
EOF
    } > "$deb/DEBIAN/control"
    settle "$deb"
    dpkg-deb --root-owner-group -Zxz --build "$deb" "$dist/marrowgate-import_${version}_$arch.deb" >/dev/null
    package_dev "$build" "$arch"

    # The same files as a plain archive, laid out as under /usr/local
    local tar_name="marrowgate-import-$version-linux-$machine"
    cmake --install "$build" --prefix "$stage/tar-$machine/$tar_name" >/dev/null
    local window="$out/window"
    [ "$machine" = x86_64 ] || window="$out/window-$machine"
    cp -a "$window/stage/." "$stage/tar-$machine/$tar_name/"
    settle "$stage/tar-$machine"
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
        -C "$stage/tar-$machine" -cf - "$tar_name" | gzip -9n > "$dist/$tar_name.tar.gz"
}
# The library for callers: what its shared library needs (dpkg-shlibdeps), and for static
# linking the codecs' -dev packages.
package_dev() {  # package_dev BUILD DEBIAN_ARCH
    local build="$1" arch="$2"
    local dev="$stage/deb-dev-$arch"
    DESTDIR="$dev" cmake --install "$build" --prefix /usr --component dev >/dev/null
    mkdir -p "$dev/DEBIAN" "$dev/usr/share/doc/marrowgate-import-dev" "$stage/shlibs-dev-$arch/debian"
    cp "$root/release/NOTICES.txt" "$dev/usr/share/doc/marrowgate-import-dev/copyright"
    printf 'Source: marrowgate-import\n\nPackage: marrowgate-import-dev\nArchitecture: any\n' \
        > "$stage/shlibs-dev-$arch/debian/control"
    local shlibs
    shlibs="$(cd "$stage/shlibs-dev-$arch" &&
              dpkg-shlibdeps -O "$(find "$dev" -name 'libmarrowgate-import.so.*.*')" 2>/dev/null |
              sed -n 's/^shlibs:Depends=//p')" || shlibs=""
    # dpkg-shlibdeps may not find another processor's libraries: then Debian's names.
    [ -n "$shlibs" ] || shlibs="libc6, libbz2-1.0, libflac12, liblzma5, libzstd1, zlib1g"
    # A build that reads archives links libarchive (and nettle) statically too.
    local archive_dev=""
    find "$dev" -name marrowgate-import.pc -exec grep -qs -- -larchive {} + && archive_dev=", libarchive-dev, nettle-dev"
    local installed_kib
    installed_kib="$(find "$dev" -path "$dev/DEBIAN" -prune -o -type f -printf '%s\n' |
                     awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')"
    {
        echo "Package: marrowgate-import-dev"
        echo "Version: $version"
        echo "Architecture: $arch"
        echo "Maintainer: The Marrowgate Importer team <team@marrowgate-importer.invalid>"
        echo "Installed-Size: $installed_kib"
        echo "Depends: $shlibs, libbz2-dev, libflac-dev, liblzma-dev, libzstd-dev, zlib1g-dev$archive_dev"
        echo "Section: libdevel"
        echo "Priority: optional"
        echo "Description: import the level files of Marrowgate: the engine as a library"
        echo " The engine of marrowgate-import as a C library, for games, launchers and"
        echo " windows that import the game's DATA and FMV folders themselves: find the"
        echo " player's copies, and import, test or list one with progress, file and"
        echo " problem callbacks. The header <marrowgate/import.h>, the shared library"
        echo " libmarrowgate-import.so.1 and the static one, a pkg-config file"
        echo " (marrowgate-import) and a CMake package (MarrowgateImport)."
    } > "$dev/DEBIAN/control"
    settle "$dev"
    dpkg-deb --root-owner-group -Zxz --build "$dev" "$dist/marrowgate-import-dev_${version}_$arch.deb" >/dev/null
}
# The window: what it needs of the system, as dpkg-shlibdeps found it on Debian 11.
package_window() {  # package_window WINDOW_BUILD DEBIAN_ARCH
    local window="$1" arch="$2"
    local deb="$stage/deb-window-$arch"
    mkdir -p "$deb/usr" "$deb/DEBIAN" "$deb/usr/share/doc/marrowgate-importer"
    cp -a "$window/stage/." "$deb/usr/"
    cp "$root/release/NOTICES.txt" "$deb/usr/share/doc/marrowgate-importer/copyright"
    local installed_kib
    installed_kib="$(find "$deb" -path "$deb/DEBIAN" -prune -o -type f -printf '%s\n' |
                     awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')"
    {
        echo "Package: marrowgate-importer"
        echo "Version: $version"
        echo "Architecture: $arch"
        echo "Maintainer: The Marrowgate Importer team <team@marrowgate-importer.invalid>"
        echo "Installed-Size: $installed_kib"
        echo "Depends: $(cat "$window/depends")"
        echo "Recommends: libsdl2-2.0-0"
        cat <<EOF
Section: games
Priority: optional
Description: import the level files of Marrowgate for Brindlecast, in a window
 Marrowgate Importer finds the player's copy of the game Marrowgate (the GOG
 or Steam edition, the game disc, a rip of it, GOG's offline installer) and
 copies its DATA and FMV folders, which the Brindlecast engine needs. A GTK
 window with progress, Stop and the cause of any failure, for the mouse, the
 keyboard, screen readers and game controllers (through SDL2, where it is
 installed), and the Steam Deck's Game Mode.
EOF
    } > "$deb/DEBIAN/control"
    settle "$deb"
    dpkg-deb --root-owner-group -Zxz --build "$deb" "$dist/marrowgate-importer_${version}_$arch.deb" >/dev/null
}
package "$out/native" amd64 x86_64
package "$out/aarch64" arm64 aarch64
package_window "$out/window" amd64
package_window "$out/window-aarch64" arm64

(cd "$dist" && sha256sum -- *.zip *.deb *.tar.gz > SHA256SUMS)
echo "release: $version in $dist"
(cd "$dist" && stat -c '%9s  %n' -- * && cat SHA256SUMS)
