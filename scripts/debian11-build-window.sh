#!/bin/sh
# Run inside the Debian 11 build root (scripts/debian11.sh): builds the window for release
# from the checkout at /src into /build, installs its files under /build/stage, and writes
# what it needs of the system, as dpkg-shlibdeps finds it on Debian 11, to /build/depends.
#   debian11-build-window.sh [CMAKE ARGS...]
set -e
umask 022
cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMG_RELEASE=ON -DBUILD_TESTING=OFF "$@" >/dev/null
cmake --build /build --target marrowgate-importer >/dev/null
rm -rf /build/stage /build/shlibs
cmake --install /build --component window --prefix /build/stage >/dev/null
mkdir -p /build/shlibs/debian
printf 'Source: marrowgate-import\n\nPackage: marrowgate-importer\nArchitecture: any\n' >/build/shlibs/debian/control
cd /build/shlibs
dpkg-shlibdeps -O /build/stage/bin/marrowgate-importer | sed -n 's/^shlibs:Depends=//p' >/build/depends
