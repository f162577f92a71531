#!/bin/sh
# The console's cost model, for make bench-console: runs the harness
# (the module's own code, bench/costmodel/harness.c) for FRAMES + 1 frames
# under qemu-mipsel with the model's plugin, then checks it against the
# emulator's run of the module and prints, over frames FIRST+1 to FRAMES,
# the mean and worst frame's counts and the console's cycles and vblanks
# they would take, from the penalties' table (bench/costmodel/penalties.tsv).
# It fails when the harness's picture after FRAMES + 1 frames is not the
# emulator's (SHOT.png, from --exit-after=FRAMES+1), or when a steady
# frame's instructions differ from the emulator's work in cycles (WORK:
# lines "FRAME CYCLES", from bench/console.sh) by more than 1 %.
# Usage: bench/costmodel/run.sh FRAMES FIRST WORK SHOT.png DIR
# DIR holds the built harness.elf, model.so and same-picture
# (bench/costmodel/costmodel.mk); the run leaves there frames.tsv (each
# frame's counts), profile.tsv (each instruction's runs over the steady
# frames) and framebuffer.raw.
set -eu

[ $# -eq 5 ] || { echo "usage: bench/costmodel/run.sh FRAMES FIRST WORK SHOT.png DIR" >&2; exit 2; }
frames=$1
first=$2
work=$3
shot=$4
dir=$5
here=$(cd "$(dirname "$0")" && pwd)

qemu-mipsel -plugin "$dir/model.so,out=$dir/frames.tsv,profile=$dir/profile.tsv,profile_from=$((first + 1))" \
    "$dir/harness.elf" $((frames + 1)) > "$dir/framebuffer.raw" || {
    echo "bench/costmodel/run.sh: the harness did not run to its end under qemu-mipsel" >&2
    exit 1
}
if ! why=$("$dir/same-picture" "$dir/framebuffer.raw" "$shot"); then
    echo "bench/costmodel/run.sh: the harness's picture after $((frames + 1)) frames is not the emulator's: $why" >&2
    exit 1
fi

awk -F '\t' -v first="$first" -v frames="$frames" -v work="$work" -v penalties="$here/penalties.tsv" '
    function fmt(v) { return v >= 1e6 ? sprintf("%.2f M", v / 1e6) : v >= 1e3 ? sprintf("%.1f k", v / 1e3) : sprintf("%.0f", v) }
    function vblanks(cycles, interval,   v) { v = int(cycles / interval); if (v * interval < cycles) v++; return v < 1 ? 1 : v }
    BEGIN {
        while ((getline line < penalties) > 0) {
            if (line ~ /^#/ || line == "") continue
            split(line, p, "\t")
            events[++n_events] = p[1]; kind[p[1]] = p[2]; low[p[1]] = p[3]; high[p[1]] = p[4]
        }
        while ((getline line < work) > 0) { split(line, w, " "); emu[w[1]] = w[2] }
    }
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $1 > first && $1 <= frames {
        f = $1; steady++
        for (i = 2; i <= NF; i++) { sum[i] += $i; if ($i > worst[i]) worst[i] = $i }
        if (!(f in emu)) { printf "bench/costmodel/run.sh: no work of the emulator for frame %d\n", f > "/dev/stderr"; bad = 1; exit 1 }
        d = ($col["insns"] - emu[f]) / emu[f] * 100
        if (steady == 1 || d < dmin) dmin = d
        if (steady == 1 || d > dmax) dmax = d
        if (d > 1 || d < -1) { far++; if (!far_f) far_f = f }
        emu_sum += emu[f]; if (emu[f] > emu_worst) emu_worst = emu[f]
        # The frame at both clocks, each penalty low, middle and high.
        for (c = 1; c <= 2; c++)
            for (k = 0; k <= 2; k++) {
                est = $col["insns"]
                for (e = 1; e <= n_events; e++) {
                    x = events[e]
                    pen = k == 0 ? low[x] : k == 2 ? high[x] : (low[x] + high[x]) / 2
                    if (c == 2 && kind[x] == "memory") pen = k == 0 ? low[x] : k == 2 ? high[x] * 1.5 : (low[x] + high[x] * 1.5) / 2
                    est += $col[x] * pen
                }
                est_sum[c, k] += est
                if (est > est_worst[c, k]) est_worst[c, k] = est
            }
    }
    END {
        if (bad) exit 1
        if (steady != frames - first) { printf "bench/costmodel/run.sh: %d steady frames counted, not %d\n", steady, frames - first > "/dev/stderr"; exit 1 }
        printf "The cost model: the module'"'"'s code under qemu-mipsel, 16 KB 2-way 64-byte caches; frames %d-%d:\n", first + 1, frames
        printf "  %-44s %10s %10s\n", "per frame", "mean", "worst"
        split("insns alu mult hilo div load store branch jump other annulled imiss dmiss writeback uload ustore", order, " ")
        split("instructions issued|  ALU|  multiply|  mfhi, mflo, mthi, mtlo|  divide|  load|  store|  branch|  jump|  other (FPU, syscall, sync)|  delay slots annulled (issued, not run)|instruction-cache misses|data-cache misses|data-cache write-backs|loads through the uncached view|stores through the uncached view", label, "|")
        for (i = 1; i <= 16; i++)
            printf "  %-44s %10s %10s\n", label[i], fmt(sum[col[order[i]]] / steady), fmt(worst[col[order[i]]])
        printf "  %-44s %10s %10s\n", "the emulator'"'"'s work, cycles", fmt(emu_sum / steady), fmt(emu_worst)
        printf "  instructions against the emulator'"'"'s work, frame by frame: %+.2f %% to %+.2f %%\n", dmin, dmax
        printf "Estimated console cycles per frame (penalties low / middle / high, %s):\n", "bench/costmodel/penalties.tsv"
        split("222 333", mhz, " ")
        for (c = 1; c <= 2; c++) {
            interval = mhz[c] * 1e6 * 1001 / 60000
            for (k = 0; k <= 2; k++) {
                m[k] = est_sum[c, k] / steady; w[k] = est_worst[c, k]
            }
            printf "  %d MHz (%.2f M a vblank): mean %s / %s / %s = %d / %d / %d vblanks; worst %s / %s / %s = %d / %d / %d\n",
                mhz[c], interval / 1e6, fmt(m[0]), fmt(m[1]), fmt(m[2]),
                vblanks(m[0], interval), vblanks(m[1], interval), vblanks(m[2], interval),
                fmt(w[0]), fmt(w[1]), fmt(w[2]), vblanks(w[0], interval), vblanks(w[1], interval), vblanks(w[2], interval)
        }
        if (far) {
            printf "bench/costmodel/run.sh: %d steady frames (the first: %d) differ from the emulator'"'"'s work by more than 1 %%\n", far, far_f > "/dev/stderr"
            exit 1
        }
        printf "  the picture after %d frames is the emulator'"'"'s\n", frames + 1
    }' "$dir/frames.tsv"
