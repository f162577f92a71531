#!/bin/sh
# sdk/tools/check-isa.sh, the build's instruction gate, on small programs built
# with the cross compiler: code for the console passes, code holding an
# instruction the console's CPU lacks is refused, naming the function.
# Usage: check_isa_test.sh SOURCE_DIR
set -eu
src=$1
# The cross compiler comes with the console's packages.
command -v mipsel-linux-gnu-gcc >/dev/null || { echo "skipped: no mipsel-linux-gnu-gcc: run make console first"; exit 77; }
gate=$src/sdk/tools/check-isa.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$src/sdk/target-flags.sh"

failures=0
# case WHAT WANT-STATUS FLAGS CODE: links CODE with FLAGS and runs the gate.
case_() {
    printf '%s\n' "$4" > "$dir/t.c"
    # shellcheck disable=SC2086
    mipsel-linux-gnu-gcc -O2 $3 -nostdlib -static -Wl,-e,f -o "$dir/t.elf" "$dir/t.c" 2>"$dir/cc.err" || {
        echo "FAILED: $1: does not build"; cat "$dir/cc.err"; failures=$((failures + 1)); return; }
    status=0
    "$gate" "$dir/t.elf" 2>"$dir/err" || status=$?
    if [ "$status" -ne "$2" ] || { [ "$2" -ne 0 ] && ! grep -q '<f>' "$dir/err"; }; then
        echo "FAILED: $1: status $status, want $2; the gate said:"; cat "$dir/err"
        failures=$((failures + 1))
    fi
}

double='double f(double a, double b) { return a * b + a; }'
case_ "doubles as library calls, for the console" 0 "$TARGET_FLAGS" \
    "double __muldf3(double a, double b) { return a; } double __adddf3(double a, double b) { return b; } $double"
case_ "single precision in the FPU" 0 "$TARGET_FLAGS" 'float f(float a, float b) { return a * b + a; }'
case_ "doubles in the FPU" 1 "-march=mips2 -mfp32 -mno-abicalls -fno-pic -EL" "$double"
case_ "double loads and stores" 1 "-march=mips2 -mfp32 -mno-abicalls -fno-pic -EL" \
    'void f(double *a, double *b) { *a = *b; }'
case_ "float to double" 1 "-march=mips2 -mfp32 -mno-abicalls -fno-pic -EL" 'double f(float a) { return a; }'
# gcc emits no 64-bit integer instruction for a 32-bit ABI: written by hand.
mips3() { printf 'void f(void) { __asm__ volatile(".set push; .set mips3; %s; .set pop"); }' "$1"; }
case_ "64-bit integer arithmetic" 1 "$TARGET_FLAGS" "$(mips3 'daddu $2, $2, $2')"
case_ "64-bit loads" 1 "$TARGET_FLAGS" "$(mips3 'ld $2, 0($4)')"
case_ "a trap on division by zero" 1 "-march=mips2 -mno-abicalls -fno-pic -EL -mcheck-zero-division" \
    'int f(int a, int b) { return a / b; }'

[ "$failures" -eq 0 ] || exit 1
