#!/bin/sh
# Writes the console link's order of hot functions (sdk/hot-text.ld) from
# the cost model: runs the harness (built by make bench-console, and linked
# with the current order) under qemu-mipsel with the model's plugin, which
# traces every block of the module's code over frames 21 to 40, and has
# bench/costmodel/layout.cpp order the functions that ran so that the
# trace misses least in the model's instruction cache. Every function that
# ran is placed, so that the code of the rows, of the vertices and of the
# frame share the cache's sets as little as the order can make them.
# Usage (from the top of the tree): bench/costmodel/hot-order.sh [JOBS] > sdk/hot-text.ld
# JOBS (4 by default) threads try the places of a function at once; it
# takes a few minutes. When it says that functions were added, make
# bench-console again and run it once more.
set -eu
jobs=${1:-4}
dir=build-console/costmodel
map=build-console/gradientdemo.elf.map
for f in "$dir/harness.elf" "$dir/model.so" "$dir/layout" "$map"; do
    [ -f "$f" ] || { echo "hot-order.sh: no $f: make bench-console first" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

qemu-mipsel -plugin "$dir/model.so,out=$tmp/frames.tsv,profile_from=21,trace=$tmp/trace,trace_to=40" \
    "$dir/harness.elf" 41 > /dev/null
# Each function with the input section it fills alone (by the link map),
# or -; aliases take the section that bears one of their names.
mipsel-linux-gnu-nm -S --defined-only "$dir/harness.elf" | awk -v map="$map" '
    function hex(s,   v, i) { v = 0; s = tolower(s); sub(/^0x/, "", s); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    BEGIN {
        while ((getline line < map) > 0) {
            n = split(line, f, " ")
            if (line ~ /^ \.text/ && n == 1) { pending = f[1]; continue }
            if (pending != "" && n >= 2 && f[1] ~ /^0x/) section[hex(f[1])] = pending
            else if (line ~ /^ \.text/ && n >= 3 && f[2] ~ /^0x/) section[hex(f[2])] = f[1]
            pending = ""
        }
    }
    NF == 4 && ($3 == "t" || $3 == "T" || $3 == "W") {
        a = hex($1); k = ++n_fn; addr[k] = a; size[k] = hex($2); name[k] = $4
        s = section[a]
        if (s == ".text." $4 || s == ".text.unlikely." $4) own[a] = s
    }
    END {
        for (k = 1; k <= n_fn; k++)
            printf "%x %d %s %s\n", addr[k], size[k], name[k], (addr[k] in own) ? own[addr[k]] : "-"
    }' > "$tmp/functions"
# The hot section as it is linked now, its input sections in their order
# (layout passes over those that hold no function alone).
awk '/^\.text\.hot / { hot = 1; next } hot && /^[^ ]/ { exit } hot && /^ \.text/ { print $1 }' "$map" > "$tmp/order"
"$dir/layout" "$tmp/trace" "$tmp/functions" "$tmp/order" "$jobs" > "$tmp/new"

echo "/* The console link's hot functions: every function of the module that"
echo "   runs in the program's steady frames, in the order in which the cost"
echo "   model's instruction cache misses least over frames 21 to 40 (the code"
echo "   of every row, of the vertices and of the frame sharing the cache's sets"
echo "   as little as an order can make them). Made by"
echo "   bench/costmodel/hot-order.sh; a section the link does not have is"
echo "   passed over. */"
echo "SECTIONS"
echo "{"
echo "  .text.hot :"
echo "  {"
sed 's/.*/    *(&)/' "$tmp/new"
echo "  }"
echo "}"
echo "INSERT BEFORE .text;"
