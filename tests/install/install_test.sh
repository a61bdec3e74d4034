#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what a user of
# the installed copy relies on: the files and their places, the shared
# library's SONAME, and the tutorial built outside the source tree, once
# through pkg-config and once through find_package (shared and static).
#   install_test.sh BUILD SOURCE CMAKE CC CONSUMER_FLAGS EXPECTED
set -euo pipefail
. "$(dirname "$0")/../support/require.sh"
require_tools pkg-config readelf
build=$1 source=$2 cmake=$3 cc=$4 flags=$5 expected=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAILED: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

for f in bin/tabload bin/tabdump lib/libtabdb.a lib/libtabdb.so include/tabdb.h \
    lib/pkgconfig/tabdb.pc lib/cmake/tabdb/tabdbConfig.cmake \
    lib/cmake/tabdb/tabdbConfigVersion.cmake lib/cmake/tabdb/tabdbTargets.cmake \
    share/man/man1/tabload.1 share/man/man1/tabdump.1 share/man/man3/tabdb.3; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/tabload" ] && [ -x "$prefix/bin/tabdump" ] || fail "programs not executable"

soname=$(readelf -d "$prefix/lib/libtabdb.so" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
[ "$soname" = libtabdb.so.1 ] || fail "SONAME is '$soname'"
[ -f "$prefix/lib/libtabdb.so.1.0.0" ] && [ -L "$prefix/lib/libtabdb.so.1" ] || fail "library version links"

# Outside the source tree: only the installed header and libraries are seen.
cd "$work"
cp "$source/examples/tutorial.c" .

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion tabdb)" = 1.0.0 ] || fail "pkg-config version"
# shellcheck disable=SC2046,SC2086
"$cc" $flags tutorial.c $(pkg-config --cflags --libs tabdb) -o tutorial_pc
# Outputs are captured before grep looks at them: grep -q stops reading at its
# first match, and under pipefail the writer's SIGPIPE would fail the check.
libs=$(LD_LIBRARY_PATH=$prefix/lib ldd ./tutorial_pc)
grep -qF "$prefix/lib/libtabdb.so.1" <<<"$libs" || fail "tutorial_pc does not use the installed shared library"
LD_LIBRARY_PATH=$prefix/lib ./tutorial_pc pc.dbf >pc.out
diff -u "$expected" pc.out || fail "pkg-config build printed otherwise"
# What the README's Install section says a program of one's own needs in a
# prefix the loader does not search: a run path to the prefix's lib/.
# shellcheck disable=SC2046,SC2086
"$cc" $flags tutorial.c $(pkg-config --cflags --libs tabdb) -Wl,-rpath,"$prefix/lib" -o tutorial_rpath
env -u LD_LIBRARY_PATH ./tutorial_rpath rpath.dbf >rpath.out || fail "the run path build does not start"
diff -u "$expected" rpath.out || fail "run path build printed otherwise"

mkdir consumer
cat >consumer/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(tutorial_consumer LANGUAGES C)
find_package(tabdb 1.0 REQUIRED)
add_executable(tutorial_shared tutorial.c)
target_link_libraries(tutorial_shared PRIVATE tabdb::tabdb)
add_executable(tutorial_static tutorial.c)
target_link_libraries(tutorial_static PRIVATE tabdb::tabdb_static)
CMAKE
cp tutorial.c consumer/
"$cmake" -S consumer -B consumer-build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/consumer.log" \
    || { cat "$work/consumer.log"; fail "find_package configure"; }
"$cmake" --build consumer-build >>"$work/consumer.log" || { cat "$work/consumer.log"; fail "find_package build"; }
for kind in shared static; do
    ./consumer-build/tutorial_$kind $kind.dbf >$kind.out
    diff -u "$expected" $kind.out || fail "find_package $kind build printed otherwise"
done
# The static build and the installed programs carry the library inside, so
# they run from any prefix without LD_LIBRARY_PATH.
for program in consumer-build/tutorial_static "$prefix/bin/tabload" "$prefix/bin/tabdump"; do
    dynamic=$(readelf -d "$program")
    if grep -q 'libtabdb\.so' <<<"$dynamic"; then
        fail "$program needs the shared library"
    fi
done

# The installed programs read the table the installed library wrote.
unset LD_LIBRARY_PATH
"$prefix/bin/tabdump" -S -H shared.dbf >schema.out
printf '%s\n' name,type,width,decimals NAME,C,20,0 QTY,N,6,0 PRICE,N,8,2 ADDED,D,8,0 ACTIVE,L,1,0 |
    diff -u - schema.out || fail "installed tabdump -S"
[ "$("$prefix/bin/tabload" -v)" = "Version 1.0 Quillfen" ] || fail "installed tabload -v"
cp "$source/examples/parts.csv" .
"$prefix/bin/tabload" -s -i parts.csv -o parts.dbf >load.out || { cat load.out; fail "installed tabload"; }
[ "$("$prefix/bin/tabdump" parts.dbf | wc -l)" -eq "$(wc -l <parts.csv)" ] || fail "installed tabdump of parts.dbf"

