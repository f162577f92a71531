#!/bin/sh
# Prepares libart's source for a build: Debian's source package, pristine,
# then our own patch series (libart/patches/series, applied in order).
# The pristine download is cached in DIR/sources; the patched tree is made
# anew whenever the series or a patch changes.
#
# Usage: tools/libart-source.sh DIR
# Prints the patched tree's path (DIR/libart-patched) on stdout.
set -eu

version=2.3.21-4
top=$(cd "$(dirname "$0")/.." && pwd)
patches=$top/libart/patches
dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

pristine=$("$top/tools/fetch-source.sh" libart-lgpl "$version" "$dir/sources")
tree=$dir/libart-patched

# The patched tree is up to date when it was made from this very series.
want=$( { echo "$version"; [ -f "$patches/series" ] && cat "$patches/series" "$patches"/*.patch; } \
    | sha256sum | cut -d' ' -f1)
if [ -f "$tree/.series-sha256" ] && [ "$(cat "$tree/.series-sha256")" = "$want" ]; then
    echo "$tree"
    exit 0
fi

rm -rf "$tree"
cp -a "$pristine" "$tree"
rm -f "$tree"/.fetched-*
# The tarball's art_config.h was made on some 32-bit machine: each build
# makes its own for its target, and a copy here would be found first.
rm -f "$tree/art_config.h"
if [ -f "$patches/series" ]; then
    grep -v '^[[:space:]]*\(#\|$\)' "$patches/series" | while read -r p; do
        patch -s -p1 -d "$tree" < "$patches/$p" || {
            echo "libart-source: $p does not apply" >&2
            exit 1
        }
    done
fi
echo "$want" > "$tree/.series-sha256"
echo "$tree"
