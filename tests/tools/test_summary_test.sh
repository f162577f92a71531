#!/bin/sh
# tools/test-summary.sh on made-up ctest results: each suite's counts, and a
# failed, empty, missing or cut-short suite fails the summary; a suite
# skipped on purpose says why on its line and fails nothing.
# Usage: test_summary_test.sh SOURCE_DIR
set -eu
summary=$1/tools/test-summary.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# results FOLDER TESTS FAILURES SKIPPED: a results file as ctest writes it.
results() {
    mkdir -p "$dir/$1"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)"\n\ttests="%s"\n\tfailures="%s"\n\tdisabled="0"\n\tskipped="%s"\n\thostname=""\n\t>\n\t<testcase name="a" status="run"><system-out>tests="99" failures="99"</system-out></testcase>\n</testsuite>\n' \
        "$2" "$3" "$4" >"$dir/$1/test-results.xml"
}
results pass 5 0 0
results skip 4 0 1
results fail 6 2 0
results empty 0 0 0
mkdir -p "$dir/cut" && printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)"\n\tte' >"$dir/cut/test-results.xml"

failures=0
# check STATUS EXPECTED-OUTPUT SUITE...
check() {
    want_status=$1 want=$2
    shift 2
    status=0
    out=$(cd "$dir" && "$summary" "$@") || status=$?
    if [ "$status" -ne "$want_status" ] || [ "$out" != "$want" ]; then
        printf 'FAILED: %s\nstatus %s, want %s; output:\n%s\nwant:\n%s\n' "$*" "$status" "$want_status" "$out" "$want"
        failures=$((failures + 1))
    fi
}

check 0 "summary:
  native   5 passed, 0 failed
  asan     3 passed, 0 failed, 1 skipped
total: 8 passed, 0 failed, 1 skipped" native:pass asan:skip
check 1 "summary:
  native   5 passed, 0 failed
  tsan     4 passed, 2 failed
total: 9 passed, 2 failed" native:pass tsan:fail
check 1 "summary:
  native   5 passed, 0 failed
  mips     did not run its tests: see the errors above
total: 5 passed, 0 failed; 1 of 2 suites did not run" native:pass mips:nowhere
check 1 "summary:
  native   0 passed, 0 failed
total: 0 passed, 0 failed" native:empty
check 1 "summary:
  native   5 passed, 0 failed
  tsan     left results without its counts: see the errors above
total: 5 passed, 0 failed; 1 of 2 suites did not run" native:pass tsan:cut
check 0 "summary:
  native   5 passed, 0 failed
  console  skipped: no emulator: give it with EMULATOR=FILE
total: 5 passed, 0 failed" --skipped "console:no emulator: give it with EMULATOR=FILE" native:pass
[ "$failures" -eq 0 ]
