#!/usr/bin/env bash
# Fetches Debian's non-free `rar` (RAR 5 writer) for the tests alone, into DIR, without
# installing anything system-wide: a private sources list that adds the non-free section,
# its own package lists and cache, `apt-get download`, and the package unpacked in DIR.
# Prints the path of the rar program; DIR/bin/rar is kept for the next run.
#   fetch-rar.sh DIR
set -uo pipefail
dir="$1"
program="$dir/usr/bin/rar"
[ -x "$program" ] && { echo "$program"; exit 0; }
state="$dir/apt"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/etc" || exit 1
cat >"$state/etc/sources.list" <<SOURCES
deb http://deb.debian.org/debian bookworm non-free
SOURCES
apt_options=(-o Dir::Etc::sourcelist="$state/etc/sources.list" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$state/lists"
             -o Dir::Cache="$state/cache" -o APT::Get::List-Cleanup=0 -o Debug::NoLocking=1)
apt-get "${apt_options[@]}" -qq update >"$state/update.log" 2>&1 || { cat "$state/update.log" >&2; exit 1; }
(cd "$state" && apt-get "${apt_options[@]}" -qq download rar) >"$state/download.log" 2>&1 ||
    { cat "$state/download.log" >&2; exit 1; }
dpkg-deb -x "$(ls "$state"/rar_*.deb | head -1)" "$dir" || exit 1
[ -x "$program" ] || { echo "fetch-rar.sh: the package holds no usr/bin/rar" >&2; exit 1; }
echo "$program"
