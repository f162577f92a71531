#!/bin/sh
# Unpacks Debian's libart-2.0-dev:mipsel into DIR/sysroot for the target build.
# The package cannot be installed beside the host's libart-2.0-dev, so the
# target takes its headers (art_config.h differs per architecture) and its
# link library from the package file; the shared library itself is the
# multiarch runtime package that tools/deps.sh installs.
# Usage: tools/target-sysroot.sh DIR
set -eu

dir=$1
libdir=/usr/lib/mipsel-linux-gnu
version=$(dpkg-query -W -f='${Version}' libart-2.0-2:mipsel)
stamp=$dir/sysroot/.libart-2.0-dev_$version
[ -e "$stamp" ] && exit 0

mkdir -p "$dir"
cd "$dir"
rm -rf sysroot libart-2.0-dev_*_mipsel.deb
if ! apt-get download -q "libart-2.0-dev:mipsel=$version"; then
    # The package lists may predate the mipsel architecture or this version.
    if [ "$(id -u)" -eq 0 ]; then apt-get update -q; else sudo apt-get update -q; fi
    apt-get download -q "libart-2.0-dev:mipsel=$version"
fi
dpkg-deb -x libart-2.0-dev_*_mipsel.deb sysroot
# The package's libart_lgpl_2.so names the runtime library beside it: point
# that name at the installed one.
for so in "$libdir"/libart_lgpl_2.so.*; do
    ln -sf "$so" "sysroot$libdir/"
done
touch "sysroot/.libart-2.0-dev_$version"
echo "target libart $version unpacked into $dir/sysroot"
