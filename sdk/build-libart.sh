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
. "$(dirname "$0")/sealed-build.sh"

# Its key: the tree's, with the C library it was built against.
key=$(build_key "$tree" "$newlib/.newlib-built")
if is_built "$prefix/.built" "$key" "$prefix/COPYING"; then
    exit 0
fi

echo "  building libart ($(basename "$tree"))"
rm -rf "$build" "$prefix"
mkdir -p "$build" "$prefix"
cd "$build"
steps() {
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
}
logged "$build/build.log" steps
# Its licence, for the packages that hold it.
cp "$tree/COPYING" "$prefix/COPYING"
echo "$key" > "$prefix/.built"
