#!/usr/bin/env bash
# The Python example (examples/python/parts.py) prints what the C tutorial
# prints for the same three records, and writes the same table, byte for
# byte but for today's date in the header.
#   example_test.sh TUTORIAL EXPECTED      TABDB_LIBRARY names the library
set -euo pipefail
. "$(dirname "$0")/../support/require.sh"
require_tools /usr/bin/python3
tutorial=$1 expected=$2
example=$(cd "$(dirname "$0")/../../examples/python" && pwd)/parts.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c" "$work/python"
(cd "$work/c" && "$tutorial" >out.txt)
(cd "$work/python" && /usr/bin/python3 "$example" parts.dbf >out.txt)
# The tutorial's first six lines are the appends and the listing; it goes on
# with an error it provokes on purpose.
head -n 6 "$expected" | diff -u - "$work/python/out.txt"
# Bytes 1 to 3 are the date of the last update.
without_date() { head -c 1 "$1"; tail -c +5 "$1"; }
if ! cmp <(without_date "$work/c/parts.dbf") <(without_date "$work/python/parts.dbf"); then
    echo "the table written from Python differs from the tutorial's"
    exit 1
fi
echo "parts.py printed and wrote what the C tutorial does"
