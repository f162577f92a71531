#!/bin/sh
# Prints a table of the suites: each one's tests passed, failed and
# skipped, the time its tests took and where its whole log is, read from
# the results ctest left in the suite's folder; then the totals. A suite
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
    tr '\n\t' '  ' <"$2" | sed -n "s/^[^<]*<?[^>]*>[^<]*<testsuite [^>]*[[:space:]]$1=\"\([0-9.]*\)\".*/\1/p"
}

row() {
    printf '  %-8s %7s %7s %8s %8s  %s\n' "$@" | sed 's/ *$//'
}

status=0
not_run=0
total_passed=0
total_failed=0
total_skipped=0
total_seconds=0
row suite passed failed skipped time "the whole log"
for suite in "$@"; do
    name=${suite%%:*}
    folder=${suite#*:}
    results=$folder/test-results.xml
    why=""
    if [ ! -f "$results" ]; then
        why="did not run its tests"
    else
        tests=$(attribute tests "$results")
        failed=$(attribute failures "$results")
        skipped=$(attribute skipped "$results")
        disabled=$(attribute disabled "$results")
        seconds=$(attribute time "$results")
        # A file cut short, as by a ctest that was stopped, has no counts.
        if [ -z "$tests" ] || [ -z "$failed" ] || [ -z "$skipped" ] || [ -z "$disabled" ]; then
            why="left results without its counts"
        fi
    fi
    if [ -n "$why" ]; then
        log=$folder/test-log.txt
        [ -f "$log" ] || log=$folder/build-log.txt
        if [ -f "$log" ]; then why="$why: see $log"; else why="$why: see the errors above"; fi
        printf '  %-8s %s\n' "$name" "$why"
        status=1
        not_run=$((not_run + 1))
        continue
    fi
    skipped=$((skipped + disabled))
    passed=$((tests - failed - skipped))
    seconds=${seconds%.*}
    log=""
    [ ! -f "$folder/test-log.txt" ] || log=$folder/test-log.txt
    row "$name" "$passed" "$failed" "$skipped" "${seconds:-0} s" "$log"
    if [ "$failed" -gt 0 ] || [ "$tests" -eq 0 ]; then status=1; fi
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    total_skipped=$((total_skipped + skipped))
    total_seconds=$((total_seconds + ${seconds:-0}))
done
printf '%s' "$skipped_lines"
if [ "$not_run" -gt 0 ]; then
    row total "$total_passed" "$total_failed" "$total_skipped" "$total_seconds s" "$not_run of $# suites did not run"
else
    row total "$total_passed" "$total_failed" "$total_skipped" "$total_seconds s"
fi
exit $status
