#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: native, again under the sanitizers, each
# fuzz target briefly and then over its corpus for the coverage table, the EDC on aarch64,
# the release artifacts (built twice and compared, then installed and run), and last every
# Windows suite on the zip's 32-bit programs in 32-bit Wine: natively where the kernel runs
# 32-bit programs, else through qemu-i386. Only where neither can be (no root to register
# the emulator, say) do the suites run on the 64-bit twin instead, saying why; MG_WIN64=1
# takes the twin anywhere (quicker, but not what ships).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" || exit 1
bash "$root/scripts/build.sh" || exit 1

# An emulator left registered by a run killed outright would pass this machine off as one
# that runs 32-bit programs: it goes before anything asks.
bash "$root/scripts/emulate-32bit.sh" --remove-stale
source "$root/scripts/wine-lib.sh"
if runs_32bit_programs; then windows_how="natively"; else windows_how="through qemu-i386 ($MG_NO_32BIT)"; fi

failed=()
stage() {  # stage NAME COMMAND...: runs it, and remembers a failure
    echo "== $1"
    "${@:2}" || failed+=("$1")
}
twin_suites() {  # the 64-bit twin's Windows suites, under 64-bit Wine
    source "$root/scripts/xvfb.sh"
    start_xvfb || return 1  # the jobs post to real windows
    local status=0
    bash "$root/scripts/wine-prefix.sh" "$root/build/win64" &&
        ctest --test-dir "$root/build/win64" --output-on-failure || status=1
    (MG_WIN_BITS=64 WINEPREFIX="$(MG_WIN_BITS=64 test_prefix)" wineserver -k 2>/dev/null)
    stop_xvfb
    # The 32-bit program's resources are read without Wine.
    ctest --test-dir "$root/build/win" --output-on-failure -R '^resources$' || status=1
    return "$status"
}
# The EDC's PMULL folding, on 64-bit ARM under qemu, against the bit-by-bit EDC and the table.
edc_on_aarch64() {
    local build="$root/build/aarch64"
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-linux-aarch64.cmake" >/dev/null
    cmake --build "$build" --target portable_tests >/dev/null || return 1
    qemu-aarch64-static -L /usr/aarch64-linux-gnu "$build/tests/portable_tests" --gtest_filter='Edc.*'
}
# Every Windows suite on the zip's 32-bit programs, once the release check has made the zip.
zip_programs() {
    if [ "${MG_WIN64:-0}" = 1 ]; then
        echo "NOTE: MG_WIN64=1: the Windows suites run on the 64-bit twin, not on what ships"
        windows_how="not at all: MG_WIN64=1 ran the 64-bit twin in their place"
        twin_suites
        return
    fi
    # A program stalled under emulation must not hold up the run: 40 minutes is several times
    # what the stage takes.
    timeout --kill-after=60 2400 bash "$root/scripts/emulate-32bit.sh" bash "$root/tests/release/zip-programs.sh" \
        "$root/build/release-check/a/dist" "$root/build/win" "$root/build/native"
    local status=$?
    case $status in
        77) echo "NOTE: the 32-bit programs cannot run here (above): the 64-bit twin stands in"
            windows_how="nowhere: the 64-bit twin stood in"
            twin_suites ;;
        124 | 137) echo "FAIL: the zip's programs ran past 40 minutes"; return 1 ;;
        *) return "$status" ;;
    esac
}

stage "native tests" ctest --test-dir "$root/build/native" --output-on-failure -j"$(nproc)"
stage "native suites under ASan and UBSan, threaded ones under TSan" bash "$root/scripts/sanitize.sh"
stage "every fuzz target, 30 s each" bash "$root/scripts/fuzz.sh" all 30
stage "what the fuzz corpora reach of each reader, held at its floor" bash "$root/scripts/fuzz.sh" --coverage
stage "the EDC on aarch64 (qemu)" edc_on_aarch64
stage "release artifacts" bash "$root/tests/release/release-tests.sh" "$root/build/native" "$root/build/win64"
stage "every Windows suite on the zip's 32-bit programs, $windows_how" zip_programs

echo
if [ ${#failed[@]} -eq 0 ]; then
    echo "test.sh: all suites passed; the zip's 32-bit programs ran $windows_how"
else
    echo "test.sh: FAILED: $(printf '%s; ' "${failed[@]}")the zip's 32-bit programs ran $windows_how"
    exit 1
fi
