#!/bin/sh
# Runs the tutorial program in a scratch folder and compares what it prints.
#   run_tutorial.sh PROGRAM EXPECTED
set -eu
prog=$1
expected=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$prog" >out.txt
diff -u "$expected" out.txt
# The table stays behind: header, 5 descriptors, terminator, 3 records, marker.
size=$(wc -c <parts.dbf)
[ "$size" -eq $((32 + 5 * 32 + 1 + 3 * 44 + 1)) ] || { echo "parts.dbf is $size bytes"; exit 1; }
