#!/bin/sh
# The console module's speed in the console emulator, frame by frame, from
# one logged run (-l) of each module: the main thread's returns from
# sceDisplayWaitVblankStart mark the frames' ends, and its running time
# between a return and its next call is the frame's work. Frame N ends at
# the N-th return; frame 1 starts with the module. For each module it shows
# the first frame, the mean over frames 1 to 60, and over the steady frames
# FIRST+1 to FRAMES how many took 1, 2, 3 or more vblanks, their mean and
# the worst one's work in cycles. The emulator counts cycles per
# instruction, so the figures do not depend on the host.
# Usage: bench/console.sh FRAMES FIRST NAME=MODULE.elf...
# The first module's picture after FRAMES frames must be every other's. The
# emulator is build-console/psp-emu/run, or PSP_EMU. With BENCH_CONSOLE_KEEP
# set to a folder, each module's picture and every frame's work in cycles
# (lines "FRAME CYCLES") stay there as N.png and N.work, N its place in the
# list from 1 (for the cost model, bench/costmodel/run.sh).
set -eu

[ $# -ge 3 ] || { echo "usage: bench/console.sh FRAMES FIRST NAME=MODULE.elf..." >&2; exit 2; }
frames=$1
first=$2
shift 2
[ "$first" -lt "$frames" ] || { echo "bench/console.sh: FIRST ($first) must be below FRAMES ($frames)" >&2; exit 2; }
[ "$frames" -ge 60 ] || { echo "bench/console.sh: FRAMES ($frames) must be at least 60" >&2; exit 2; }
emu=$(dirname "$0")/../build-console/psp-emu/run
[ -n "${PSP_EMU:-}" ] && emu=$PSP_EMU
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

echo "The console module in the emulator (its cycle model), per frame; steady frames $((first + 1))-$frames:"
printf '  %-10s %7s %15s %11s %20s %6s %20s\n' "" "" "frame 1" "frames 1-60" "steady frames taking" "" "the worst steady"
printf '  %-10s %7s %15s %11s %20s %6s %20s\n' module clock "vblanks (ms)" "mean" "1 / 2 / 3+ vblanks" mean "frame's work (frame)"
reference=
i=0
for arg in "$@"; do
    i=$((i + 1))
    name=${arg%%=*}
    elf=${arg#*=}
    run=$home/$i
    # The run ends at the call after frame FRAMES's end, with its picture.
    PSP_EMU_HOME=$home "$emu" "$elf" -l --timeout=1800 --exit-after=$((frames + 1)) \
        --shot="$run.png" --stats >"$run.out" 2>"$run.log" || {
        echo "bench/console.sh: the $name module did not run to its end in the emulator" >&2
        exit 1
    }
    hz=$(awk '/^STATS:/ { print $NF == "Hz" ? $(NF - 1) : "" }' "$run.out")
    [ -n "$hz" ] || { echo "bench/console.sh: no STATS line from the $name module" >&2; exit 1; }
    # Each "Context switch: A -> B (...) +Tus" line gives the time A ran.
    awk -v name="$name" -v hz="$hz" -v frames="$frames" -v first="$first" \
        -v keep="${BENCH_CONSOLE_KEEP:+$BENCH_CONSOLE_KEEP/$i.work}" '
        /Context switch: / {
            d = $NF; sub(/^\+/, "", d); sub(/us$/, "", d); t += d
            if ($4 == "user_main" && $5 == "->") busy += d
            if ($5 == "->" && $6 == "user_main" && !started) { started = 1; start = t; busy = 0 }
            if ($4 == "user_main" && /vblank start waited\)/) { work[n + 1] = busy }
            if ($6 == "user_main" && /entered vblank\)/) { ret[++n] = t; busy = 0 }
        }
        END {
            vblank = 1001000 / 60
            if (n < frames) { printf "bench/console.sh: %s: %d frames ended, not %d\n", name, n, frames > "/dev/stderr"; exit 1 }
            ret[0] = start
            if (keep != "")
                for (f = 1; f <= n; f++) if (f in work) printf "%d %.0f\n", f, work[f] * hz / 1e6 > keep
            for (f = first + 1; f <= frames; f++) {
                v = int((ret[f] - ret[f - 1]) / vblank + 0.5)
                count[v >= 3 ? 3 : v]++
                if (work[f] > worst) { worst = work[f]; worst_f = f }
            }
            f1 = (ret[1] - start) / vblank
            printf "  %-10s %3d MHz %8.1f (%.0f) %11.2f %6d / %4d / %4d %6.2f %11.2f M (%d)\n",
                name, hz / 1e6, f1, (ret[1] - start) / 1000, (ret[60] - start) / vblank / 60,
                count[1] + 0, count[2] + 0, count[3] + 0,
                (ret[frames] - ret[first]) / vblank / (frames - first), worst * hz / 1e12, worst_f
        }' "$run.log"
    [ -z "${BENCH_CONSOLE_KEEP:-}" ] || cp "$run.png" "$BENCH_CONSOLE_KEEP/$i.png"
    if [ -z "$reference" ]; then
        reference=$name
    elif ! cmp -s "$home/1.png" "$run.png"; then
        echo "  the pictures of $reference and $name (module $i) after $frames frames differ" >&2
        exit 1
    fi
done
echo "  frame 1 in vblank intervals (16.68 ms); work: the main thread's time from a return to its next wait"
echo "  all pictures after $frames frames are the same"
