#!/bin/sh
# make clean and make distclean on made-up build folders: clean removes the
# build folders and keeps the fetched sources (downloads/), distclean
# removes them too. Nothing else in the folder is touched.
# Usage: clean_test.sh SOURCE_DIR
set -eu
top=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

for b in build build-asan build-tsan build-mips build-console build-console-333mhz build-web; do
    mkdir -p "$dir/$b/libart/libart-patched" "$dir/$b/CMakeFiles"
    touch "$dir/$b/CMakeCache.txt" "$dir/$b/gradientdemo"
done
mkdir -p "$dir/downloads/libart-lgpl-2.3.21" "$dir/render"
touch "$dir/downloads/libart-lgpl_2.3.21.orig.tar.gz" "$dir/render/frame.cpp"

# left: what is left in the folder, one path a line, sorted.
left() {
    (cd "$dir" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
}
make -s -C "$dir" -f "$top/Makefile" clean
want="./downloads ./downloads/libart-lgpl-2.3.21 ./downloads/libart-lgpl_2.3.21.orig.tar.gz ./render ./render/frame.cpp "
if [ "$(left)" != "$want" ]; then
    printf 'FAILED: make clean left:\n%s\nwant:\n%s\n' "$(left)" "$want"
    failures=$((failures + 1))
fi
make -s -C "$dir" -f "$top/Makefile" clean
make -s -C "$dir" -f "$top/Makefile" distclean >/dev/null
if [ "$(left)" != "./render ./render/frame.cpp " ]; then
    printf 'FAILED: make distclean left: %s\n' "$(left)"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
