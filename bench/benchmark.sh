#!/usr/bin/env bash
# Benchmark: marrowgate-import against the cp -r floor and 7-Zip, on a game-sized disc.
#
# Builds (once, in build/bench) a ~600 MB tree like the game disc: DATA with several
# hundred files of 1 KB to 5 MB in subfolders, FMV with 16 files of 5 to 30 MB,
# DATA.NOW and a few top-level files. genisoimage authors it, make-raw-image wraps it in
# raw 2352-byte Mode 1 sectors. Then, page cache warm, each tool runs RUNS times into a
# fresh folder:
#   marrowgate-import GAME.GOG                 (the raw image)
#   the library's example on GAME.GOG          (examples/import-first.c, linked to the shared library)
#   marrowgate-import before it went through the library, on GAME.GOG (built once from $MG_BENCH_BEFORE)
#   marrowgate-import --test GAME.GOG          (reads it all, checks every sector's EDC)
#   cp -r tree/DATA tree/FMV                   (the floor: copying the same files)
#   dd of GAME.GOG                             (--test's floor: reading the image)
#   dd of GAME.GOG, then cp -r                 (a raw image's floor: reading it, then the copy)
#   marrowgate-import cooked.iso               (the cooked image: the kernel copies its files)
#   7zz x cooked.iso DATA FMV                  (the best general peer, on the cooked ISO)
#   marrowgate-import on the same sectors named through a cue sheet, a cdrdao toc and a
#   CloneCD sheet, and on a CHD that chdman made of them (once, in build/bench), its
#   hunks decoded on 1 thread, 2, and one a core
#   chdman extractcd of that CHD               (the CHD's floor: its own tool writing the .bin,
#                                               decoding on one thread)
#   marrowgate-import on an installer of the disc, as GOG ships it (written once by the
#   tests' installer writer: LZMA2, data version 6.0.0), beside --test of it (the decoder's
#   pace: all of GAME.GOG decompressed and checked, nothing written) and innoextract
#   extracting GAME.GOG from it followed by the import of that image (the two steps it saves)
#   marrowgate-import on the cue sheet and GAME.GOG packed in a .7z and in a .zip (made once
#   by 7zz and zip), beside 7zz x of each to a folder followed by the import of the sheet
#   there (the two steps it saves, with the unpacked image's size in scratch space)
# and the medians, their ratios and each tool's peak resident memory are printed; then
# edc-speed's figures: the EDC by each method this processor runs beside memcpy of the
# same bytes, and the image read into a buffer beside the image mapped into memory; then
# each aim, met or MISSED.
#   bench/benchmark.sh [RUNS]    (default 5)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" native >/dev/null
importer="$root/build/native/cli/marrowgate-import"
work="$root/build/bench"
tree="$work/tree"

make_disc() {
    rm -rf "$work" && mkdir -p "$tree"/DATA/{MAPS,SOUND,GFX/TILES,TEXT} "$tree/FMV" "$tree/DATA.NOW"
    RANDOM=1207
    local folders=(DATA DATA/MAPS DATA/SOUND DATA/GFX DATA/GFX/TILES DATA/TEXT)
    for i in $(seq 1 420); do
        local folder="${folders[$((RANDOM % ${#folders[@]}))]}"
        # Mostly small files, some large: 1 KB to 5 MB.
        local size=$(( (RANDOM % 4 == 0) ? 1024 * (256 + RANDOM % 4864) : 1024 * (1 + RANDOM % 200) ))
        head -c "$size" /dev/urandom > "$tree/$folder/F$i.DAT"
    done
    for i in $(seq 1 16); do
        head -c $(( 1048576 * (5 + RANDOM % 26) )) /dev/urandom > "$tree/FMV/MOVIE$i.AVI"
    done
    for i in 1 2 3; do head -c 65536 /dev/urandom > "$tree/DATA.NOW/SAVE$i.DAT"; done
    head -c 300000 /dev/urandom > "$tree/SETUP.EXE"
    echo "[autorun]" > "$tree/AUTORUN.INF"
    genisoimage -quiet -V MARROWGATE -o "$work/cooked.iso" "$tree" 2>/dev/null
    "$root/build/native/make-raw-image" "$work/cooked.iso" "$work/GAME.GOG"
}

# The same sectors in other containers: sheets naming GAME.GOG, and a CHD of them.
make_rips() {
    printf 'FILE "GAME.GOG" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' > "$work/game.cue"
    printf 'CD_ROM\nTRACK MODE1_RAW\nDATAFILE "GAME.GOG"\n' > "$work/game.toc"
    local sectors=$(( $(stat -c %s "$work/GAME.GOG") / 2352 ))
    printf '[CloneCD]\nVersion=3\n[Disc]\nTocEntries=2\nSessions=1\nDataTracksScrambled=0\n[Entry 0]\nSession=1\nPoint=0xa2\nADR=0x01\nControl=0x04\nPLBA=%d\n[Entry 1]\nSession=1\nPoint=0x01\nADR=0x01\nControl=0x04\nPLBA=0\n[TRACK 1]\nMODE=1\nINDEX 1=0\n' \
        "$sectors" > "$work/game.ccd"
    ln -sf GAME.GOG "$work/game.img"
    chdman createcd -i "$work/game.cue" -o "$work/game.chd" > /dev/null 2>&1
}

# GOG's installer of the disc: LZMA2 in one chunk (most of the disc's files are random,
# which LZMA2 stores as they are, so its decoding costs little more than a copy).
make_installer() {
    mkdir -p "$work/installer"
    "$root/build/native/tests/make-installer" 6.0.0 lzma2 no 0 "$work/GAME.GOG" "$work/installer"
}

[ -f "$work/GAME.GOG" ] || make_disc
[ -f "$work/game.chd" ] || make_rips
[ -f "$work/installer/setup_marrowgate_1.0.exe" ] || make_installer
# The rip as downloads hand it out: the sheet and its image in a 7z and a zip.
if [ ! -f "$work/game.zip" ]; then
    (cd "$work" && 7zz a -bso0 -bsp0 game.7z game.cue GAME.GOG && zip -q game.zip game.cue GAME.GOG)
fi
echo "disc: $(du -sm "$tree/DATA" "$tree/FMV" | awk '{s+=$1} END {print s}') MB in DATA and FMV," \
     "$(find "$tree/DATA" "$tree/FMV" -type f | wc -l) files; raw image $(( $(stat -c %s "$work/GAME.GOG") / 1048576 )) MB"
cat "$work/GAME.GOG" "$work/cooked.iso" > /dev/null   # warm the page cache
find "$tree" -type f -exec cat {} + > /dev/null

# measure NAME COMMAND...: runs it $runs times in a fresh $work/out; keeps times and peak RSS
declare -A median peak
measure() {
    local name="$1"; shift
    local times=() rss=0
    for _ in $(seq "$runs"); do
        rm -rf "$work/out" && mkdir "$work/out" && sync
        local start end
        start=$(date +%s%N)
        /usr/bin/time -f "%M" -o "$work/time" "$@" > /dev/null
        end=$(date +%s%N)
        read -r kb < "$work/time"
        times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')")
        (( kb > rss )) && rss=$kb
    done
    median[$name]=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    peak[$name]=$rss
}

measure import "$importer" --quiet -C "$work/out" "$work/GAME.GOG"
diff -r "$tree/DATA" "$work/out/DATA" > /dev/null && diff -r "$tree/FMV" "$work/out/FMV" > /dev/null \
    || { echo "benchmark: marrowgate-import's output differs from the source tree"; exit 1; }
# The import through the library as a caller makes it (the example, linked to the shared
# library), and the program as it was before it went through the library (built once from
# that commit, $MG_BENCH_BEFORE, into build/bench-before).
example="$work/import-first"
cc -O2 -o "$example" "$root/examples/import-first.c" -I"$root/include" -L"$root/build/native/api" \
    -Wl,-rpath,"$root/build/native/api" -lmarrowgate-import
measure library sh -c 'exec "$1" "$2" "$3" 2>/dev/null' - "$example" "$work/out" "$work/GAME.GOG"
diff -r "$tree/FMV" "$work/out/FMV" > /dev/null || { echo "benchmark: the import through the library differs from the source tree"; exit 1; }
before_commit="${MG_BENCH_BEFORE:-011c9ad}" before="$root/build/bench-before"
if [ ! -x "$before/build/cli/marrowgate-import" ] && git -C "$root" cat-file -e "$before_commit^{commit}" 2>/dev/null; then
    rm -rf "$before" && mkdir -p "$before/src" && git -C "$root" archive "$before_commit" | tar -x -C "$before/src" &&
        cmake -S "$before/src" -B "$before/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null &&
        cmake --build "$before/build" --target marrowgate-import >/dev/null || echo "benchmark: the program before the library did not build"
fi
[ -x "$before/build/cli/marrowgate-import" ] && measure before "$before/build/cli/marrowgate-import" --quiet -C "$work/out" "$work/GAME.GOG"
measure test "$importer" --quiet --test "$work/GAME.GOG"
measure cooked "$importer" --quiet -C "$work/out" "$work/cooked.iso"
diff -r "$tree/FMV" "$work/out/FMV" > /dev/null || { echo "benchmark: the import from cooked.iso differs from the source tree"; exit 1; }
cores=$(nproc)
for rip in cue toc ccd chd chd1 chd2; do
    case $rip in chd1) options=(--threads 1);; chd2) options=(--threads 2);; *) options=();; esac
    measure "$rip" "$importer" --quiet "${options[@]}" -C "$work/out" "$work/game.${rip%[12]}"
    diff -r "$tree/FMV" "$work/out/FMV" > /dev/null || { echo "benchmark: the import from game.$rip differs from the source tree"; exit 1; }
done
measure installer "$importer" --quiet -C "$work/out" "$work/installer/setup_marrowgate_1.0.exe"
diff -r "$tree/FMV" "$work/out/FMV" > /dev/null || { echo "benchmark: the import from the installer differs from the source tree"; exit 1; }
measure decoder "$importer" --quiet --test "$work/installer/setup_marrowgate_1.0.exe"
measure innoextract sh -c 'innoextract -q -s -I app/GAME.GOG -d "$2/out/x" "$1" && exec "$3" --quiet -C "$2/out" "$2/out/x/app/GAME.GOG"' - \
    "$work/installer/setup_marrowgate_1.0.exe" "$work" "$importer"
for kind in 7z zip; do
    measure "archive_$kind" "$importer" --quiet -C "$work/out" "$work/game.$kind"
    diff -r "$tree/FMV" "$work/out/FMV" > /dev/null || { echo "benchmark: the import from game.$kind differs from the source tree"; exit 1; }
    measure "unpack_$kind" sh -c '7zz x -y -bd -bso0 -o"$2/out/x" "$1" && exec "$3" --quiet -C "$2/out" "$2/out/x/game.cue"' - \
        "$work/game.$kind" "$work" "$importer"
done
measure extractcd sh -c 'exec chdman extractcd -f -i "$1/game.chd" -o "$1/out/game.cue" -ob "$1/out/game.bin" 2>/dev/null' - "$work"
measure cp cp -r "$tree/DATA" "$tree/FMV" "$work/out/"
measure read dd if="$work/GAME.GOG" of=/dev/null bs=1M status=none
measure rawfloor sh -c 'dd if="$1" of=/dev/null bs=1M status=none && exec cp -r "$2/DATA" "$2/FMV" "$3/"' - \
    "$work/GAME.GOG" "$tree" "$work/out"
measure 7zip 7zz x -y -bd -o"$work/out" "$work/cooked.iso" DATA FMV
rm -rf "$work/out"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '\n%-36s %10s %10s %10s %12s\n' "median of $runs runs" seconds "x cp -r" "x 7-Zip" "peak RSS MiB"
for name in import library before test read rawfloor cooked cue toc ccd chd1 chd2 chd extractcd installer decoder innoextract \
    archive_7z unpack_7z archive_zip unpack_zip cp 7zip; do
    label=$name
    case $name in
        import) label="marrowgate-import (raw)";; test) label="marrowgate-import --test";;
        library) label="  the library's example (raw)";; before) label="  the program before the library";;
        read) label="dd of the image (read floor)";; rawfloor) label="dd, then cp -r (raw floor)";; cooked) label="marrowgate-import (cooked)";;
        cue|toc|ccd) label="marrowgate-import (.$name)";;
        chd1) label="marrowgate-import (.chd, 1 thread)";; chd2) label="marrowgate-import (.chd, 2 threads)";;
        chd) label="marrowgate-import (.chd, all $cores)";;
        extractcd) label="chdman extractcd (.chd)";;
        installer) label="marrowgate-import (installer)";; decoder) label="  --test (installer)";;
        innoextract) label="innoextract, then the import";;
        archive_7z|archive_zip) label="marrowgate-import (.${name#archive_} of the rip)";;
        unpack_7z|unpack_zip) label="  7zz x of it, then the import";;
        cp) label="cp -r (floor)";; 7zip) label="7zz x (cooked ISO)";;
    esac
    [ -n "${median[$name]:-}" ] || continue
    printf '%-36s %10s %10s %10s %12s\n' "$label" "${median[$name]}" "$(ratio "${median[$name]}" "${median[cp]}")" \
        "$(ratio "${median[$name]}" "${median[7zip]}")" "$(awk -v k="${peak[$name]}" 'BEGIN { printf "%.1f", k / 1024 }')"
done
echo
"$root/build/native/edc-speed" "$work/GAME.GOG" | tee "$work/speeds"
speed() { sed -n "s/^$1 *\([0-9.]*\) GB\/s.*/\1/p" "$work/speeds"; }
edc="$(grep '(used)' "$work/speeds" | sed -n 's/.* \([0-9.]*\) GB\/s.*/\1/p')"

# aim TEXT A B LIMIT: whether A / B is within LIMIT ("<1" for under 1)
aim() {
    local verdict
    verdict=$(awk -v a="$2" -v b="$3" -v limit="$4" 'BEGIN {
        r = (b > 0 ? a / b : 1e9); ok = (limit == "<1" ? r < 1 : r <= limit)
        printf "%.2fx, %s", r, (ok ? "met" : "MISSED") }')
    printf '  %-78s %s\n' "$1" "$verdict"
}
echo
echo "aims (a raw image is held against reading it plus cp -r: here mapping costs more than reading, and cp"
echo "copies inside the kernel, which no raw image's import can; a cooked image's files are copied in the kernel too):"
aim "the raw import within 1.05x of its floor (dd of the image, then cp -r)" "${median[import]}" "${median[rawfloor]}" 1.05
aim "the import through the library's example within 1.05x of the program's" "${median[library]}" "${median[import]}" 1.05
[ -n "${median[before]:-}" ] &&
    aim "the program, through the library, within 1.05x of the program before it ($before_commit)" "${median[import]}" "${median[before]}" 1.05
aim "the cooked import within 1.05x of cp -r" "${median[cooked]}" "${median[cp]}" 1.05
aim "the cooked import faster than 7-Zip on the same cooked image" "${median[cooked]}" "${median[7zip]}" "<1"
# --test reads what the import reads and writes nothing: its floor is the read itself (it
# was once held to half the import, which a faster import makes harder, not --test slower).
aim "--test within 1.5x of reading the image (--test over the import: $(ratio "${median[test]}" "${median[import]}")x)" \
    "${median[test]}" "${median[read]}" 1.5
aim "the EDC within 2x of memcpy (memcpy's speed over the EDC's)" "$(speed memcpy)" "$edc" 2
aim "sheets at the raw image's speed (the slowest within 1.1x)" \
    "$(printf '%s\n' "${median[cue]}" "${median[toc]}" "${median[ccd]}" | sort -n | tail -1)" "${median[import]}" 1.1
aim "the CHD on one thread no slower than chdman extractcd" "${median[chd1]}" "${median[extractcd]}" 1.0
if [ "$cores" -ge 2 ]; then
    aim "the CHD on 2 threads faster than on 1" "${median[chd2]}" "${median[chd1]}" "<1"
    aim "the CHD on $cores threads at most 0.5x chdman extractcd" "${median[chd]}" "${median[extractcd]}" 0.5
fi
aim "the installer import within 1.15x of its decoder's pace (--test of it)" "${median[installer]}" "${median[decoder]}" 1.15
aim "the installer faster than innoextract and the import" "${median[installer]}" "${median[innoextract]}" "<1"
image_kib=$(( $(stat -c %s "$work/GAME.GOG") / 1024 ))
for kind in 7z zip; do
    aim "the .$kind import faster than 7zz x and the import" "${median[archive_$kind]}" "${median[unpack_$kind]}" "<1"
    echo "  the .$kind import's peak RSS under the unpacked image's size ($(( image_kib / 1024 )) MiB):" \
         "$(awk -v k="${peak[archive_$kind]}" -v i="$image_kib" 'BEGIN { print (k < i ? "met" : "MISSED") }')"
done
echo "  peak RSS: raw import and --test under 8 MiB: $(awk -v k="${peak[import]}" -v t="${peak[test]}" 'BEGIN { print (k < 8192 && t < 8192 ? "met" : "MISSED") }');" \
     "the CHD on $cores threads under 16 MiB: $(awk -v k="${peak[chd]}" 'BEGIN { print (k < 16384 ? "met" : "MISSED") }');" \
     "the installer under 64 MiB: $(awk -v k="${peak[installer]}" 'BEGIN { print (k < 65536 ? "met" : "MISSED") }')"
