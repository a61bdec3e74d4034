#!/bin/sh
# The version script generator (cmake/version_script.cmake) on small cases:
# released names under their node, the rest under the open node inheriting
# from the last released one, and a stop for a released name that is no
# operation or is listed twice.
#   version_script_test.sh CMAKE MODULE
set -eu
cmake=$1
module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/run.cmake" <<END
cmake_minimum_required(VERSION 3.20)
include($module)
tabdb_version_script(OUTPUT \${OUT} OPERATIONS \${OPS} ABI_DIR \${ABI} RELEASED \${REL} OPEN \${OPEN})
END
status=0
case_number=0

# run OPERATIONS RELEASED OPEN: the lists are ;-separated; the released
# nodes' files must be in $work/abi.
run() {
    rm -f "$work/out.map"
    "$cmake" "-DOUT=$work/out.map" "-DOPS=$1" "-DABI=$work/abi" "-DREL=$2" "-DOPEN=$3" \
        -P "$work/run.cmake" >"$work/log" 2>&1
}

# expect_script OPERATIONS RELEASED OPEN: the script is the text on stdin.
expect_script() {
    case_number=$((case_number + 1))
    cat >"$work/want"
    if ! run "$@"; then
        echo "case $case_number: the generator stopped:"; cat "$work/log"; status=1; return
    fi
    sed 1d "$work/out.map" >"$work/got"  # the first line says where it came from
    diff -u "$work/want" "$work/got" || { echo "case $case_number: wrong script"; status=1; }
}

# expect_stop OPERATIONS RELEASED OPEN MESSAGE
expect_stop() {
    case_number=$((case_number + 1))
    if run "$1" "$2" "$3"; then
        echo "case $case_number: the generator wrote a script, want a stop"; status=1
    elif ! tr -s ' \n' '  ' <"$work/log" | grep -qF "$4"; then
        echo "case $case_number: no message '$4' in:"; cat "$work/log"; status=1
    elif [ -e "$work/out.map" ]; then
        echo "case $case_number: a script was written all the same"; status=1
    fi
}

mkdir "$work/abi"
printf '# released first\nalpha\n\ngamma\n' >"$work/abi/N_1.0.txt"
printf 'beta\n' >"$work/abi/N_1.1.txt"

# The first node of every script below: N_1.0's names, nothing else exported.
first='N_1.0 {
  global:
    alpha;
    gamma;
  local:
    *;
};'

expect_script 'alpha;beta;gamma;delta' 'N_1.0' 'N_1.1' <<END
$first
N_1.1 {
  global:
    beta;
    delta;
} N_1.0;
END

expect_script 'gamma;alpha' 'N_1.0' 'N_1.1' <<END
$first
END

expect_script 'alpha;beta;gamma;delta' 'N_1.0;N_1.1' 'N_1.2' <<END
$first
N_1.1 {
  global:
    beta;
} N_1.0;
N_1.2 {
  global:
    delta;
} N_1.1;
END

expect_stop 'alpha;beta' 'N_1.0' 'N_1.1' 'gamma, released under N_1.0'
printf 'alpha\n' >>"$work/abi/N_1.1.txt"
expect_stop 'alpha;beta;gamma' 'N_1.0;N_1.1' 'N_1.2' 'alpha is listed twice'
expect_stop 'alpha;beta;gamma' 'N_1.0;N_0.9' 'N_1.2' 'N_0.9 has no list of names'
: >"$work/abi/N_1.1.txt"
expect_stop 'alpha;beta;gamma' 'N_1.0;N_1.1' 'N_1.2' 'lists no names'

[ "$status" -eq 0 ] && echo "version script generator: $case_number cases as expected"
exit "$status"
