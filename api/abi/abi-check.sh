#!/usr/bin/env bash
# The shared library's ABI against the baseline committed beside this script: fails on an
# incompatible change (abidiff's verdict); an added function is fine. With --update it
# writes the baseline instead (after a deliberate addition, or a break that also bumped
# the SONAME and the API's major version).
#   abi-check.sh LIBRARY [--update]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)" root="$(cd "$(dirname "$0")/../.." && pwd)"
library="$1" baseline="$here/libmarrowgate-import.so.1.abi"
work="$(mktemp -d)" && trap 'rm -rf "$work"' EXIT

# The public interface alone, with no path of this checkout in it.
abi_of() {
    abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed --exported-interfaces-only \
        --drop-private-types --type-id-style hash --headers-dir "$root/include/marrowgate" "$1" |
        sed "s#path='$root/#path='#"
}
abi_of "$library" >"$work/current.abi" || { echo "abi-check: abidw failed on $library"; exit 1; }
if [ "${2:-}" = --update ]; then cp "$work/current.abi" "$baseline" && echo "abi-check: baseline written"; exit 0; fi

# abidiff's status is a set of bits: 1 error, 2 usage, 4 a change, 8 an incompatible change.
compare() {  # compare BASELINE: abidiff's status
    abidiff "$1" "$work/current.abi" >"$work/report" 2>&1
}
compare "$baseline"
status=$?
if (( status & 11 )); then
    echo "abi-check: the ABI of $library breaks the baseline (abidiff status $status):"
    cat "$work/report"
    exit 1
fi
(( status & 4 )) && { echo "abi-check: compatible additions (update the baseline with --update):"; cat "$work/report"; }

# The check bites: a baseline with a function the library lacks is a break.
sed "s#^\(  <elf-function-symbols>\)#\1\n    <elf-symbol name='mgi_gone' type='func-type' binding='global-binding' visibility='default-visibility' is-defined='yes'/>#" \
    "$baseline" >"$work/with-gone.abi"
compare "$work/with-gone.abi"
(( $? & 8 )) || { echo "abi-check: a removed function went unnoticed"; exit 1; }
echo "abi-check: the ABI keeps the baseline's"
