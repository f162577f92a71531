#!/bin/sh
# Runs one suite's tests with ctest, keeping its whole output in FOLDER's
# test-log.txt and its results in FOLDER's test-results.xml (which
# tools/test-summary.sh reads). The terminal gets a line as the tests start
# and a line for each test that fails: its name, how it failed, and where
# its first check failed when the output says so (or, from the project's
# shell tests, their first line "FAILED: WHY"), within 100 columns.
# Exits with ctest's status.
#
# Usage: tools/ctest-briefly.sh NAME FOLDER CTEST-ARGUMENT...
set -eu
name=$1 folder=$2
shift 2
mkdir -p "$folder"
log=$folder/test-log.txt
status=$(mktemp)
trap 'rm -f "$status"' EXIT
echo "$name: testing (the whole log: $log)"
results=$(cd "$folder" && pwd)/test-results.xml
{
    code=0
    ctest --output-on-failure --output-junit "$results" "$@" 2>&1 </dev/null || code=$?
    echo "$code" >"$status"
} | tee "$log" | awk -v width=100 '
    # One line for the failed test, once its output (which ctest prints
    # after its result) has been read for the place it failed.
    function flush(line, room) {
        if (failed == "")
            return
        line = "  " how ": " failed
        if (where != "" && length(line) + length(where) + 4 <= width)
            line = line " at " where
        else if (why != "" && length(line) + 12 <= width)
            line = substr(line ": " why, 1, width)
        if (length(line) > width) {
            room = width - length(how) - 7
            line = "  " how ": " substr(failed, 1, int(room / 2)) "..." \
                   substr(failed, length(failed) - (room - int(room / 2)) + 1)
        }
        print line
        fflush()
        failed = where = why = ""
        count++
    }
    # "  3/382 Test   #7: Suite.Name ......***Failed    1.02 sec"
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
        flush()
        if (index($0, "***") && !index($0, "***Skipped")) {
            failed = $0
            sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", failed)
            sub(/ .*/, "", failed)
            how = $0
            sub(/.*\*\*\*/, "", how)
            sub(/ +[0-9.]+ sec$/, "", how)
            how = how ~ /^Failed/ ? "failed" : how ~ /^Timeout/ ? "timed out" : \
                  how ~ /^Not Run/ ? "did not run" : how ~ /^Exception: / ? "crashed (" substr(how, 12) ")" : how
        }
        next
    }
    /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { flush(); next }
    # Where GoogleTest or a sanitizer says it failed.
    failed != "" && where == "" && match($0, /[^ \/]+\.(cpp|h|c):[0-9]+: Failure/) {
        where = substr($0, RSTART, RLENGTH - 9)
    }
    failed != "" && where == "" && match($0, /SUMMARY: [A-Za-z]+Sanitizer: [^ ]+/) {
        where = substr($0, RSTART + 9, RLENGTH - 9)
    }
    failed != "" && why == "" && /^FAILED: / { why = substr($0, 9) }
    END { flush() }'
code=$(cat "$status")
if [ "$code" -ne 0 ] && ! grep -q '\*\*\*[FTNE]' "$log"; then
    echo "$name: ctest ended with status $code before any test failed; see $log"
fi
exit "$code"
