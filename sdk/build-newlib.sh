#!/bin/sh
# Builds newlib's libc.a and libm.a for the console from its source tree and
# installs them with their headers into SYSROOT/mipsel-none-elf. The library
# brings no system calls of its own: sdk/syscalls.c provides them.
# Usage: sdk/build-newlib.sh SOURCE BUILD SYSROOT JOBS
set -eu

src=$(cd "$1" && pwd)
build=$2
mkdir -p "$build" "$3"
build=$(cd "$build" && pwd)
sysroot=$(cd "$3" && pwd)
jobs=$4
. "$(dirname "$0")/target-flags.sh"

rm -rf "$build"
mkdir -p "$build"
cd "$build"
t=mipsel-linux-gnu-
# gas warns about every odd single-precision register ("float register should
# be even"), thousands of times; nothing here does single-precision
# arithmetic with them, so those lines are dropped from the log.
{
    "$src/configure" --target=mipsel-none-elf --prefix="$sysroot" --disable-multilib \
        --disable-newlib-supplied-syscalls --disable-nls \
        CC_FOR_TARGET=${t}gcc CXX_FOR_TARGET=${t}g++ AR_FOR_TARGET=${t}ar AS_FOR_TARGET=${t}as \
        LD_FOR_TARGET=${t}ld NM_FOR_TARGET=${t}nm RANLIB_FOR_TARGET=${t}ranlib \
        OBJDUMP_FOR_TARGET=${t}objdump READELF_FOR_TARGET=${t}readelf STRIP_FOR_TARGET=${t}strip \
        CFLAGS_FOR_TARGET="-O2 $TARGET_FLAGS $TARGET_SECTIONS $TARGET_NOSTDINC"
    make -j"$jobs" all-target-newlib
    make install-target-newlib
} > build.log 2>&1 || {
    grep -v 'float register should be even' build.log | tail -40 >&2
    echo "build-newlib: failed, the whole log is $build/build.log" >&2
    exit 1
}
