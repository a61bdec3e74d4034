#!/bin/sh
# Runs a test script under Debian's python3 (/usr/bin/python3, the
# interpreter Debian's python3-* packages belong to), or skips it by the one
# rule of require.sh when there is none.
#   python3.sh SCRIPT [ARG]...
. "$(dirname "$0")/require.sh"
require_tools /usr/bin/python3
exec /usr/bin/python3 "$@"
