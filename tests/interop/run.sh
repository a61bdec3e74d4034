#!/bin/sh
# Runs one group of the interoperability checks under Debian's python3, the
# interpreter its python3-dbfread and python3-dbf belong to.
if [ ! -x /usr/bin/python3 ]; then
  echo "missing: /usr/bin/python3"
  if [ "$CI" = true ]; then
    echo "FAIL: a harness cannot be skipped in CI"
    exit 1
  fi
  echo "SKIPPED"
  exit 77
fi
exec /usr/bin/python3 "$(dirname "$0")/interop.py" "$@"
