#!/bin/sh
# Runs a build step with all its output added to a log file, so that a
# suite's run shows only what matters. When the step fails, prints the
# lines of its output that say why (the first 15 that name an error, else
# its last 15), each cut to 100 columns, and names the log; exits with the
# step's status.
#
# Usage: tools/quietly.sh LOG COMMAND [ARGUMENT...]
set -eu
log=$1
shift
mkdir -p "$(dirname "$log")"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
"$@" >"$out" 2>&1 </dev/null || status=$?
cat "$out" >>"$log"
[ "$status" -eq 0 ] && exit 0
why=$(grep -E -i -m 15 'error|no such file|not found|undefined reference|\*\*\*' "$out" || true)
[ -n "$why" ] || why=$(tail -n 15 "$out")
printf '%s\n' "$why" | cut -c 1-100
echo "$1 failed with status $status; the whole log is $log" | cut -c 1-100
exit "$status"
