#!/bin/sh
# The shared library's dynamic symbol table holds exactly the operations the
# public header declares with TABDB_API, each under its one symbol version:
# a released node's names (ABI_DIR/<node>.txt) under that node, every other
# name under the open node.  Nothing internal leaks out, nothing is left
# unversioned, and each node inherits from the one released before it.
#   exports_test.sh LIBRARY HEADER ABI_DIR OPEN_NODE RELEASED_NODE...
set -eu
lib=$1
header=$2
abi=$3
open=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n 's/^TABDB_API[^(]*[ *]\([A-Za-z_][A-Za-z_0-9]*\)(.*/\1/p' "$header" | sort -u >"$work/left"
[ -s "$work/left" ] || { echo "no TABDB_API declarations found in $header"; exit 1; }

: >"$work/declared"
: >"$work/nodes"
parent=-
for node in "$@"; do
    sed -n '/^[^#]/p' "$abi/$node.txt" | sort -u >"$work/released"
    [ -s "$work/released" ] || { echo "$abi/$node.txt lists no names"; exit 1; }
    gone=$(comm -23 "$work/released" "$work/left")
    [ -z "$gone" ] || { echo "released under $node, not declared in $header:" $gone; exit 1; }
    sed "s/\$/@@$node/" "$work/released" >>"$work/declared"
    comm -13 "$work/released" "$work/left" >"$work/rest"
    mv "$work/rest" "$work/left"
    echo "$node $parent" >>"$work/nodes"
    parent=$node
done
if [ -s "$work/left" ]; then
    sed "s/\$/@@$open/" "$work/left" >>"$work/declared"
    echo "$open $parent" >>"$work/nodes"
fi
sort -o "$work/declared" "$work/declared"

# Type A is a version node's own symbol.
nm -D --defined-only "$lib" | awk 'NF == 3 && $2 != "A" { print $3 }' | sort -u >"$work/exported"
if ! diff -u "$work/declared" "$work/exported"; then
    echo "exported symbols (+) differ from the public header's operations under their nodes (-)"
    exit 1
fi

# The version definitions, each with its parent (- for none), the
# library's own base definition left out.
readelf -V --wide "$lib" | awk '
    /Version definition section/ { on = 1; next }
    /Version (needs|symbols) section/ { on = 0 }
    on && /Name:/ && !/Flags: BASE/ { if (name != "") print name, parent; name = $NF; parent = "-" }
    on && /Parent 1:/ { parent = $NF }
    END { if (name != "") print name, parent }' >"$work/defined"
if ! diff -u "$work/nodes" "$work/defined"; then
    echo "version nodes and their parents (+) differ from the expected chain (-)"
    exit 1
fi
echo "$(wc -l <"$work/declared") symbols exported, each under its node:" $(cut -d' ' -f1 "$work/nodes")
