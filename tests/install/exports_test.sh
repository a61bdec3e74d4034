#!/bin/sh
# The shared library's dynamic symbol table holds exactly the operations the
# public header declares with TABDB_API: nothing internal leaks out.
#   exports_test.sh LIBRARY HEADER
set -eu
lib=$1
header=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n 's/^TABDB_API[^(]*[ *]\([A-Za-z_][A-Za-z_0-9]*\)(.*/\1/p' "$header" | sort -u >"$work/declared"
nm -D --defined-only "$lib" | awk 'NF == 3 { print $3 }' | sed 's/@.*//' | sort -u >"$work/exported"
[ -s "$work/declared" ] || { echo "no TABDB_API declarations found in $header"; exit 1; }
if ! diff -u "$work/declared" "$work/exported"; then
    echo "exported symbols (+) differ from the public header's operations (-)"
    exit 1
fi
echo "$(wc -l <"$work/declared") symbols exported, all declared"
