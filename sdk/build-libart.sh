#!/bin/sh
# Cross-builds libart_lgpl_2.a for the console from a libart source tree, with
# libart's own configure, and installs it with its headers into PREFIX.
# Nothing is done when PREFIX already holds a build of this very tree, from
# a tree that tools/source-tree.sh sealed.
# Usage: sdk/build-libart.sh TREE BUILD PREFIX NEWLIB-PREFIX JOBS
set -eu

tree=$(cd "$1" && pwd)
mkdir -p "$2" "$3"
build=$(cd "$2" && pwd)
prefix=$(cd "$3" && pwd)
newlib=$(cd "$4" && pwd)
jobs=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/target-flags.sh"

# The library's key: the key its tree was sealed with (its sources'
# checksums and patch series, checked by whoever prepared the tree), the
# C library it was built against, this script and the flags.
tree_key=$("$here/../tools/source-tree.sh" key "$tree")
[ -n "$tree_key" ] || { echo "build-libart: $tree is not a sealed source tree" >&2; exit 1; }
key=$( { echo "$tree_key"; cat "$newlib/.newlib-built" "$0" "$here/target-flags.sh"; } | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$key" ]; then
    exit 0
fi

echo "  building libart ($(basename "$tree"))"
rm -rf "$build" "$prefix"
mkdir -p "$build" "$prefix"
cd "$build"
{
    "$tree/configure" --build="$(sh "$tree/config.guess")" --host=mipsel-unknown-elf \
        --disable-shared --enable-static --prefix="$prefix" \
        CC=mipsel-linux-gnu-gcc CFLAGS="-O2 $TARGET_FLAGS $TARGET_SECTIONS" \
        CPPFLAGS="$TARGET_NOSTDINC -isystem $newlib/include" LDFLAGS=-nostdlib
    # The configuration header comes from a generator run on the build host,
    # filled in from configure's size checks. An out-of-tree build would take
    # the copy in the tarball as up to date, so it is made here.
    sh ./gen_art_config.sh > art_config.h
    make -j"$jobs" libart_lgpl_2.la
    make install-libLTLIBRARIES install-libart_lgplincHEADERS
} > build.log 2>&1 || {
    tail -40 build.log >&2
    echo "build-libart: failed, the whole log is $build/build.log" >&2
    exit 1
}
echo "$key" > "$prefix/.built"
