#!/bin/sh
# tools/ctest-briefly.sh on a made-up ctest project: a line for each test
# that fails, times out, crashes or cannot start, naming it and where it
# failed, within 100 columns; nothing for the tests that pass or skip; the
# whole output in the log, the results beside it, and ctest's status.
# Usage: ctest_briefly_test.sh SOURCE_DIR
set -eu
briefly=$1/tools/ctest-briefly.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
long=Each/ASuiteNameThatGoesOnAndOnAndOn.AndATestNameThatIsLongerStillThanAnyoneWouldWriteByHand/WithItsCase
mkdir "$dir/failing" "$dir/passing"
cat >"$dir/failing/CTestTestfile.cmake" <<END
add_test(Passes.Quietly "sh" "-c" "echo said by a passing test")
add_test(Fails.InGoogleTest "sh" "-c" "echo '/src/tests/foo_test.cpp:12: Failure'; echo 'Expected equality'; exit 1")
add_test(Crashes.WithSegFault "sh" "-c" "kill -SEGV \\\$\\\$")
add_test(Sleeps.TooLong "sleep" "10")
set_tests_properties(Sleeps.TooLong PROPERTIES TIMEOUT 1)
add_test($long "false")
add_test(Skips.Itself "sh" "-c" "echo '[  SKIPPED ] not here'")
set_tests_properties(Skips.Itself PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED")
add_test(Cannot.Start "$dir/no-such-program")
END
echo 'add_test(Passes.Quietly "true")' >"$dir/passing/CTestTestfile.cmake"

failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

status=0
"$briefly" suite "$dir/out" -j 4 --test-dir "$dir/failing" >"$dir/said" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "status 0 with failed tests"
cut=$(echo "$long" | cut -c 1-30)
for line in "suite: testing (the whole log: $dir/out/test-log.txt)" \
    "  failed: Fails.InGoogleTest at foo_test.cpp:12" \
    "  crashed (SegFault): Crashes.WithSegFault" \
    "  timed out: Sleeps.TooLong" \
    "  did not run: Cannot.Start"; do
    grep -qxF "$line" "$dir/said" || fail "no line \"$line\" in: $(cat "$dir/said")"
done
grep -q "^  failed: $cut.*\.\.\..*/WithItsCase$" "$dir/said" || fail "the long name not cut in its middle: $(cat "$dir/said")"
[ "$(wc -l <"$dir/said")" -eq 6 ] || fail "not a line per failure: $(cat "$dir/said")"
awk 'length($0) > 100 { exit 1 }' "$dir/said" || fail "a line over 100 columns: $(cat "$dir/said")"
grep -q "Expected equality" "$dir/out/test-log.txt" || fail "the log lacks a failure's output"
grep -q 'tests="7"' "$dir/out/test-results.xml" || fail "no results for the summary"

"$briefly" suite "$dir/ok" --test-dir "$dir/passing" >"$dir/said" 2>&1 || fail "status $? with every test passed"
[ "$(cat "$dir/said")" = "suite: testing (the whole log: $dir/ok/test-log.txt)" ] ||
    fail "said more than that it tests: $(cat "$dir/said")"
grep -q "100% tests passed" "$dir/ok/test-log.txt" || fail "the log lacks ctest's count"

[ "$failures" -eq 0 ]
