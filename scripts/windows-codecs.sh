#!/usr/bin/env bash
# The codecs the Windows builds read with, built once a target as static libraries with
# mingw-w64 from Debian's own sources: Debian packages no mingw-w64 build of them.
#   zlib, bzip2 and liblzma: GOG's installers, and the archives' compressions;
#   libzstd's decoder and libarchive: rips inside archives.
# zlib, bzip2 and xz come from bookworm's tarballs, each checked against its SHA-256;
# libarchive (whose fixes Debian carries as patches) and libzstd through `apt-get source`
# with a sources list of our own, newest first, falling back to bookworm's release where
# the security archive's files cannot be had. Sources are kept in build/deps/src, the
# libraries and headers go to OUT/lib and OUT/include; a lock lets builds share OUT.
#   windows-codecs.sh TRIPLET OUT        TRIPLET: i686-w64-mingw32 or x86_64-w64-mingw32
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
triplet="$1" out="$2"
mkdir -p "$out/lib" "$out/include"
exec 9>"$out/.lock"
flock 9
[ -f "$out/built" ] && exit 0
src="$root/build/deps/src"
toolchain="$root/cmake/toolchain-mingw-${triplet%%-*}.cmake"
pool=http://deb.debian.org/debian/pool/main
tarballs=(
    "x/xz-utils/xz-utils_5.4.1.orig.tar.xz 5d9827aa1875b21c288f78864bb26d2650b436ea8d2cad364e4921eb6266a5a5"
    "z/zlib/zlib_1.2.13.dfsg.orig.tar.bz2 71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1"
    "b/bzip2/bzip2_1.0.8.orig.tar.gz ab5a03176ee106d3f0fa90e381da478ddae405918153cca248e682cd0c4a2269"
)
mkdir -p "$src"
for row in "${tarballs[@]}"; do
    read -r path sum <<<"$row"
    file="$src/$(basename "$path")"
    if [ ! -f "$file" ]; then
        curl -sSfL -o "$file.part" "$pool/$path" || { echo "windows-codecs: cannot fetch $pool/$path" >&2; exit 1; }
        mv "$file.part" "$file"
    fi
    echo "$sum  $file" | sha256sum -c --quiet - || { echo "windows-codecs: $file is not the tarball expected" >&2; rm -f "$file"; exit 1; }
done

# debian_source PACKAGE: its source, as Debian patched it, unpacked once into $src/PACKAGE.
debian_source() {
    local package="$1" state="$src/apt" folder="$src/$1"
    [ -d "$folder" ] && return 0
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
    local options=(-o Dir::Etc::sourcelist="$state/sources.list" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$state/lists"
                   -o Dir::Cache="$state/cache" -o APT::Get::List-Cleanup=0 -o Debug::NoLocking=1 -qq)
    if [ ! -f "$state/sources.list" ]; then
        local keys=/usr/share/keyrings/debian-archive-keyring.gpg
        printf 'deb-src [signed-by=%s] http://deb.debian.org/debian bookworm main\n' "$keys" >"$state/sources.list"
        printf 'deb-src [signed-by=%s] http://deb.debian.org/debian-security bookworm-security main\n' "$keys" >>"$state/sources.list"
        apt-get "${options[@]}" update >"$state/update.log" 2>&1 || { cat "$state/update.log" >&2; rm "$state/sources.list"; return 1; }
    fi
    local work
    work="$(mktemp -d "$src/.$package.XXXXXX")"
    (cd "$work" && { apt-get "${options[@]}" source "$package" || apt-get "${options[@]}" source "$package/bookworm"; }) \
        >"$state/$package.log" 2>&1 || { cat "$state/$package.log" >&2; rm -rf "$work"; return 1; }
    mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)" "$folder"
    rm -rf "$work"
}
debian_source libarchive || { echo "windows-codecs: cannot fetch libarchive's source" >&2; exit 1; }
debian_source libzstd || { echo "windows-codecs: cannot fetch libzstd's source" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc="$triplet-gcc" ar="$triplet-ar"
flags=(-O2 -DNDEBUG)
library() {  # library NAME SOURCES...: compiled and archived as OUT/lib/libNAME.a
    local name="$1" objects=(); shift
    for source in "$@"; do
        "$cc" "${flags[@]}" "${includes[@]}" -c "$source" -o "$work/$name-$(basename "${source%.c}").o"
        objects+=("$work/$name-$(basename "${source%.c}").o")
    done
    "$ar" rcs "$out/lib/lib$name.a" "${objects[@]}"
}

tar -xf "$src/zlib_1.2.13.dfsg.orig.tar.bz2" -C "$work"
z="$(echo "$work"/zlib-1.2.13*)"
includes=(-I"$z")
library z "$z"/{adler32,crc32,inffast,inflate,inftrees,zutil}.c
cp "$z/zlib.h" "$z/zconf.h" "$out/include/"

tar -xf "$src/bzip2_1.0.8.orig.tar.gz" -C "$work"
b="$work/bzip2-1.0.8"
includes=(-I"$b")
library bz2 "$b"/{blocksort,huffman,crctable,randtable,compress,decompress,bzlib}.c
cp "$b/bzlib.h" "$out/include/"

# zstd's decoder alone, without its x86-64 assembly (written for ELF and Mach-O).
s="$src/libzstd/lib"
includes=(-I"$s" -I"$s/common" -DZSTD_DISABLE_ASM)
library zstd "$s"/common/{debug,entropy_common,error_private,fse_decompress,xxhash,zstd_common}.c \
    "$s"/decompress/{huf_decompress,zstd_ddict,zstd_decompress,zstd_decompress_block}.c
cp "$s/zstd.h" "$s/zstd_errors.h" "$out/include/"

# liblzma whole (the archives' xz streams and 7z's filters need more than its LZMA
# decoders), and libarchive, each through its own CMake build.
cmake_library() {  # cmake_library SOURCE TARGET OPTIONS...
    local source="$1" target="$2" build="$work/build-$2"; shift 2
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        "$@" >"$work/$target.log" 2>&1 && cmake --build "$build" --target "$target" -j"$(nproc)" >>"$work/$target.log" 2>&1 ||
        { tail -40 "$work/$target.log" >&2; echo "windows-codecs: $target did not build" >&2; exit 1; }
}
tar -xf "$src/xz-utils_5.4.1.orig.tar.xz" -C "$work"
cmake_library "$work/xz-5.4.1" liblzma
cp "$work/build-liblzma/liblzma.a" "$out/lib/"
cp -r "$work/xz-5.4.1/src/liblzma/api/lzma.h" "$work/xz-5.4.1/src/liblzma/api/lzma" "$out/include/"

# Reading only: no programs, tests, crypto (encrypted members are refused), ACLs or regex.
off=()
for feature in OPENSSL LIBB2 LZ4 LZO LIBXML2 EXPAT PCREPOSIX LIBGCC CNG TAR CPIO CAT XATTR ACL ICONV TEST INSTALL; do
    off+=("-DENABLE_$feature=OFF")
done
cmake_library "$src/libarchive" archive_static "${off[@]}" -DPOSIX_REGEX_LIB=NONE \
    -DZLIB_INCLUDE_DIR="$out/include" -DZLIB_LIBRARY="$out/lib/libz.a" \
    -DBZIP2_INCLUDE_DIR="$out/include" -DBZIP2_LIBRARIES="$out/lib/libbz2.a" \
    -DLIBLZMA_INCLUDE_DIR="$out/include" -DLIBLZMA_LIBRARY="$out/lib/liblzma.a" \
    -DZSTD_INCLUDE_DIR="$out/include" -DZSTD_LIBRARY="$out/lib/libzstd.a"
cp "$work/build-archive_static/libarchive/libarchive_static.a" "$out/lib/libarchive.a"
cp "$src/libarchive/libarchive/archive.h" "$src/libarchive/libarchive/archive_entry.h" "$out/include/"
touch "$out/built"
