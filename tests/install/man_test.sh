#!/bin/sh
# Every manual page renders without a single warning, and tabdb(3) names
# every operation and every status code of the public header.
#   man_test.sh MANDIR HEADER
set -eu
. "$(dirname "$0")/../support/require.sh"
require_tools groff
dir=$1
header=$2
pages=0
status=0
for page in "$dir"/*.[0-9]; do
    pages=$((pages + 1))
    if ! out=$(groff -man -ww -z "$page" 2>&1) || [ -n "$out" ]; then
        echo "$page:"
        echo "$out"
        status=1
    fi
done
[ "$pages" -eq 3 ] || { echo "expected 3 manual pages in $dir, found $pages"; exit 1; }

names=$( (sed -n 's/^TABDB_API[^(]*[ *]\([A-Za-z_][A-Za-z_0-9]*\)(.*/\1/p' "$header"
          sed -n 's/^ *X(\(D[EW]_[A-Z]*\), .*/\1/p' "$header") | sort -u)
[ -n "$names" ] || { echo "nothing found in $header"; exit 1; }
for name in $names; do
    if ! grep -q "$name" "$dir/tabdb.3"; then
        echo "tabdb.3 does not mention $name"
        status=1
    fi
done
exit "$status"
