#!/bin/sh
# The console module's speed in the console emulator: vertical blanks per
# frame (from the emulator's --stats), with our libart patch series and
# with Debian's libart as it comes. Each is run for FIRST and for FRAMES
# frames: the difference gives the steady frames FIRST+1 to FRAMES, apart
# from the start and whatever libart sets up in its first frames. The
# emulator counts cycles per instruction, so the figures do not depend on
# the host.
# Usage: bench/console.sh BUILD-DIR [FRAMES [FIRST]]
set -eu

dir=$1
frames=${2:-60}
first=${3:-20}
[ "$first" -lt "$frames" ] || { echo "bench/console.sh: FIRST ($first) must be below FRAMES ($frames)" >&2; exit 2; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# stats VARIANT ELF N: prints "vblanks emulated-us" after N frames.
stats() {
    line=$(PSP_EMU_HOME=$home "$dir/psp-emu/run" "$2" --timeout=600 --exit-after="$3" \
        --shot="$home/$1-$3.png" --stats | grep '^STATS:') || {
        echo "bench/console.sh: the $1 module did not run to its end in the emulator" >&2
        exit 1
    }
    # STATS: sceDisplayWaitVblankStart calls C, vblanks V, emulated time T us, CPU H Hz
    echo "$line" | awk '{ print $6 + 0, $9 + 0 }'
}

echo "The console module in the emulator (its cycle model), vblanks per frame:"
printf '  %-10s %16s %16s %22s\n' libart "frames 1-$frames" "frames $((first + 1))-$frames" \
    "emulated ms per frame"
for variant in patched pristine; do
    case $variant in
        patched) elf=$dir/gradientdemo.elf ;;
        pristine) elf=$dir/pristine/gradientdemo.elf ;;
    esac
    a=$(stats $variant "$elf" "$first")
    b=$(stats $variant "$elf" "$frames")
    echo "$a $b" | awk -v v=$variant -v n1="$first" -v n2="$frames" '{
        printf "  %-10s %16.2f %16.2f %22.1f\n", v, $3 / n2, ($3 - $1) / (n2 - n1), ($4 - $2) / (n2 - n1) / 1000
    }'
done
if cmp -s "$home/patched-$frames.png" "$home/pristine-$frames.png"; then
    echo "  the two pictures after $frames frames are the same"
else
    echo "  the two pictures after $frames frames differ" >&2
    exit 1
fi
