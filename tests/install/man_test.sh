#!/bin/sh
# Every manual page renders without a single warning.
#   man_test.sh MANDIR
set -eu
dir=$1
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
exit "$status"
