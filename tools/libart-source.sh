#!/bin/sh
# Prepares libart's source for a build: Debian's source package, pristine,
# then our own patch series (libart/patches/series, applied in order).
# The pristine download is cached in CACHE (by default DIR/sources), which
# any number of build folders may share. The patched tree is sealed with
# the key of the source package's pinned .dsc and the series' contents, and
# checked against it on every run: it is made anew when the series or a
# patch changes, or when any of its files differs. A tree made anew has
# every file touched, so that a build that compiles it in place (the
# desktop's) compiles it all again.
#
# Without the network, LIBART_SOURCE=FILE in the environment names the
# source package: its .dsc, or either of its tarballs, with the other two
# files beside it. They are checked by their SHA-256 sums (the .dsc's pinned
# here, the tarballs' in the .dsc) and copied into CACHE.
#
# Usage: tools/libart-source.sh [--pristine] [--downloads CACHE] DIR
#   the patched tree, or with --pristine Debian's tree, unpatched
# Prints the tree's path (DIR/libart-patched, or CACHE/libart-lgpl-*) on
# stdout.
set -eu

version=2.3.21-4
dsc_sum=53d2bce03ae37699d153a370ce13161e7c6c072e568d4790a5de198150c9c131
files="libart-lgpl_$version.dsc libart-lgpl_${version%-*}.orig.tar.gz libart-lgpl_$version.debian.tar.xz"
top=$(cd "$(dirname "$0")/.." && pwd)
patches=$top/libart/patches
pristine_only=no
cache=
while [ $# -gt 1 ]; do
    case $1 in
        --pristine) pristine_only=yes ;;
        --downloads) cache=$2; shift ;;
        *) break ;;
    esac
    shift
done
dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
cache=${cache:-$dir/sources}

from=
if [ -n "${LIBART_SOURCE:-}" ]; then
    case " $files " in
        *" $(basename "$LIBART_SOURCE") "*) ;;
        *) echo "libart-source: LIBART_SOURCE names one of $files, not \"$LIBART_SOURCE\"" >&2; exit 1 ;;
    esac
    [ -f "$LIBART_SOURCE" ] || { echo "libart-source: LIBART_SOURCE: no file \"$LIBART_SOURCE\"" >&2; exit 1; }
    from=$(dirname "$LIBART_SOURCE")
fi
pristine=$("$top/tools/fetch-source.sh" libart-lgpl "$version" "$dsc_sum" "$cache" ${from:+"$from"}) || {
    [ -n "$from" ] ||
        echo "libart-source: Debian's source of libart could not be fetched; without the network, give it as" \
            "LIBART_SOURCE=FILE, its libart-lgpl_$version.dsc with its two tarballs beside it" >&2
    exit 1
}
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
