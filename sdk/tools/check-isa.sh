#!/bin/sh
# Build gate: fails when an ELF file's code holds an instruction the
# console's CPU lacks: any double-precision FPU instruction (its FPU does
# single precision only), any 64-bit integer instruction, and the trap
# instructions, which the emulator cannot run. The code is
# disassembled for a 64-bit MIPS, so that such instructions show by name.
# Usage: sdk/tools/check-isa.sh FILE
set -eu

file=$1
out=$(mipsel-linux-gnu-objdump -d --no-show-raw-insn -m mips:isa64r2 "$file") || exit 1
bad=$(printf '%s\n' "$out" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $2 }
    /^ *[0-9a-f]+:\t/ {
        split($0, f, "\t")
        op = f[2]
        if (op ~ /\.d$/ || op ~ /^cvt\.d\./ || op ~ /^c\.[a-z]+\.d$/ ||
            op ~ /^(ldc1|sdc1|ldxc1|sdxc1|luxc1|suxc1|dmfc1|dmtc1|mfhc1|mthc1)$/ ||
            op ~ /^d(add|addi|addiu|addu|sub|subu|mult|multu|div|divu|sll|srl|sra|sllv|srlv|srav|sll32|srl32|sra32|rotr|rotrv|rotr32|ext|extm|extu|ins|insm|insu|mfc0|mtc0|clz|clo|sbh|shd|aui|ahi|ati|mul|muh|mulu|muhu|mod|modu|lsa|align|bitswap)$/ ||
            op ~ /^(ld|sd|ldl|ldr|sdl|sdr|lld|scd|lwu|ldpc|lwupc)$/ ||
            op ~ /^t(eq|ne|ge|geu|lt|ltu)i?$/)
            print fn " " $0
    }')
if [ -n "$bad" ]; then
    printf '%s\n' "$bad" | head -20 >&2
    echo "check-isa: $file uses $(printf '%s\n' "$bad" | wc -l) instruction(s) the console cannot run (double-precision FPU, 64-bit integer, trap)" >&2
    exit 1
fi
