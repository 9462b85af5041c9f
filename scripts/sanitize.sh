#!/usr/bin/env bash
# Builds the native suites (unit, command line, detection) with clang's AddressSanitizer
# and UndefinedBehaviorSanitizer in build/sanitize and runs them; then, in build/tsan, with
# ThreadSanitizer, the suites whose images are decoded on threads (CHDs, installers) and
# the write path. Every report is written to build/*/reports, and any report fails the
# run, even from a process whose test went on to pass (a command-line test sees only the
# exit status).
#   scripts/sanitize.sh [CTEST ARGS...]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/sanitize" reports="$root/build/sanitize/reports"
bash "$root/scripts/setup.sh" || exit 1
tsan="$root/build/tsan" threaded='Chd|chd|Installer|installer|WritePath|FullOutput|cli_tests$|Api'
configure() {  # configure BUILD OPTION...
    local build="$1"; shift
    [ -f "$build/CMakeCache.txt" ] || CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja "${@/#/-D}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}
# The ASan build also records coverage: scripts/fuzz-coverage.sh sets the fuzzers' reach
# beside the suites'.
configure "$build" MG_SANITIZE=ON MG_COVERAGE=ON && cmake --build "$build" -j"$(nproc)" || exit 1
rm -rf "$build/profiles"
configure "$tsan" MG_TSAN=ON && cmake --build "$tsan" -j"$(nproc)" || exit 1

# run BUILD CTEST ARGS...: the build's suites; false when a test fails or a report was written
run() {
    local dir="$1"; shift
    local status=0
    rm -rf "$dir/reports" && mkdir -p "$dir/reports"
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "$@" || status=1
    if compgen -G "$dir/reports/*" >/dev/null; then
        echo "sanitize.sh: the sanitizers reported:"
        for report in "$dir/reports"/*; do echo "--- $report"; cat "$report"; done
        status=1
    fi
    return "$status"
}
status=0
ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1" \
UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1" \
    run "$build" "$@" || status=1
TSAN_OPTIONS="log_path=$tsan/reports/tsan:halt_on_error=1:second_deadlock_stack=1" \
    run "$tsan" -R "$threaded" "$@" || status=1
[ "$status" = 0 ] && echo "sanitize.sh: the native suites passed under ASan and UBSan, and the threaded ones under TSan, with no report"
exit "$status"
