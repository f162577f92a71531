#!/bin/sh
# tools/test-summary.sh on made-up ctest results: each suite's counts, and a
# failed, empty, missing or cut-short suite fails the summary; a suite
# skipped on purpose says why on its line and fails nothing.
# Usage: test_summary_test.sh SOURCE_DIR
set -eu
summary=$1/tools/test-summary.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# results FOLDER TESTS FAILURES SKIPPED SECONDS: a results file as ctest
# writes it.
results() {
    mkdir -p "$dir/$1"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)"\n\ttests="%s"\n\tfailures="%s"\n\tdisabled="0"\n\tskipped="%s"\n\thostname=""\n\ttime="%s"\n\t>\n\t<testcase name="a" status="run" time="3"><system-out>tests="99" failures="99"</system-out></testcase>\n</testsuite>\n' \
        "$2" "$3" "$4" "$5" >"$dir/$1/test-results.xml"
}
results pass 5 0 0 61
results skip 4 0 1 7
results fail 6 2 0 1200
results empty 0 0 0 0
echo "the whole output" >"$dir/pass/test-log.txt"
mkdir -p "$dir/cut" && printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)"\n\tte' >"$dir/cut/test-results.xml"
mkdir -p "$dir/broken" && echo "error: no compiler" >"$dir/broken/build-log.txt"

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

header="  suite     passed  failed  skipped     time  the whole log"
check 0 "$header
  native         5       0        0     61 s  pass/test-log.txt
  asan           3       0        1      7 s
  total          8       0        1     68 s" native:pass asan:skip
check 1 "$header
  native         5       0        0     61 s  pass/test-log.txt
  tsan           4       2        0   1200 s
  total          9       2        0   1261 s" native:pass tsan:fail
check 1 "$header
  native         5       0        0     61 s  pass/test-log.txt
  mips     did not run its tests: see the errors above
  console  did not run its tests: see broken/build-log.txt
  total          5       0        0     61 s  2 of 3 suites did not run" native:pass mips:nowhere console:broken
check 1 "$header
  native         0       0        0      0 s
  total          0       0        0      0 s" native:empty
check 1 "$header
  native         5       0        0     61 s  pass/test-log.txt
  tsan     left results without its counts: see the errors above
  total          5       0        0     61 s  1 of 2 suites did not run" native:pass tsan:cut
check 0 "$header
  native         5       0        0     61 s  pass/test-log.txt
  console  skipped: no emulator: give it with EMULATOR=FILE
  total          5       0        0     61 s" --skipped "console:no emulator: give it with EMULATOR=FILE" native:pass
[ "$failures" -eq 0 ]
