#!/bin/sh
# The shared library's dynamic symbol table holds exactly the operations the
# public header declares with TABDB_API, each under the symbol version
# TABDB_1.0: nothing internal leaks out, nothing is left unversioned.
#   exports_test.sh LIBRARY HEADER
set -eu
lib=$1
header=$2
version=TABDB_1.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n 's/^TABDB_API[^(]*[ *]\([A-Za-z_][A-Za-z_0-9]*\)(.*/\1/p' "$header" | sort -u >"$work/names"
[ -s "$work/names" ] || { echo "no TABDB_API declarations found in $header"; exit 1; }
sed "s/\$/@@$version/" "$work/names" >"$work/declared"
# Type A is the version node's own symbol.
nm -D --defined-only "$lib" | awk 'NF == 3 && $2 != "A" { print $3 }' | sort -u >"$work/exported"
if ! diff -u "$work/declared" "$work/exported"; then
    echo "exported symbols (+) differ from the public header's operations under $version (-)"
    exit 1
fi
nodes=$(nm -D --defined-only "$lib" | awk '$2 == "A" { print $3 }')
[ "$nodes" = "$version" ] || { echo "version nodes: '$nodes', want $version"; exit 1; }
echo "$(wc -l <"$work/names") symbols exported under $version, all declared"
