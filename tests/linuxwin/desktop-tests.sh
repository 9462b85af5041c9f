#!/usr/bin/env bash
# The window's place on the desktop: its desktop entry and metainfo clean under the
# validators; cmake --install puts the program, the entry, the metainfo and every icon
# where the desktop looks; --install-desktop-entry puts the entry and icons in the player's
# own data folder, its Exec line starting the program where it lies, even from a folder
# whose name needs quoting. (A '%' is escaped too, but GLib's loader then looks for the
# program under the escaped name and refuses the entry, so the test's folder has none.)
#   desktop-tests.sh SOURCE BUILD
set -uo pipefail
source="$1" build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
sizes=(16 24 32 48 64 128 256)

desktop-file-validate "$source/linuxwin/desktop/marrowgate-importer.desktop" || fail "the desktop entry is not clean"
appstreamcli validate --no-net "$source/linuxwin/desktop/net.marrowgate.Importer.metainfo.xml" >"$work/as.log" 2>&1 ||
    fail "the metainfo is not clean: $(cat "$work/as.log")"

icons_in() {  # icons_in DATA_FOLDER WHAT: every size there, a PNG of that size
    for size in "${sizes[@]}"; do
        local icon="$1/icons/hicolor/${size}x${size}/apps/marrowgate-importer.png"
        [ "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = "PNG ${size}x${size}" ] ||
            fail "$2: no ${size}x${size} PNG icon at $icon"
    done
}

# cmake --install
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || fail "cmake --install: $(tail -3 "$work/install.log")"
usr="$work/root/usr"
[ -x "$usr/bin/marrowgate-importer" ] || fail "cmake --install: no bin/marrowgate-importer"
desktop-file-validate "$usr/share/applications/marrowgate-importer.desktop" || fail "cmake --install: the entry is not clean"
[ -f "$usr/share/metainfo/net.marrowgate.Importer.metainfo.xml" ] || fail "cmake --install: no metainfo"
icons_in "$usr/share" "cmake --install"

# --install-desktop-entry, from a folder with a space, a quote, a dollar and backquotes in its name
folder="$work/Games/"'Marrowgate "Importer" $HOME `1`'
mkdir -p "$folder" "$work/home"
cp "$build/linuxwin/marrowgate-importer" "$folder/"
env -u DISPLAY HOME="$work/home" XDG_DATA_HOME= "$folder/marrowgate-importer" --install-desktop-entry >"$work/out" 2>&1 ||
    fail "--install-desktop-entry: $(cat "$work/out")"
data="$work/home/.local/share"
entry="$data/applications/marrowgate-importer.desktop"
desktop-file-validate "$entry" || fail "--install-desktop-entry: the entry is not clean"
icons_in "$data" "--install-desktop-entry"
# What the menu starts: the Exec line, read as the desktop reads it (GLib), runs the program
# where it lies; a stand-in there says so.
printf '#!/bin/sh\necho "started: $0 $*" >"%s/started"\n' "$work" >"$folder/marrowgate-importer"
gio launch "$entry" >"$work/gio.log" 2>&1 || fail "gio launch: $(cat "$work/gio.log")"
for _ in $(seq 50); do [ -f "$work/started" ] && break; sleep 0.1; done
[ "$(cat "$work/started" 2>/dev/null)" = "started: $folder/marrowgate-importer " ] ||
    fail "the entry's Exec line did not start the program at its place: $(cat "$work/started" 2>/dev/null) ($(grep ^Exec= "$entry"))"
XDG_DATA_HOME="$work/xdg" HOME="$work/home" "$build/linuxwin/marrowgate-importer" --install-desktop-entry >/dev/null 2>&1 &&
    [ -f "$work/xdg/applications/marrowgate-importer.desktop" ] || fail "--install-desktop-entry: XDG_DATA_HOME not followed"

[ "$failures" -eq 0 ] && echo "desktop tests: all passed" || { echo "desktop tests: $failures failed"; exit 1; }
