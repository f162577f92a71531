#!/bin/sh
# The differential test of libart's scan converter with fresh seeds, for as
# long as asked: random paths through the fuzz program built against our
# patched libart and against Debian's, compared line for line. Prints every
# path that differs as "seed S path N" (rerun one with PROGRAM S -N to see
# its rows) and fails when any did.
# Usage: tools/fuzz-libart.sh BUILD-DIR SECONDS
set -eu

dir=$1/tests/libart
seconds=$2
case $seconds in
    ''|*[!0-9]*) echo "fuzz-libart: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

end=$(($(date +%s) + seconds))
seeds=0 paths=0 differ=0
while [ "$(date +%s)" -lt "$end" ] || [ $seeds -eq 0 ]; do
    seed=$(od -An -N6 -tu8 /dev/urandom | tr -d ' ')
    "$dir/art_fuzz" "$seed" 200 > "$work/patched"
    "$dir/art_fuzz_debian" "$seed" 200 > "$work/debian"
    if ! cmp -s "$work/patched" "$work/debian"; then
        diff "$work/patched" "$work/debian" | sed -n 's/^< \([0-9]*\) .*/\1/p' | while read -r n; do
            echo "seed $seed path $n differs ($dir/art_fuzz $seed -$n)"
        done
        differ=$((differ + 1))
    fi
    seeds=$((seeds + 1))
    paths=$((paths + 200))
done
echo "fuzz-libart: $paths paths of $seeds seeds in ${seconds} s, $differ seeds with a difference"
[ $differ -eq 0 ]
