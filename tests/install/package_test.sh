#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its contents list against
# the paths that the FILES sections of the manual pages name; then unpacks
# it and builds and runs the tutorial against the unpacked copy.
#   package_test.sh BUILD SOURCE CPACK CC CONSUMER_FLAGS EXPECTED
set -euo pipefail
. "$(dirname "$0")/../support/require.sh"
# CPack's Debian generator reads the programs' library needs with
# dpkg-shlibdeps, which finds them with file.
require_tools dpkg-deb dpkg-shlibdeps file pkg-config
build=$1 source=$2 cpack=$3 cc=$4 flags=$5 expected=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

(cd "$build" && "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg") >"$work/cpack.log" \
    || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $work/pkg"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = tabload ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0 ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libc6 <<<"$depends" || fail "no dependency on libc6"

# Paths in the contents list, as installed (./usr/bin/x -> /usr/bin/x).
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | sort -u >"$work/contents"

named=0
for page in "$source"/man/*.[0-9]; do
    # In the FILES section, each entry (.TP or .TQ) is an .I line naming one
    # installed path.
    paths=$(awk '/^\.SH /{ files = ($2 == "FILES") }
                 files && (prev == ".TP" || prev == ".TQ") && /^\.I \// { print $2 }
                 { prev = $1 }' "$page")
    [ -n "$paths" ] || fail "$page names no files"
    for path in $paths; do
        named=$((named + 1))
        grep -qxF "$path" "$work/contents" || fail "$page names $path, which the package lacks"
    done
done
for path in /usr/bin/tabload /usr/bin/tabdump /usr/lib/libtabdb.a /usr/lib/libtabdb.so \
    /usr/include/tabdb.h /usr/lib/pkgconfig/tabdb.pc /usr/share/man/man1/tabload.1 \
    /usr/share/man/man1/tabdump.1 /usr/share/man/man3/tabdb.3; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

# The unpacked copy works: its pkg-config file follows it to where it lies.
root=$work/root
dpkg-deb -x "$deb" "$root"
cp "$source/examples/tutorial.c" "$work/"
cd "$work"
# shellcheck disable=SC2046,SC2086
"$cc" $flags tutorial.c $(PKG_CONFIG_PATH=$root/usr/lib/pkgconfig pkg-config --cflags --libs tabdb) -o tutorial
LD_LIBRARY_PATH=$root/usr/lib ./tutorial parts.dbf >out.txt
diff -u "$expected" out.txt || fail "tutorial against the package printed otherwise"
fieldlist=$("$root/usr/bin/tabdump" -S parts.dbf)
[ "${fieldlist%%$'\n'*}" = 'NAME,C,20,0' ] || fail "packaged tabdump"
"$root/usr/bin/tabload" -s -i "$source/examples/parts.csv" -o loaded.dbf >load.out || { cat load.out; fail "packaged tabload"; }
[ "$("$root/usr/bin/tabdump" loaded.dbf | wc -l)" -eq "$(wc -l <"$source/examples/parts.csv")" ] || fail "packaged tabdump of loaded.dbf"

echo "$named paths named by the manual pages are in the package"
