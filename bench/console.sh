#!/bin/sh
# The console module's speed in the console emulator: vertical blanks per
# frame (from the emulator's --stats), with our libart patch series and
# with Debian's libart as it comes, over the same frames. The emulator
# counts cycles per instruction, so the figures do not depend on the host.
# Usage: bench/console.sh BUILD-DIR [FRAMES]
set -eu

dir=$1
frames=${2:-30}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

echo "The console module in the emulator, $frames frames (the emulator's cycle model):"
printf '  %-10s %14s %18s %8s\n' libart vblanks/frame "emulated ms/frame" "host s"
for variant in patched pristine; do
    case $variant in
        patched) elf=$dir/gradientdemo.elf ;;
        pristine) elf=$dir/pristine/gradientdemo.elf ;;
    esac
    start=$(date +%s.%N)
    stats=$(PSP_EMU_HOME=$home "$dir/psp-emu/run" "$elf" --timeout=600 --exit-after="$frames" \
        --shot="$home/$variant.png" --stats | grep '^STATS:') || {
        echo "bench/console.sh: the $variant module did not run to its end in the emulator" >&2
        exit 1
    }
    end=$(date +%s.%N)
    echo "$stats" | awk -v v="$variant" -v host="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" '{
        # STATS: sceDisplayWaitVblankStart calls C, vblanks V, emulated time T us, CPU H Hz
        c = $4 + 0; vb = $6 + 0; t = $9 + 0
        printf "  %-10s %14.1f %18.0f %8.1f\n", v, vb / c, t / c / 1000, host
    }'
done
if cmp -s "$home/patched.png" "$home/pristine.png"; then
    echo "  the two pictures after $frames frames are the same"
else
    echo "  the two pictures after $frames frames differ" >&2
    exit 1
fi
