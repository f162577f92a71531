#!/bin/sh
# Prepares libart's source for a build: Debian's source package, pristine,
# then our own patch series (libart/patches/series, applied in order).
# The pristine download is cached in DIR/sources. The patched tree is
# sealed with the key of the source package's pinned .dsc and the series'
# contents, and checked against it on every run: it is made anew when the
# series or a patch changes, or when any of its files differs. A tree made
# anew has every file touched, so that a build that compiles it in place
# (the desktop's) compiles it all again.
#
# Usage: tools/libart-source.sh DIR             the patched tree
#        tools/libart-source.sh --pristine DIR  Debian's tree, unpatched
# Prints the tree's path (DIR/libart-patched, or DIR/sources/libart-lgpl-*)
# on stdout.
set -eu

version=2.3.21-4
dsc_sum=53d2bce03ae37699d153a370ce13161e7c6c072e568d4790a5de198150c9c131
top=$(cd "$(dirname "$0")/.." && pwd)
patches=$top/libart/patches
pristine_only=no
if [ "$1" = --pristine ]; then
    pristine_only=yes
    shift
fi
dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

pristine=$("$top/tools/fetch-source.sh" libart-lgpl "$version" "$dsc_sum" "$dir/sources")
if [ "$pristine_only" = yes ]; then
    echo "$pristine"
    exit 0
fi
tree=$dir/libart-patched

want=$( { echo "$dsc_sum"; [ -f "$patches/series" ] && cat "$patches/series" "$patches"/*.patch; } \
    | sha256sum | cut -d' ' -f1)
if why=$("$top/tools/source-tree.sh" check "$tree" "$want"); then
    echo "$tree"
    exit 0
fi
case $why in
    "it is missing" | "it was made from other sources") ;;
    *) echo "libart-source: libart-patched: $why; making it again" >&2 ;;
esac

rm -rf "$tree.new"
cp -a "$pristine" "$tree.new"
rm -f "$tree.new/.source-key"
# The tarball's art_config.h was made on some 32-bit machine: each build
# makes its own for its target, and a copy here would be found first.
rm -f "$tree.new/art_config.h"
if [ -f "$patches/series" ]; then
    grep -v '^[[:space:]]*\(#\|$\)' "$patches/series" | while read -r p; do
        patch -s -p1 -d "$tree.new" < "$patches/$p" || {
            echo "libart-source: $p does not apply" >&2
            exit 1
        }
    done
fi
find "$tree.new" -type f -exec touch {} +
"$top/tools/source-tree.sh" seal "$tree.new" "$want"
rm -rf "$tree"
mv "$tree.new" "$tree"
echo "$tree"
