# Sourced by the test scripts: the one rule for a check whose tool is missing.
#
#   require_tools TOOL...   a command name, or an absolute path
#
# When any is missing the check prints one line naming them and is skipped
# (exit 77, the SKIP_RETURN_CODE of every test that sources this); with
# CI=true it fails instead, since CI installs every tool of .ci/packages.
require_tools() {
    missing=
    for tool in "$@"; do
        # bash's command -v also names a file it cannot execute.
        found=$(command -v "$tool" 2>/dev/null) && [ -x "$found" ] || missing="${missing:+$missing, }$tool"
    done
    [ -z "$missing" ] && return 0
    echo "missing: $missing"
    if [ "${CI:-}" = true ]; then
        echo "FAIL: a check cannot be skipped in CI"
        exit 1
    fi
    echo "SKIPPED"
    exit 77
}
