#!/usr/bin/env bash
# The fuzz targets (libFuzzer, ASan, UBSan, and clang's coverage), built in build/fuzz.
#   scripts/fuzz.sh [all | TARGET] [SECONDS]   fuzz each target, or one, for SECONDS (default 600)
#   scripts/fuzz.sh --coverage                 run each target once over its corpus and print the
#                                              share of each reader it reaches beside the native
#                                              suites' share (scripts/sanitize.sh records it);
#                                              fails when a reader is below its floor
#   scripts/fuzz.sh --gaps READER              the lines of READER the corpora never reach, and
#                                              the conditions they never take both ways
#   scripts/fuzz.sh --keep [all | TARGET]      merge what runs found into the kept corpus,
#                                              minimized
# A target's corpus: what the repository keeps (fuzz/corpus/NAME: minimized, small files),
# its seeds (written by hand in fuzz/seeds/NAME, and made at run time by the tests' writers
# and the real archivers, all in build/fuzz-seeds/TARGET), and what runs found
# (build/fuzz-corpus/TARGET). A crash, leak,
# timeout (10 s for one input) or out-of-memory (512 MiB in one allocation, 2 GiB in all, the
# fuzzer's own corpus included) fails a run; its input is kept in build/fuzz-findings/TARGET,
# and the command that replays it is printed.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode=fuzz
case "${1:-}" in --coverage | --gaps | --keep) mode="${1#--}"; shift ;; esac
which="${1:-all}" seconds="${2:-600}"

# target    longest input   dictionary
targets=(
    "fuzz_tree_walk        65536  -"
    "fuzz_sectors          262144 -"
    "fuzz_sheet            65536  sheet"
    "fuzz_installer        262144 -"
    "fuzz_ecm              262144 -"
    "fuzz_archive          65536  -"
    "fuzz_wine_registry    16384  wine_registry"
    "fuzz_launcher_lists   16384  launcher_lists"
    "fuzz_steam_libraries  16384  steam_libraries"
    "fuzz_mount_info       16384  mount_info"
    "fuzz_user_dirs        4096   user_dirs"
)
names=()
for row in "${targets[@]}"; do read -r name _ <<<"$row"; names+=("$name"); done
if [ "$mode" != gaps ] && [ "$mode" != coverage ] && [ "$which" != all ] && ! printf '%s\n' "${names[@]}" | grep -qx "$which"; then
    echo "fuzz.sh: no target $which; the targets: all ${names[*]}" >&2
    exit 2
fi

bash "$root/scripts/setup.sh" || exit 1
build="$root/build/fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DMG_FUZZ=ON -DMG_COVERAGE=ON -DBUILD_TESTING=OFF \
        -DMG_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$build" --target "${names[@]}" fuzz_seeds -j"$(nproc)" >"$build/build.log" 2>&1 ||
    { tail -n 40 "$build/build.log"; echo "fuzz.sh: the fuzz targets do not build"; exit 1; }

# The targets' scratch folders go under here, and go when the run ends, however it ends.
scratch="$root/build/fuzz-scratch/$$"
trap 'rm -rf "$scratch"' EXIT

# The archive target's seeds: a small disc packed by the real archivers, each prefixed by
# the byte that picks the name the target gives it (0 dl.zip, 1 dl.7z, 3 dl.tar, 4
# dl.tar.xz, 5 dl.7z.001 and, in the high bits, the volumes after it, whose sizes follow);
# zips of two discs and of none; zips in each method 7-Zip writes (Deflate64 refused), 7z
# in PPMd and BCJ2, a sparse tar, a tar claiming more than a disc, a 7z and a zip whose LZMA
# asks for a 1 GiB dictionary, a sheet naming its image in another case; and RAR 4 ones
# from the tests' writer.
huge_dictionary() { printf '\x00\x00\x00\x40' | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null; }  # FILE OFFSET: 1 GiB
archive_seeds() {  # archive_seeds FOLDER
    local packing="$scratch/packing" name  # the caller's loop has a $name of its own
    mkdir -p "$packing" && (
        cd "$packing" && "$build/fuzz/fuzz_seeds" --image game.iso &&
            printf 'FILE "game.iso" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n' >game.cue &&
            zip -q dl.zip game.iso game.cue && 7zz a -bso0 dl.7z game.iso game.cue && tar cf dl.tar game.iso &&
            tar cJf dl.tar.xz game.iso game.cue && cp game.iso other.iso && zip -q two.zip game.iso other.iso &&
            echo "a readme" >README.TXT && zip -q none.zip README.TXT && 7zz a -bso0 -mx0 -v20k split.7z game.iso &&
            for method in LZMA PPMd BZip2 Deflate64 XZ; do 7zz a -bso0 -tzip -mm=$method "zip-$method.zip" game.iso || exit 1; done &&
            7zz a -bso0 -m0=PPMd 7z-PPMd.7z game.iso && 7zz a -bso0 -m0=BCJ2 -m1=LZMA 7z-BCJ2.7z game.iso &&
            cp game.iso sparse.iso && fallocate -d sparse.iso && tar --sparse -cf sparse.tar sparse.iso &&
            sed 's/game.iso/GAME.ISO/' game.cue >upper.cue && zip -q case.zip game.iso upper.cue &&
            truncate -s 6G big.iso && tar -cSf claims.tar big.iso && rm big.iso &&
            7zz a -bso0 -mhc=off -m0=LZMA 7z-huge-dictionary.7z game.iso && cp zip-LZMA.zip zip-huge-dictionary.zip &&
            huge_dictionary 7z-huge-dictionary.7z $(( $(grep -obUaP '\x23\x03\x01\x01\x05' 7z-huge-dictionary.7z | head -1 | cut -d: -f1) + 6 )) &&
            huge_dictionary zip-huge-dictionary.zip $(( 30 + $(od -An -tu2 -j26 -N2 zip-LZMA.zip) + $(od -An -tu2 -j28 -N2 zip-LZMA.zip) + 5 ))
    ) >/dev/null || return 1
    local byte=0
    for name in dl.zip dl.7z - dl.tar dl.tar.xz; do
        [ "$name" != - ] && { printf "\\x$(printf %02x $byte)"; cat "$packing/$name"; } >"$1/seed-$name"
        byte=$((byte + 1))
    done
    { printf '\x00'; cat "$packing/two.zip"; } >"$1/seed-two-discs.zip"
    { printf '\x03'; cat "$packing/sparse.tar"; } >"$1/seed-sparse.tar"
    { printf '\x03'; cat "$packing/claims.tar"; } >"$1/seed-claims-more-than-a-disc.tar"
    { printf '\x00'; cat "$packing/case.zip"; } >"$1/seed-sheet-naming-another-case.zip"
    for name in "$packing"/zip-*.zip; do { printf '\x00'; cat "$name"; } >"$1/seed-$(basename "$name")"; done
    for name in "$packing"/7z-*.7z; do { printf '\x01'; cat "$name"; } >"$1/seed-$(basename "$name")"; done
    { printf '\x00'; cat "$packing/none.zip"; } >"$1/seed-no-disc.zip"
    local volumes=("$packing"/split.7z.0*) size
    {
        printf "\\x$(printf %02x $((5 | (${#volumes[@]} - 1) << 4)))"
        for volume in "${volumes[@]:1}"; do
            size=$(stat -c %s "$volume")
            printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8 & 255)))\\x$(printf %02x $((size >> 16 & 255)))\\x00"
        done
        cat "${volumes[@]}"
    } >"$1/seed-split.7z"
    "$build/fuzz/fuzz_seeds" --rar "$1" || return 1
    rm -rf "$packing"
}

# CHDs of a small disc in the codecs chdman writes (LZMA, zlib, FLAC, none), after the byte that
# picks disc.chd in the sheet target; the tests' writer makes the Zstandard one.
chd_seeds() {  # chd_seeds FOLDER
    local packing="$scratch/chd"
    # chdman fails on a disc this small, or writes a map that does not match its CRC: it is
    # padded to 256 sectors, whose zero hunks copy one another in runs long enough for the
    # map's long repeat code.
    mkdir -p "$packing" && "$build/fuzz/fuzz_seeds" --sectors "$packing" && cp "$packing/mode1" "$packing/game.bin" &&
        truncate -s $((256 * 2352)) "$packing/game.bin" &&
        printf 'FILE "game.bin" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n' >"$packing/game.cue" || return 1
    local codec
    for codec in cdlz cdzl cdfl none; do
        chdman createcd -f -c "$codec" -i "$packing/game.cue" -o "$packing/$codec.chd" >/dev/null 2>&1 || return 1
        { printf '\x07'; cat "$packing/$codec.chd"; } >"$1/chd-$codec"
    done
    # A FLAC hunk that does not decode (a byte of its frames changed); a stored pregap whose
    # metadata does not mark it so (chdman's PGTYPE:V taken away), which the reader finds by
    # looking for the volume descriptor; tracks under the oldest tag (CHCD), refused.
    cp "$1/chd-cdfl" "$1/chd-cdfl-damaged" && printf '\xff\xff\xff\xff' |
        dd of="$1/chd-cdfl-damaged" bs=1 seek=$(( $(stat -c %s "$1/chd-cdfl") - 600 )) conv=notrunc 2>/dev/null &&
        printf 'FILE "game.bin" BINARY\n TRACK 01 MODE1/2352\n  INDEX 00 00:00:00\n  INDEX 01 00:00:02\n' >"$packing/pregap.cue" &&
        chdman createcd -f -c cdzl -i "$packing/pregap.cue" -o "$packing/pregap.chd" >/dev/null 2>&1 &&
        LC_ALL=C sed -i 's/PGTYPE:VMODE1_RAW/PGTYPE:MODE1_RAW /' "$packing/pregap.chd" &&
        { printf '\x07'; cat "$packing/pregap.chd"; } >"$1/chd-unmarked-pregap" &&
        LC_ALL=C sed 's/CHT2/CHCD/' "$1/chd-cdzl" >"$1/chd-oldest-metadata" || return 1
    rm -rf "$packing"
}

seeds() {  # seeds TARGET: writes the target's seeds afresh into build/fuzz-seeds/TARGET
    local folder="$root/build/fuzz-seeds/$1"
    rm -rf "$folder" && mkdir -p "$folder" "$scratch/tree-walk"
    [ -d "$root/fuzz/seeds/${1#fuzz_}" ] && cp -r "$root/fuzz/seeds/${1#fuzz_}/." "$folder/"
    case "$1" in
        fuzz_tree_walk) "$build/fuzz/fuzz_seeds" "$folder" ;;
        fuzz_sheet) "$build/fuzz/fuzz_seeds" "$scratch/tree-walk" "$folder" && chd_seeds "$folder" ;;
        fuzz_installer) "$build/fuzz/fuzz_seeds" "$scratch/tree-walk" "$scratch/tree-walk" "$folder" ;;
        fuzz_sectors) "$build/fuzz/fuzz_seeds" --sectors "$folder" ;;
        fuzz_ecm) "$build/fuzz/fuzz_seeds" --ecm "$folder" ;;
        fuzz_archive) archive_seeds "$folder" ;;
    esac || { echo "fuzz.sh: the seeds of $1 could not be written"; return 1; }
}

# longest TARGET MAXLEN: the longest input the target takes: MAXLEN, or its longest seed
longest() {
    local biggest
    biggest="$(find "$root/fuzz/corpus/${1#fuzz_}" "$root/build/fuzz-seeds/$1" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -1)"
    echo $(( ${biggest:-0} > $2 ? ${biggest:-0} : $2 ))
}

kept() { local folder="$root/fuzz/corpus/${1#fuzz_}"; [ -d "$folder" ] && echo "$folder"; }

run() {  # run TARGET MAXLEN DICT
    local target="$1" maxlen dict="$3"
    local found="$root/build/fuzz-corpus/$target" findings="$root/build/fuzz-findings/$target" options=()
    seeds "$target" || return 1
    maxlen="$(longest "$target" "$2")"
    mkdir -p "$found" "$findings" "$scratch/$target"
    [ "$dict" != - ] && options+=(-dict="$root/fuzz/dict/$dict.dict")
    echo "== $target, $seconds s"
    local before; before="$(ls "$findings")"
    TMPDIR="$scratch/$target" LLVM_PROFILE_FILE="$build/profiles/fuzzing-%4m.profraw" \
        "$build/fuzz/$target" "$found" $(kept "$target") "$root/build/fuzz-seeds/$target" "${options[@]}" \
        -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -malloc_limit_mb=512 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" -print_final_stats=1 >"$findings/last-run.log" 2>&1
    local status=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$findings/last-run.log"
    if [ "$status" != 0 ]; then
        tail -n 60 "$findings/last-run.log"
        for input in $(comm -13 <(echo "$before") <(ls "$findings")); do
            [ "$input" = last-run.log ] && continue
            echo "fuzz.sh: $target failed on build/fuzz-findings/$target/$input; replay it with:"
            echo "    $build/fuzz/$target ${options[*]} $findings/$input"
        done
        return 1
    fi
}

# keep TARGET MAXLEN: the kept corpus becomes the smallest set of what it held and what
# runs found that reaches all they reach beyond the seeds (which are made afresh each time);
# inputs over 64 KiB stay out of the repository.
keep() {
    local target="$1" merged="$scratch/merged/$1" maxlen
    seeds "$target" || return 1
    maxlen="$(longest "$target" "$2")"
    rm -rf "$merged" && mkdir -p "$merged" "$scratch/$target" "$root/build/fuzz-corpus/$target" && cp "$root/build/fuzz-seeds/$target/." "$merged/" -r
    TMPDIR="$scratch/$target" LLVM_PROFILE_FILE=/dev/null "$build/fuzz/$target" -merge=1 -use_counters=0 "$merged" $(kept "$target") \
        "$root/build/fuzz-corpus/$target" -max_len="$maxlen" -timeout=10 -malloc_limit_mb=512 -rss_limit_mb=2048 \
        >"$scratch/$target/merge.log" 2>&1 || { tail -n 20 "$scratch/$target/merge.log"; return 1; }
    (cd "$root/build/fuzz-seeds/$target" && find . -type f -exec rm -f "$merged/{}" \;)
    find "$merged" -type f -size +64k -delete
    local corpus="$root/fuzz/corpus/${target#fuzz_}"
    rm -rf "$corpus" && mkdir -p "$corpus" && find "$merged" -type f -exec cp {} "$corpus/" \;
    echo "== $target: $(find "$corpus" -type f | wc -l) inputs kept"
}

# measure: each target once over its kept corpus and its seeds, recording coverage into
# build/fuzz/coverage; then the export of what the fuzzers reach, and of what the native
# suites reached under scripts/sanitize.sh, if they ran. `objects` names the targets for
# llvm-cov (the first without its -object).
measure() {
    local profiles="$build/coverage"
    objects=()
    rm -rf "$profiles" && mkdir -p "$profiles"
    for row in "${targets[@]}"; do
        read -r target maxlen _ <<<"$row"
        seeds "$target" || return 1
        mkdir -p "$scratch/$target"
        TMPDIR="$scratch/$target" LLVM_PROFILE_FILE="$profiles/$target.profraw" "$build/fuzz/$target" -runs=0 \
            -max_len="$(longest "$target" "$maxlen")" -timeout=10 -malloc_limit_mb=512 -rss_limit_mb=2048 \
            $(kept "$target") "$root/build/fuzz-seeds/$target" >"$profiles/$target.log" 2>&1 ||
            { tail -n 20 "$profiles/$target.log"; echo "fuzz.sh: $target failed on its own corpus"; return 1; }
        objects+=(-object "$build/fuzz/$target")
    done
    objects=("${objects[@]:1}")
    llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/fuzz.profdata" &&
        llvm-cov export -summary-only -instr-profile="$profiles/fuzz.profdata" "${objects[@]}" >"$profiles/fuzz.json" || return 1
    local suites="$root/build/sanitize"
    rm -f "$profiles/suites.json"
    if compgen -G "$suites/profiles/*.profraw" >/dev/null; then
        local programs=()
        while read -r program; do programs+=(-object "$program"); done < <(
            find "$suites" -name CMakeFiles -prune -o -type f -perm -u+x -print |
                while read -r file; do [ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && echo "$file"; done)
        llvm-profdata merge -sparse "$suites"/profiles/*.profraw -o "$profiles/suites.profdata" &&
            llvm-cov export -summary-only -instr-profile="$profiles/suites.profdata" "${programs[@]:1}" \
                >"$profiles/suites.json" 2>"$profiles/suites.log" ||
            { rm -f "$profiles/suites.json"; echo "fuzz.sh: the suites' coverage could not be read (build/fuzz/coverage/suites.log)"; }
    else
        echo "fuzz.sh: no coverage of the suites (scripts/sanitize.sh records it): their column stays empty"
    fi
}

case "$mode" in
coverage)
    measure || exit 1
    /usr/bin/python3 "$root/scripts/coverage-table.py" "$build/coverage/fuzz.json" \
        $([ -f "$build/coverage/suites.json" ] && echo "$build/coverage/suites.json")
    ;;
gaps)
    files="$(/usr/bin/python3 "$root/scripts/coverage-table.py" --files "$which")" || exit 2
    measure || exit 1
    # Each line that holds code but never ran, FILE:LINE: its text; then each condition that
    # ran but never went one way, FILE:LINE:COLUMN: never true (or false).
    for file in $files; do
        llvm-cov show -instr-profile="$build/coverage/fuzz.profdata" "${objects[@]}" "$root/$file" \
            -show-line-counts -show-branches=count -use-color=false |
            awk -F'|' -v file="$file" '
                /Branch \([0-9]+:[0-9]+\): \[True: / {
                    at = $0; sub(/.*Branch \(/, "", at); sub(/\).*/, "", at)
                    t = $0; sub(/.*True: /, "", t); sub(/,.*/, "", t)
                    f = $0; sub(/.*False: /, "", f); sub(/\].*/, "", f)
                    if (t + f > 0 && (t == 0 || f == 0)) branches = branches file ":" at ": never " (t == 0 ? "true" : "false") "\n"
                    next
                }
                { n = $1; c = $2; gsub(/ /, "", n); gsub(/ /, "", c) }
                n ~ /^[0-9]+$/ && c == "0" { print file ":" n ":" $3 }
                END { printf "%s", branches }'
    done
    ;;
keep)
    failed=()
    for row in "${targets[@]}"; do
        read -r name maxlen _ <<<"$row"
        [ "$which" = all ] || [ "$which" = "$name" ] || continue
        keep "$name" "$maxlen" || failed+=("$name")
    done
    [ ${#failed[@]} -eq 0 ] || { echo "fuzz.sh: FAILED to keep: ${failed[*]}"; exit 1; }
    ;;
fuzz)
    failed=()
    for row in "${targets[@]}"; do
        read -r name maxlen dict <<<"$row"
        [ "$which" = all ] || [ "$which" = "$name" ] || continue
        run "$name" "$maxlen" "$dict" || failed+=("$name")
    done
    if [ ${#failed[@]} -ne 0 ]; then
        echo "fuzz.sh: FAILED: ${failed[*]}"
        exit 1
    fi
    echo "fuzz.sh: every target ran ${seconds} s with no finding"
    ;;
esac
