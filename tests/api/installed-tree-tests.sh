#!/usr/bin/env bash
# The library as an outsider meets it: `cmake --install` into a folder of its own, then the
# example built from that tree alone, through pkg-config (shared, and static with nothing
# else), and through the CMake package; each run on a fake home with the game in Steam,
# finding what --detect finds and importing byte for byte what marrowgate-import imports.
# The shared library exports the C API alone and needs no C++ runtime; a caller that stops
# a run mid-way gets 130 and no partial file.
#   installed-tree-tests.sh BUILD_DIR MAKE_RAW_IMAGE TESTDATA
set -uo pipefail
build="$1" make_raw="$2" testdata="$3"
source "$(dirname "$0")/../cli/checks.sh"
examples="$(cd "$(dirname "$0")/../../examples" && pwd)"
prefix="$work/installed"
cmake --install "$build" --prefix "$prefix" >/dev/null || { fail "cmake --install"; finish "installed tree"; }
# Moved after installing: the tree finds itself from where its files lie.
mv "$prefix" "$work/moved" && prefix="$work/moved"
libdir="$(dirname "$(find "$prefix" -name marrowgate-import.pc)")/.."
for file in include/marrowgate/import.h; do [ -f "$prefix/$file" ] || fail "not installed: $file"; done
for file in libmarrowgate-import.so.1 libmarrowgate-import.a pkgconfig/marrowgate-import.pc \
    cmake/MarrowgateImport/MarrowgateImportConfig.cmake; do
    [ -e "$libdir/$file" ] || fail "not installed: $file"
done

# The header stands alone, in C99 and in C++, without a warning.
printf '#include <marrowgate/import.h>\nint main(void) { return mgi_version() == 0; }\n' >"$work/header.c"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$prefix/include" -c "$work/header.c" -o "$work/header.o" || fail "the header in C99"
c++ -x c++ -std=c++11 -Wall -Wpedantic -Werror -I"$prefix/include" -c "$work/header.c" -o "$work/header.o" || fail "the header in C++"

# The shared library: its SONAME, mgi_ alone exported, no C++ runtime needed.
so="$libdir/libmarrowgate-import.so.1"
readelf -d "$so" | grep -q 'SONAME.*\[libmarrowgate-import.so.1\]' || fail "SONAME: $(readelf -d "$so" | grep SONAME)"
others="$(nm -D --defined-only "$so" | awk '{print $3}' | grep -v '^mgi_')"
[ -z "$others" ] || fail "the shared library exports more than mgi_: $(echo "$others" | head -5)"
! readelf -d "$so" | grep -q 'NEEDED.*libstdc++' || fail "the shared library needs libstdc++"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -o "$work/import-shared" "$examples/import-first.c" $(pkg-config --cflags --libs marrowgate-import) ||
    fail "the example through pkg-config, shared"
# shellcheck disable=SC2046
cc -std=c99 -static -o "$work/import-static" "$examples/import-first.c" $(pkg-config --static --cflags --libs marrowgate-import) ||
    fail "the example through pkg-config, static"
! readelf -l "$work/import-static" 2>/dev/null | grep -q INTERP || fail "the static example is not static: it names a dynamic loader"
cmake -S "$examples/cmake-consumer" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
    cmake --build "$work/cmake-consumer" >>"$work/cmake.log" 2>&1 || fail "the example through the CMake package: $(tail -20 "$work/cmake.log")"

# A fake home with the game in Steam, as detection's tests make it.
home="$work/home" steam="$work/home/.steam/steam/steamapps/common/Marrowgate (I)"
mkdir -p "$steam" "$work/root" && "$make_raw" "$testdata/genisoimage.iso" "$steam/GAME.GOG" || fail "make-raw-image"
at_home() { env MARROWGATE_HOME="$home" MARROWGATE_MEDIA_ROOT="$work/root" USER=tester XDG_DATA_HOME= XDG_CONFIG_HOME= \
    WINEPREFIX= LD_LIBRARY_PATH="$libdir" "$@"; }
at_home "$prefix/bin/marrowgate-import" --detect >"$work/detected" || fail "marrowgate-import --detect"
at_home "$prefix/bin/marrowgate-import" -q -C "$work/by-program" || fail "marrowgate-import"
for caller in "$work/import-shared" "$work/import-static" "$work/cmake-consumer/import-first-shared" \
    "$work/cmake-consumer/import-first-static"; do
    name="$(basename "$(dirname "$caller")")/$(basename "$caller")"
    out="$work/by-$(basename "$caller")-$RANDOM"
    at_home "$caller" "$out" >"$work/found" 2>"$work/progress"
    status=$?
    [ "$status" -eq 0 ] || fail "$name: status $status: $(cat "$work/progress")"
    [ "$(sed 's/^found steam /Steam: /' "$work/found")" = "$(cat "$work/detected")" ] ||
        fail "$name found $(cat "$work/found"), --detect $(cat "$work/detected")"
    grep -q '100%' "$work/progress" || fail "$name: no progress line"
    diff -r "$work/by-program" "$out" >/dev/null || fail "$name: the tree differs from marrowgate-import's"
done
# A caller that asks to stop mid-way: 130, and no partial file left (a file appears only complete).
# shellcheck disable=SC2046
cc -std=c99 -o "$work/stop-caller" "$(dirname "$0")/stop-caller.c" $(pkg-config --cflags --libs marrowgate-import) ||
    fail "the stopping caller through pkg-config"
mkdir -p "$work/big/DATA" && head -c 50000000 /dev/zero >"$work/big/DATA/BIG.DAT" && echo small >"$work/big/DATA/A.TXT" &&
    genisoimage -quiet -o "$work/big.iso" "$work/big" 2>/dev/null || fail "genisoimage"
LD_LIBRARY_PATH="$libdir" "$work/stop-caller" "$work/stopped" "$work/big.iso" >"$work/stop.out" 2>&1 ||
    fail "the stopping caller: $(cat "$work/stop.out")"
[ -z "$(find "$work/stopped" -name '*.mg-partial' -o -name BIG.DAT)" ] || fail "the stopping caller: a partial file was left"
finish "installed tree"
