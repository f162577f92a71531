#!/bin/sh
# Builds newlib's libc.a and libm.a for the console from its source tree and
# installs them with their headers into SYSROOT/mipsel-none-elf. The library
# brings no system calls of its own: sdk/syscalls.c provides them.
# SOURCE is a tree that tools/source-tree.sh sealed.
# Usage: sdk/build-newlib.sh SOURCE BUILD SYSROOT JOBS
set -eu

src=$(cd "$1" && pwd)
build=$2
mkdir -p "$build" "$3"
build=$(cd "$build" && pwd)
sysroot=$(cd "$3" && pwd)
jobs=$4
. "$(dirname "$0")/sealed-build.sh"

key=$(build_key "$src")
stamp=$sysroot/mipsel-none-elf/.newlib-built
if is_built "$stamp" "$key" "$sysroot/mipsel-none-elf/lib/libc.a" "$sysroot/mipsel-none-elf/COPYING.NEWLIB"; then
    exit 0
fi

echo "  building newlib (about 30 s on 15 cores)"
rm -f "$stamp"
rm -rf "$build"
mkdir -p "$build"
cd "$build"
t=mipsel-linux-gnu-
steps() {
    "$src/configure" --target=mipsel-none-elf --prefix="$sysroot" --disable-multilib \
        --disable-newlib-supplied-syscalls --disable-nls \
        CC_FOR_TARGET=${t}gcc CXX_FOR_TARGET=${t}g++ AR_FOR_TARGET=${t}ar AS_FOR_TARGET=${t}as \
        LD_FOR_TARGET=${t}ld NM_FOR_TARGET=${t}nm RANLIB_FOR_TARGET=${t}ranlib \
        OBJDUMP_FOR_TARGET=${t}objdump READELF_FOR_TARGET=${t}readelf STRIP_FOR_TARGET=${t}strip \
        CFLAGS_FOR_TARGET="-O2 $TARGET_FLAGS $TARGET_SECTIONS $TARGET_NOSTDINC"
    make -j"$jobs" all-target-newlib
    make install-target-newlib
}
# gas warns about every odd single-precision register ("float register should
# be even"), thousands of times; nothing here does single-precision
# arithmetic with them, so those lines are left out of what a failure shows.
log_noise='float register should be even'
logged "$build/build.log" steps
# Its licences, for the packages that hold it.
cp "$src/COPYING.NEWLIB" "$sysroot/mipsel-none-elf/COPYING.NEWLIB"
echo "$key" > "$stamp"
