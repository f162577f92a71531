#!/bin/sh
# Builds the Debian packages (debian/) into OUT: OUT/gradientdemo_*.deb and
# the packages of the modules, with their .buildinfo and .changes. The
# source tree is copied into OUT/gradientdemo-VERSION first (the files git
# tracks, or else the tree without its build folders), so that the build's
# files and dpkg-buildpackage's results stay in OUT, and nothing is written
# beside the checkout. CMake's build folder there is kept from one run to
# the next: a second run builds only what changed.
# DOWNLOADS is the cache of the fetched Debian sources to use.
# Usage: tools/deb.sh OUT DOWNLOADS JOBS
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1" "$2"
out=$(cd "$1" && pwd)
downloads=$(cd "$2" && pwd)
jobs=$3
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
tree=$out/gradientdemo-${version%-*}

# The tree anew, but for CMake's build folder (obj-*); files keep their
# times, so that what did not change is not built again. The build folder
# goes too when the packaging or the build flags changed, which CMake takes
# only into a new one.
key=$(cat "$top/debian/rules" "$top/debian/control" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$out/.build-key" 2>/dev/null)" != "$key" ]; then
    rm -rf "$tree"
fi
mkdir -p "$tree"
echo "$key" >"$out/.build-key"
find "$tree" -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
rm -f "$out"/gradientdemo*_"$version"_*.deb "$out"/gradientdemo_"$version"_*.buildinfo \
    "$out"/gradientdemo_"$version"_*.changes
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r sh -c \
        'for f; do [ -e "$f" ] || [ -L "$f" ] && printf "%s\0" "$f"; done' sh | tar --null -T - -cf -) |
        tar -xf - -C "$tree"
else
    (cd "$top" && tar --exclude='./build*' --exclude=./downloads --exclude=./.git -cf - .) | tar -xf - -C "$tree"
fi

# dpkg-buildpackage's own clean is skipped (-nc): the copy is clean but for
# the build folder, which is to be kept.
cd "$tree"
GD_DOWNLOADS=$downloads DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc -nc
