#!/bin/sh
# Prepares the interface header of qemu's TCG plugins, for the console's
# cost model (bench/costmodel/): include/qemu/qemu-plugin.h out of Debian's
# qemu source package, the version of the machine's qemu-user, with
# Debian's patches applied. The package is fetched and checked against its
# pinned SHA-256 sums by tools/fetch-source.sh and cached in DIR; only the
# header and qemu's licence files are kept, in a small tree sealed with the
# .dsc's sum and checked on every run (tools/source-tree.sh). The whole
# unpacked tree is removed: when the small tree differs, it is made again
# from the cached, checked package, fetching nothing.
#
# Usage: tools/qemu-plugin-source.sh DIR
# Prints the small tree's path (DIR/qemu-plugin-api); the header is
# TREE/include/qemu/qemu-plugin.h.
set -eu

# Debian 12's qemu (qemu-user 1:7.2+dfsg-7+deb12u18 and its binNMUs); the
# .dsc's sum as Debian's signed source index gives it.
version=1:7.2+dfsg-7+deb12u18
dsc_sum=6b6bd27b947ec89e40a1d6b26d9c9f3c698ca691da13163e0483f6061bbb20b3
top=$(cd "$(dirname "$0")/.." && pwd)
seal=$top/tools/source-tree.sh
mkdir -p "$1"
dir=$(cd "$1" && pwd)
tree=$dir/qemu-plugin-api

if why=$("$seal" check "$tree" "$dsc_sum"); then
    echo "$tree"
    exit 0
fi
[ "$why" = "it is missing" ] || echo "qemu-plugin-source: qemu-plugin-api: $why; making it again" >&2

full=$("$top/tools/fetch-source.sh" qemu "$version" "$dsc_sum" "$dir")
rm -rf "$tree.new"
mkdir -p "$tree.new/include/qemu"
cp "$full/include/qemu/qemu-plugin.h" "$tree.new/include/qemu/"
cp "$full/COPYING" "$full/LICENSE" "$tree.new/"
rm -rf "$full"
"$seal" seal "$tree.new" "$dsc_sum"
rm -rf "$tree"
mv "$tree.new" "$tree"
echo "$tree"
