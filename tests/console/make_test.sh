#!/bin/sh
# make's console targets without the emulator, dry runs (make -n) of the
# checkout: make console needs none and installs none; make test-console and
# make bench-console stop at once, on one line that says where they looked
# and how to give it, and so does make test given an EMULATOR that is not
# there. A checkout with no emulator beside it skips the console suite in
# make test, saying why and how to give one.
# Usage: make_test.sh SOURCE_DIR
set -eu
top=$1
# The make that runs the tests passes on nothing of its own (its EMULATOR
# among them).
unset MAKEFLAGS MFLAGS MAKELEVEL EMULATOR
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
missing=$dir/none/psp-emu.tar.xz
failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

status=0
make -n -C "$top" --no-print-directory console EMULATOR="$missing" >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" -eq 0 ] || fail "make console without the emulator: status $status: $(cat "$dir/err")"
! grep -q psp-emu "$dir/out" || fail "make console installs the emulator: $(grep psp-emu "$dir/out")"

for target in test-console bench-console test; do
    status=0
    make -n -C "$top" --no-print-directory "$target" EMULATOR="$missing" >"$dir/out" 2>"$dir/err" || status=$?
    [ "$status" -ne 0 ] || fail "make $target without the emulator: status 0"
    [ ! -s "$dir/out" ] || fail "make $target without the emulator went on: $(head -n 3 "$dir/out")"
    [ "$(wc -l <"$dir/err")" -eq 1 ] || fail "make $target without the emulator said: $(cat "$dir/err")"
    grep -qF "$missing" "$dir/err" && grep -qF "EMULATOR=" "$dir/err" ||
        fail "make $target without the emulator: neither where it looked nor how to give it in: $(cat "$dir/err")"
done

# A folder with nothing beside it, neither ../shared nor a git checkout.
mkdir -p "$dir/alone/clone"
skip=$(make -s -C "$dir/alone/clone" -f "$top/Makefile" --eval 'skipped: ; @echo "$(CONSOLE_SKIPPED)"' skipped 2>&1)
case $skip in
    "console:no console emulator"*"EMULATOR=PATH/psp-emu.tar.xz") ;;
    *) fail "a checkout with nothing beside it: the console suite is not skipped with why and how: $skip" ;;
esac
for place in "$top/../shared/emulator/psp-emu.tar.xz" "$(git -C "$top" rev-parse --path-format=absolute \
    --git-common-dir 2>/dev/null)/../../shared/emulator/psp-emu.tar.xz"; do
    [ ! -f "$place" ] || {
        skip=$(make -s -C "$top" --eval 'skipped: ; @echo "$(CONSOLE_SKIPPED)"' skipped 2>&1)
        [ -z "$skip" ] || fail "with an emulator at $place the console suite is skipped: $skip"
        break
    }
done

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
