#!/bin/sh
# Writes the console link's order of hot functions (sdk/hot-text.ld) from
# the cost model's profile: every function one of whose instructions runs
# at least 10 times a frame, the most often run first, in an output
# section of their own ahead of the rest of the code, so that the code
# that runs every row and pixel lies together and its lines do not evict
# each other in the instruction cache. The parts GCC split off as cold
# (NAME.cold, in .text.unlikely) stay where they are.
# Usage: bench/costmodel/hot-order.sh HARNESS.elf PROFILE.tsv FRAMES > sdk/hot-text.ld
# PROFILE.tsv is the plugin's profile of FRAMES frames (bench/costmodel/run.sh
# leaves it in build-console/costmodel/, over frames 21 to 300: 280 frames).
set -eu
[ $# -eq 3 ] || { echo "usage: bench/costmodel/hot-order.sh HARNESS.elf PROFILE.tsv FRAMES" >&2; exit 2; }
mipsel-linux-gnu-nm -S "$1" | awk -v profile="$2" -v frames="$3" '
    function hex(s,   v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    # A function with aliases (soft-fp'"'"'s __gtdf2 is __gedf2) is one entry of
    # all their names: its section bears one of them.
    NF == 4 && ($3 == "t" || $3 == "T") && $4 !~ /\.cold$/ {
        if ($1 in at) { name[at[$1]] = name[at[$1]] " " $4; next }
        at[$1] = ++n; start[n] = hex($1); size[n] = hex($2); name[n] = $4
    }
    END {
        while ((getline line < profile) > 0) {
            split(line, f, "\t")
            if (f[3] != "") continue
            a = hex(f[1]); r = f[2] / frames
            for (i = 1; i <= n; i++)
                if (a >= start[i] && a < start[i] + size[i]) { if (r > peak[i]) peak[i] = r; break }
        }
        for (i = 1; i <= n; i++) if (peak[i] >= 10) order[++m] = i
        # The most often run first (a sort by insertion: a few dozen functions).
        for (i = 2; i <= m; i++)
            for (j = i; j > 1 && peak[order[j]] > peak[order[j - 1]]; j--) { t = order[j]; order[j] = order[j - 1]; order[j - 1] = t }
        print "/* The console link'"'"'s hot functions, in the order of how often their"
        print "   most run instruction runs in a frame of the program, most first: the"
        print "   code of every row and pixel together, ahead of the rest. Made by"
        print "   bench/costmodel/hot-order.sh from the cost model'"'"'s profile; a function"
        print "   the link does not have is passed over. */"
        print "SECTIONS"
        print "{"
        print "  .text.hot :"
        print "  {"
        for (i = 1; i <= m; i++) {
            k = split(name[order[i]], names, " ")
            sections = ""
            for (j = 1; j <= k; j++) sections = sections " .text." names[j]
            printf "    *(%s)  /* %.0f */\n", substr(sections, 2), peak[order[i]]
        }
        print "  }"
        print "}"
        print "INSERT BEFORE .text;"
    }'
