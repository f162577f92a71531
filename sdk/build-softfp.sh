#!/bin/sh
# Builds libgcc-sf.a: the double-precision soft-float routines and the 64-bit
# integer helpers, from the GCC sources in Debian's gcc-12-source package.
# The cross compiler's own libgcc.a does doubles with the FPU's double
# instructions, which the console's single-precision FPU lacks.
# Usage: sdk/build-softfp.sh GCC-SOURCE.deb SHA256 BUILD PREFIX JOBS
# SHA256 is the package's pinned sum, which it matched (tools/fetch-deb.sh).
# PREFIX holds newlib (include/, lib/); the library goes to PREFIX/lib.
set -eu

deb=$(readlink -f "$1")
deb_sum=$2
mkdir -p "$3" "$4/lib"
build=$(cd "$3" && pwd)
prefix=$(cd "$4" && pwd)
jobs=$5
. "$(dirname "$0")/sealed-build.sh"

# Only the files needed, out of the package's GCC tarball, sealed with the
# package's sum and checked against it before every build.
src=$build/src/gcc-12.2.0
if why=$("$seal" check "$build/src" "$deb_sum"); then
    :
else
    [ "$why" = "it is missing" ] || echo "build-softfp: $build/src: $why; unpacking it again" >&2
    rm -rf "$build/src" "$build/deb"
    mkdir -p "$build/src"
    dpkg-deb -x "$deb" "$build/deb"
    tar -xJf "$build"/deb/usr/src/gcc-12/gcc-12.2.0-dfsg.tar.xz -C "$build/src" --wildcards \
        'gcc-12.2.0/libgcc/soft-fp/*' 'gcc-12.2.0/libgcc/config/mips/*' \
        'gcc-12.2.0/libgcc/libgcc2.[ch]' gcc-12.2.0/include/longlong.h
    rm -rf "$build/deb"
    "$seal" seal "$build/src" "$deb_sum"
fi

# Its key: the tree's (the package's sum), with the C library it is built
# against and sdk/softdouble.c.
key=$(build_key "$build/src" "$prefix/.newlib-built" "$here/softdouble.c")
stamp=$prefix/lib/.libgcc-sf-built
if is_built "$stamp" "$key" "$prefix/lib/libgcc-sf.a"; then
    exit 0
fi
echo "  building libgcc-sf"
rm -f "$stamp"

# Stand-ins for the headers of GCC's own build tree that libgcc2.c includes.
gen=$build/include
rm -rf "$build/obj"
mkdir -p "$gen" "$build/obj"
for h in tconfig.h coretypes.h libgcc_tm.h; do : > "$gen/$h"; done
printf '#include <stddef.h>\n#include <limits.h>\n' > "$gen/tsystem.h"
printf '#define UNITS_PER_WORD 4\n#define MIN_UNITS_PER_WORD 4\n#define LIBGCC2_UNITS_PER_WORD 4\n' > "$gen/tm.h"

softfp="adddf3 subdf3 muldf3 divdf3 negdf2 eqdf2 gedf2 ledf2 unorddf2
    floatsidf floatunsidf fixdfsi fixunsdfsi extendsfdf2 truncdfsf2
    fixdfdi fixunsdfdi floatdidf floatundidf fixsfdi fixunssfdi floatdisf floatundisf fixunssfsi"
helpers="muldi3 divdi3 moddi3 udivdi3 umoddi3 udivmoddi4 divmoddi4 negdi2 ashldi3 lshrdi3 ashrdi3
    cmpdi2 ucmpdi2 clz clzsi2 ctzsi2 clzdi2 ctzdi2 popcount_tab popcountsi2 paritysi2 ffssi2
    bswapsi2 bswapdi2 powidf2 powisf2"

cflags="-O2 $TARGET_FLAGS $TARGET_SECTIONS $TARGET_NOSTDINC -isystem $prefix/include -I$src/libgcc/config/mips -I$src/include"
# With __mips_hard_float the MIPS soft-fp code reads and writes the FPU's
# control register around every operation; without it, it always rounds to
# nearest, which is all the program uses, and runs faster.
{
    for f in $softfp; do
        # sdk/softdouble.c takes the common cases of add, subtract and
        # multiply, soft-fp's own routines (renamed) the rest.
        rename=
        case $f in adddf3 | subdf3 | muldf3) rename=-D__$f=__softfp_$f ;; esac
        echo "$cflags -U__mips_hard_float $rename -I$src/libgcc/soft-fp -c $src/libgcc/soft-fp/$f.c -o $build/obj/$f.o"
    done
    echo "$cflags -Wall -Wextra -Werror -c $here/softdouble.c -o $build/obj/softdouble.o"
    for f in $helpers; do
        echo "$cflags -I$gen -I$src/libgcc -DIN_LIBGCC2 -D__GCC_FLOAT_NOT_NEEDED -DL_$f -c $src/libgcc/libgcc2.c -o $build/obj/$f.o"
    done
} | xargs -P "$jobs" -L 1 mipsel-linux-gnu-gcc

rm -f "$prefix/lib/libgcc-sf.a"
mipsel-linux-gnu-ar rcs "$prefix/lib/libgcc-sf.a" "$build"/obj/*.o
echo "$key" > "$stamp"
