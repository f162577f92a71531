#!/bin/sh
# Checks on a build's list of tests, as ctest has it.
#
#   names BUILD_DIR: every test's name says its case: none ends in a bare
#     number (a parameterised suite without a name generator) or holds
#     GoogleTest's printed parameter.
#   readme README BUILD_DIR SUITE:CTEST-OPTIONS...: the README's count of
#     each suite's tests (the table in its "tests" figures) is within 10 %
#     of the suite's own, which ctest counts with the options given (":"
#     alone for all of the build's tests).
#
# Usage: test_list_test.sh CTEST names BUILD_DIR
#        test_list_test.sh CTEST readme README BUILD_DIR SUITE:CTEST-OPTIONS...
set -eu
ctest=$1 check=$2
shift 2
failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

case "$check" in
names)
    list=$("$ctest" -N --test-dir "$1" | sed -n 's/^ *Test *#[0-9]*: //p')
    [ -n "$list" ] || fail "ctest lists no tests in $1"
    bad=$(printf '%s\n' "$list" | grep -E '/[0-9]+$|#|GetParam' || true)
    [ -z "$bad" ] || fail "names that do not say their case:
$bad"
    ;;
readme)
    readme=$1 build=$2
    shift 2
    file=$(basename "$readme")
    # The rows "| SUITE | TESTS | ..." of the table between the markers.
    table=$(sed -n '/^<!-- figures: tests -->$/,/^<!-- end figures -->$/p' "$readme")
    [ -n "$table" ] || fail "$file has no \"tests\" figures"
    for suite in "$@"; do
        name=${suite%%:*}
        options=${suite#*:}
        # shellcheck disable=SC2086
        have=$("$ctest" -N --test-dir "$build" $options | sed -n 's/^Total Tests: *\([0-9]*\)$/\1/p')
        said=$(printf '%s\n' "$table" | awk -F '|' -v name="$name" '
            { gsub(/[ `]/, "", $2); gsub(/ /, "", $3) }
            $2 == name && $3 ~ /^[0-9]+$/ { print $3; exit }')
        if [ -z "$have" ]; then
            fail "ctest could not count the $name suite's tests"
        elif [ -z "$said" ]; then
            fail "$file gives no count of the $name suite's tests"
        elif [ $((10 * (said > have ? said - have : have - said))) -gt "$have" ]; then
            fail "$file says the $name suite has $said tests; it has $have, more than 10 % off" \
                "(tools/readme-figures.sh tests remakes the figures)"
        fi
    done
    ;;
*)
    echo "test_list_test.sh: unknown check '$check' (names, readme)" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
