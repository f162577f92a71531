#!/bin/sh
# Writes the module's import tables as assembler, from the list of imported
# functions (sdk/imports.list), on stdout.
#
# Per library: a 20-byte entry in .lib.stub (name, version, attributes, entry
# length in words, variable count, function count, function-ID table, stub
# table), the table of function IDs, and one 8-byte stub per function
# (jr $ra; nop) in .sceStub.text, which the loader rewrites into a system
# call. A function's ID is the first four bytes of the SHA-1 of its name,
# read as a little-endian word.
#
# System calls take arguments 5 to 8 in $t0-$t3, where the o32 calling
# convention leaves them on the stack: a function with more than four
# arguments is called through an adapter that loads them first.
#
# A line with a fourth field, a choice of the build, is written only when
# that choice is given after the list.
# Usage: sdk/tools/gen-imports.sh LIST [CHOICE...]
set -eu

list=$1
shift
choices=" $* "
grep -v '^[[:space:]]*\(#\|$\)' "$list" | while read -r lib fn args choice; do
    [ -n "$args" ] || { echo "gen-imports: '$lib $fn' lacks its argument count" >&2; exit 1; }
    [ -z "$choice" ] || case $choices in *" $choice "*) ;; *) continue ;; esac
    h=$(printf %s "$fn" | sha1sum | cut -c1-8)
    echo "$lib $fn $args 0x$(echo "$h" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/')"
done | awk '
function flush() {
    if (lib == "") return
    print "    .section .rodata.sceStubNames, \"a\", @progbits"
    print ".Lname_" lib ":"
    print "    .asciz \"" lib "\""
    print "    .section .rodata.sceNid, \"a\", @progbits"
    print "    .balign 4"
    print ".Lnids_" lib ":"
    for (i = 0; i < n; i++) print "    .4byte " nid[i] "  # " fns[i]
    print "    .section .sceStub.text, \"ax\", @progbits"
    print "    .balign 4"
    print ".Lstubs_" lib ":"
    for (i = 0; i < n; i++) {
        stub = args[i] > 4 ? "__sce_stub_" fns[i] : fns[i]
        print "    .globl " stub
        print "    .type " stub ", @function"
        print "    .size " stub ", 8"
        print stub ":"
        print "    jr $ra"
        print "    nop"
        if (args[i] > 4) {
            print "    .text"
            print "    .balign 4"
            print "    .globl " fns[i]
            print "    .type " fns[i] ", @function"
            print fns[i] ":"
            for (a = 5; a <= args[i]; a++)
                print "    lw $t" (a - 5) ", " 4 * (a - 1) "($sp)"
            print "    j " stub
            print "    nop"
            print "    .size " fns[i] ", .-" fns[i]
            print "    .section .sceStub.text, \"ax\", @progbits"
        }
    }
    print "    .section .lib.stub, \"a\", @progbits"
    print "    .balign 4"
    print "    .4byte .Lname_" lib
    print "    .2byte 0x0011  # version"
    print "    .2byte 0x4001  # attributes"
    print "    .byte 5, 0     # entry length in words, variables"
    print "    .2byte " n "     # functions"
    print "    .4byte .Lnids_" lib
    print "    .4byte .Lstubs_" lib
    seen[lib] = 1
}
BEGIN {
    print "# Made by sdk/tools/gen-imports.sh from the list of imported functions."
    print "    .set noreorder"
    print "    .set noat"
}
$1 != lib {
    flush()
    if ($1 in seen) { print "gen-imports: " $1 "'"'"'s functions must stand together" > "/dev/stderr"; exit 1 }
    lib = $1; n = 0
}
{
    if ($3 > 8) { print "gen-imports: " $2 " takes more than eight arguments" > "/dev/stderr"; exit 1 }
    fns[n] = $2; args[n] = $3; nid[n] = $4; n++
}
END { flush() }
'
