#!/usr/bin/env bash
# The SDK for Windows callers as one meets it: the zip's layout, each DLL of its width
# exporting the C API alone and needing nothing beyond Windows' own, and the example
# cross-built against the zip alone, run under Wine beside its DLL: it imports the demo
# image byte for byte. The width Wine runs here is used (32-bit where it can).
#   windows-sdk-tests.sh SDK_ZIP WINDOWS_BUILD DEMO_IMAGE
set -uo pipefail
zip="$1" build="$2" demo="$3"
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/cli/checks.sh"
source "$root/scripts/wine-lib.sh"
unzip -q "$zip" -d "$work/unzipped" || { fail "unzip"; finish "Windows SDK"; }
sdk="$(echo "$work/unzipped"/*)"
for file in include/marrowgate/import.h examples/import-first.c README.txt NOTICES.txt \
    {i686,x86_64}/{marrowgate-import.dll,libmarrowgate-import.dll.a,marrowgate-import.def}; do
    [ -f "$sdk/$file" ] || fail "the SDK lacks $file"
done
/usr/bin/python3 - "$sdk" <<'PY' || fail "the SDK's DLLs"
import pathlib, sys, pefile
sdk, bad = pathlib.Path(sys.argv[1]), []
api = {"mgi_detect", "mgi_import", "mgi_import_member", "mgi_import_with_result", "mgi_sources_count", "mgi_sources_free",
       "mgi_sources_kind", "mgi_sources_path", "mgi_status_text", "mgi_version"}
system = {"kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll", "ole32.dll", "comctl32.dll", "gdi32.dll"}
for width, machine in (("i686", 0x14C), ("x86_64", 0x8664)):
    pe = pefile.PE(str(sdk / width / "marrowgate-import.dll"))
    if pe.FILE_HEADER.Machine != machine: bad.append(f"{width}: machine {pe.FILE_HEADER.Machine:#x}")
    exports = {e.name.decode() for e in pe.DIRECTORY_ENTRY_EXPORT.symbols}
    if exports != api: bad.append(f"{width}: exports {sorted(exports ^ api)} differ from the API")
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        if entry.dll.decode().lower() not in system: bad.append(f"{width}: imports {entry.dll.decode()}")
print(*bad, sep="\n")
sys.exit(1 if bad else 0)
PY

# The example, built as a MinGW-w64 user builds it, for the width Wine runs here.
bits="$(pe_bits "$build/MarrowgateImporter.exe")"
if [ "$bits" = 32 ]; then width=i686; else width=x86_64; fi
mkdir -p "$work/app"
"$width-w64-mingw32-gcc" -std=c99 -Wall -Werror -I"$sdk/include" "$sdk/examples/import-first.c" -L"$sdk/$width" \
    -lmarrowgate-import -o "$work/app/import-first.exe" || fail "the example against the SDK ($width)"
cp "$sdk/$width/marrowgate-import.dll" "$work/app/"
cp "$demo" "$work/GAME.GOG" ||
    fail "the demo image"

use_wine_for "$work/app/import-first.exe" || { fail "Wine cannot run the $width example"; finish "Windows SDK"; }
export WINEPREFIX="$work/prefix" LANG=C.UTF-8
create_wine_prefix
ln -sfn "$work" "$WINEPREFIX/dosdevices/w:"
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
(cd "$work/app" && wine 'W:\app\import-first.exe' 'W:\out' 'W:\GAME.GOG') >"$work/found" 2>"$work/progress"
status=$?
wineserver -k 2>/dev/null
[ "$status" -eq 0 ] || fail "the example under Wine ($width): status $status: $(tr -d '\r' <"$work/progress" | tail -3)"
grep -q "every folder and file was imported" "$work/progress" || fail "the example under Wine: no result line"
diff -r "$root/demo/disc/DATA" "$work/out/DATA" >/dev/null && diff -r "$root/demo/disc/FMV" "$work/out/FMV" >/dev/null ||
    fail "the example under Wine ($width): the imported files differ"
finish "Windows SDK ($width under Wine)"
