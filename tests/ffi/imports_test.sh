#!/bin/sh
# No path from the C interface can throw or allocate with operator new: the
# shared library imports neither operator new nor anything that raises an
# exception (__cxa_throw and its kin, the C++ library's std::__throw_*
# helpers behind range-checked access and growing strings).  The library
# allocates with malloc, whose failure is a status.
#   imports_test.sh LIBRARY
set -eu
lib=$1
imports=$(nm -D --undefined-only "$lib" | awk '{ sub(/@.*/, "", $NF); print $NF }')
[ -n "$imports" ] || { echo "no imports read from $lib"; exit 1; }
found=$(printf '%s\n' "$imports" |
    grep -E '^(_Znw|_Zna|__cxa_throw$|__cxa_allocate_exception$|__cxa_rethrow$|_ZSt[0-9]+__throw_)' || true)
if [ -n "$found" ]; then
    echo "the library imports what allocates with operator new or throws:"
    printf '%s\n' "$found" | c++filt
    exit 1
fi
echo "$(printf '%s\n' "$imports" | wc -l) imports, none that throws or calls operator new"
