#!/bin/sh
# The differential test of libart with fresh seeds, for as long as asked:
# random paths and renders through the fuzz program built against our
# patched libart and against Debian's, compared line for line, in JOBS
# processes at once. Prints every path that differs as "seed S path N"
# (rerun one with PROGRAM S -N to see its rows and render), then how many
# renders of each class ran, and fails when any differed.
#
# Usage: tools/fuzz-libart.sh BUILD-DIR SECONDS [LANE [RENDERS [JOBS]]]
#   LANE     native   the program's libart (BUILD-DIR is the native build)
#            integer  the scan converter's integers forced, as the console has them
#            mips     the integers, in the 32-bit MIPS build (BUILD-DIR), against
#                     Debian's libart for MIPS, both under qemu
#   RENDERS  stop once this many paths (each with its renders) have run
#            (0: none); SECONDS stops first when it comes first (0: no limit)
set -eu

dir=$1/tests/libart
seconds=$2
lane=${3:-native}
renders=${4:-0}
jobs=${5:-4}
for n in "$seconds" "$renders" "$jobs"; do
    case $n in
        ''|*[!0-9]*) echo "fuzz-libart: SECONDS, RENDERS and JOBS must be whole numbers, not '$n'" >&2; exit 2 ;;
    esac
done
[ "$seconds" -gt 0 ] || [ "$renders" -gt 0 ] || { echo "fuzz-libart: give SECONDS or RENDERS" >&2; exit 2; }
[ "$jobs" -gt 0 ] || jobs=1
run=
case $lane in
    native) patched=$dir/art_fuzz ;;
    integer) patched=$dir/art_fuzz_integer ;;
    mips)
        patched=$dir/art_fuzz_integer
        run="qemu-mipsel -L /"
        # a render's CPU time before it counts as looping, under the emulator
        export GD_FUZZ_RENDER_SECONDS=60 ;;
    *) echo "fuzz-libart: LANE is native, integer or mips, not '$lane'" >&2; exit 2 ;;
esac
debian=$dir/art_fuzz_debian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

per_seed=200
start=$(date +%s)
# One worker: seeds until the time or its share of the renders is up; its
# classes' counts in $work/classes.N, its differing seeds in $work/differ.N.
worker() {
    w=$1 done_paths=0 share=$(( (renders + jobs - 1) / jobs ))
    : > "$work/classes.$w"
    : > "$work/differ.$w"
    while :; do
        [ "$seconds" -eq 0 ] || [ "$(date +%s)" -lt $((start + seconds)) ] || [ $done_paths -eq 0 ] || break
        [ "$renders" -eq 0 ] || [ $done_paths -lt "$share" ] || break
        seed=$(od -An -N6 -tu8 /dev/urandom | tr -d ' ')
        $run "$patched" "$seed" $per_seed > "$work/patched.$w" 2>/dev/null || true
        $run "$debian" "$seed" $per_seed > "$work/debian.$w" 2>/dev/null || true
        if ! cmp -s "$work/patched.$w" "$work/debian.$w"; then
            diff "$work/patched.$w" "$work/debian.$w" | sed -n 's/^[<>] \([0-9]*\) .*/\1/p' | sort -un |
                while read -r n; do
                    echo "seed $seed path $n differs ($run $patched $seed -$n)"
                done | tee -a "$work/differ.$w"
            [ -s "$work/differ.$w" ] || echo "seed $seed: an output is cut short" | tee -a "$work/differ.$w"
        fi
        awk '{ print $3 " " $4 }' "$work/debian.$w" >> "$work/classes.$w"
        done_paths=$((done_paths + per_seed))
    done
}
w=0
while [ $w -lt "$jobs" ]; do
    worker $w &
    w=$((w + 1))
done
wait
elapsed=$(($(date +%s) - start))
paths=$(cat "$work"/classes.* | wc -l)
differ=$(cat "$work"/differ.* | wc -l)
echo "fuzz-libart ($lane): paths per class (the path's, then the gradient's):"
cat "$work"/classes.* | sort | uniq -c | awk '{ printf "  %-18s %-8s %9d\n", $2, $3, $1 }'
cat "$work"/classes.* | awk '{ n[$2]++ } END { for (k in n) printf "  all paths          %-8s %9d\n", k, n[k] }' | sort
echo "fuzz-libart ($lane): $paths paths in $elapsed s, $differ differing"
[ "$differ" -eq 0 ]
