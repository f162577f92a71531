#!/bin/sh
# Prints one line per suite with its tests passed and failed, read from the
# results ctest left in the suite's build folder, then the totals. A suite
# with no results did not get as far as its tests (its build failed) and
# counts as failed. A suite skipped on purpose (--skipped NAME:WHY) has a
# line saying so and why, and fails nothing. Exits 1 when any suite failed.
#
# Usage: tools/test-summary.sh [--skipped NAME:WHY]... NAME:FOLDER...
set -eu

skipped_lines=
while [ "${1:-}" = --skipped ]; do
    skipped_lines="$skipped_lines$(printf '  %-8s skipped: %s' "${2%%:*}" "${2#*:}")
"
    shift 2
done

# The value of the numeric attribute $1 of the <testsuite ...> element in
# file $2; ctest writes its attributes one a line.
attribute() {
    tr '\n\t' '  ' <"$2" | sed -n "s/^[^<]*<?[^>]*>[^<]*<testsuite [^>]*[[:space:]]$1=\"\([0-9]*\)\".*/\1/p"
}

status=0
not_run=0
total_passed=0
total_failed=0
total_skipped=0
echo "summary:"
for suite in "$@"; do
    name=${suite%%:*}
    results=${suite#*:}/test-results.xml
    if [ ! -f "$results" ]; then
        printf '  %-8s did not run its tests: see the errors above\n' "$name"
        status=1
        not_run=$((not_run + 1))
        continue
    fi
    tests=$(attribute tests "$results")
    failed=$(attribute failures "$results")
    skipped=$(attribute skipped "$results")
    disabled=$(attribute disabled "$results")
    # A file cut short, as by a ctest that was stopped, has no counts.
    if [ -z "$tests" ] || [ -z "$failed" ] || [ -z "$skipped" ] || [ -z "$disabled" ]; then
        printf '  %-8s left results without its counts: see the errors above\n' "$name"
        status=1
        not_run=$((not_run + 1))
        continue
    fi
    skipped=$((skipped + disabled))
    passed=$((tests - failed - skipped))
    line="$passed passed, $failed failed"
    [ "$skipped" -gt 0 ] && line="$line, $skipped skipped"
    printf '  %-8s %s\n' "$name" "$line"
    if [ "$failed" -gt 0 ] || [ "$tests" -eq 0 ]; then status=1; fi
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    total_skipped=$((total_skipped + skipped))
done
printf '%s' "$skipped_lines"
line="total: $total_passed passed, $total_failed failed"
[ "$total_skipped" -gt 0 ] && line="$line, $total_skipped skipped"
[ "$not_run" -gt 0 ] && line="$line; $not_run of $# suites did not run"
echo "$line"
exit $status
