#!/bin/sh
# No call inside the shared library goes through one of its exported names:
# the library has no dynamic relocation against any of them, so the dynamic
# linker cannot hand an internal call to another object's definition of the
# name.  Names that the C library, libm or libstdc++ also define (glibc's
# hcreate of <search.h>) are listed; a clash with one that is not bound
# inside is what broke dcreate under every dlopen, and fails here.
#   binding_test.sh LIBRARY COMPILER
set -eu
lib=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names() { nm -D --defined-only "$1" | awk 'NF == 3 && $2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u; }

names "$lib" >"$work/exported"
[ -s "$work/exported" ] || { echo "no exported names read from $lib"; exit 1; }
# The symbol of every dynamic relocation (relative ones have none).
objdump -R "$lib" | awk 'NF == 3 && $3 !~ /^\*ABS\*/ { sub(/@.*/, "", $3); sub(/\+.*/, "", $3); print $3 }' |
    sort -u >"$work/relocated"
[ -s "$work/relocated" ] || { echo "no dynamic relocations read from $lib"; exit 1; }

: >"$work/system"
for system in libc.so.6 libm.so.6 libstdc++.so.6; do
    path=$("$cxx" -print-file-name="$system")
    [ -f "$path" ] || { echo "$system not found (the compiler names $path)"; exit 1; }
    names "$path" | comm -12 "$work/exported" - | sed "s/\$/ $system/" >>"$work/system"
done

status=0
for name in $(comm -12 "$work/exported" "$work/relocated"); do
    also=$(awk -v n="$name" '$1 == n { printf " %s", $2 }' "$work/system")
    echo "FAIL: $name: an internal call goes through the exported name${also:+; also defined by$also}"
    status=1
done
while read -r name system; do
    grep -qxF "$name" "$work/relocated" || echo "$name: also defined by $system; bound inside the library"
done <"$work/system"
[ "$status" = 0 ] && echo "$(wc -l <"$work/exported") exported names, none relocated inside the library"
exit "$status"
