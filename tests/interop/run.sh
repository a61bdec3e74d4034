#!/bin/sh
# Runs one group of the interoperability checks, GROUP.py (readers, writers
# or corpus), under Debian's python3, the interpreter its python3-dbfread and
# python3-dbf belong to.
#   run.sh GROUP
. "$(dirname "$0")/../support/require.sh"
require_tools /usr/bin/python3
exec /usr/bin/python3 "$(dirname "$0")/$1.py"
