#!/usr/bin/env bash
# Every Windows suite on the 32-bit programs the zip carries, in 32-bit Wine: run through
# scripts/emulate-32bit.sh, natively where the kernel runs 32-bit programs, else through
# qemu-i386. This run decides; the 64-bit twin only stands in where neither can be done.
#   - the 32-bit build's suites (build/win): the engine's tests, the Windows tests against
#     the real registry, drives and windows, GOG's key in a 32-bit prefix;
#   - the end-to-end test on the zip's MarrowgateImporter.exe, and marrowgate-import.exe's
#     suite on the zip's, each importing the image at the engine's bound;
#   - the SDK's 32-bit DLL under a caller built against the zip alone;
#   - the installer fixtures, written by Inno Setup's own compiler in the same Wine.
#   zip-programs.sh DIST_DIR WIN32_BUILD NATIVE_BUILD   (DIST_DIR: the release check's artifacts)
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dist="$(cd "$1" && pwd)" build="$(cd "$2" && pwd)" native="$(cd "$3" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$native/CMakeCache.txt")"
zip="$dist/MarrowgateImporter-$version-win32.zip" sdk="$dist/MarrowgateImport-SDK-$version-windows.zip"
[ -f "$zip" ] || { echo "FAIL: no zip at $zip (the release check makes it)"; exit 1; }
source "$root/scripts/wine-lib.sh"
source "$root/scripts/xvfb.sh"
export MG_NATIVE_BUILD="$native"
unpacked="$(mktemp -d)"
trap 'stop_xvfb; rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked" || { echo "FAIL: unzip $zip"; exit 1; }
exe="$(echo "$unpacked"/*/MarrowgateImporter.exe)" cli_exe="$(echo "$unpacked"/*/marrowgate-import.exe)"
start_xvfb || exit 1

failed=()
part() {  # part NAME COMMAND...: runs it, timed, and remembers a failure
    local start=$SECONDS
    echo "-- $1"
    "${@:2}" || failed+=("$1")
    echo "-- $1: $((SECONDS - start)) s"
}
build_suites() {
    bash "$root/scripts/wine-prefix.sh" "$build" &&
        ctest --test-dir "$build" --output-on-failure -E '^(e2e_importer|cli_tests_wine)$'
    local status=$?
    (use_wine_for "$build/MarrowgateImporter.exe" && WINEPREFIX="$(test_prefix)" wineserver -k 2>/dev/null)
    return "$status"
}
installer_fixtures() (
    export WINEPREFIX="$root/build/wine-installers"
    use_wine_for "$cli_exe" && create_wine_prefix || return 1
    bash "$root/tests/installer/make-installers.sh" "$native/demo/GAME.GOG" "$root/build/installers" "$native"
    local status=$?
    wineserver -k 2>/dev/null
    return "$status"
)
part "the 32-bit build's suites" build_suites
part "MarrowgateImporter.exe from the zip, end to end" env MG_E2E_APP="$exe" bash "$root/tests/e2e/e2e.sh" "$build"
part "marrowgate-import.exe from the zip" bash "$root/tests/cli/windows-cli-tests.sh" "$build" "$cli_exe"
part "the SDK's 32-bit DLL" bash "$root/tests/api/windows-sdk-tests.sh" "$sdk" "$build" "$native/demo/GAME.GOG"
part "the installer fixtures" installer_fixtures

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAIL: the zip's 32-bit programs: $(printf '%s; ' "${failed[@]}")"
    exit 1
fi
echo "the zip's 32-bit programs: every Windows suite passed"
