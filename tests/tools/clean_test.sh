#!/bin/sh
# make clean and make distclean on made-up build folders: clean removes
# what was built and keeps the fetched sources, distclean removes it all.
# Usage: clean_test.sh SOURCE_DIR
set -eu
top=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

for b in build build-asan build-tsan build-mips build-web; do
    mkdir -p "$dir/$b/libart/sources/libart-lgpl-2.3.21" "$dir/$b/libart/libart-patched" "$dir/$b/CMakeFiles"
    touch "$dir/$b/libart/sources/libart-lgpl_2.3.21.orig.tar.gz" "$dir/$b/CMakeCache.txt" "$dir/$b/gradientdemo"
done
mkdir -p "$dir/build-console/sources/newlib-3.3.0" "$dir/build-console/psp-emu" "$dir/build-console/PSP/GAME"
touch "$dir/build-console/sources/newlib_3.3.0.orig.tar.gz" "$dir/build-console/EBOOT.PBP"

# left WHAT: what is left below the folder, one path a line, sorted.
left() {
    (cd "$dir" && find build* 2>/dev/null | LC_ALL=C sort | tr '\n' ' ')
}
make -s -C "$dir" -f "$top/Makefile" clean
want="build build-asan build-asan/libart build-asan/libart/sources build-asan/libart/sources/libart-lgpl-2.3.21 \
build-asan/libart/sources/libart-lgpl_2.3.21.orig.tar.gz build-console build-console/sources \
build-console/sources/newlib-3.3.0 build-console/sources/newlib_3.3.0.orig.tar.gz build-mips build-mips/libart \
build-mips/libart/sources build-mips/libart/sources/libart-lgpl-2.3.21 \
build-mips/libart/sources/libart-lgpl_2.3.21.orig.tar.gz build-tsan build-tsan/libart build-tsan/libart/sources \
build-tsan/libart/sources/libart-lgpl-2.3.21 build-tsan/libart/sources/libart-lgpl_2.3.21.orig.tar.gz build-web \
build-web/libart build-web/libart/sources build-web/libart/sources/libart-lgpl-2.3.21 \
build-web/libart/sources/libart-lgpl_2.3.21.orig.tar.gz build/libart \
build/libart/sources build/libart/sources/libart-lgpl-2.3.21 build/libart/sources/libart-lgpl_2.3.21.orig.tar.gz "
if [ "$(left)" != "$want" ]; then
    printf 'FAILED: make clean left:\n%s\nwant:\n%s\n' "$(left)" "$want"
    failures=$((failures + 1))
fi
make -s -C "$dir" -f "$top/Makefile" clean
make -s -C "$dir" -f "$top/Makefile" distclean >/dev/null
if [ -n "$(left)" ]; then
    printf 'FAILED: make distclean left: %s\n' "$(left)"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
