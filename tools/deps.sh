#!/bin/sh
# Installs the Debian packages that a make target needs, only those that are
# missing. Each target names the sets it needs:
#
#   program  build and run the demo (make, make run)
#   test     build and run the native tests (make test-native, -asan, -tsan)
#   bench    build the benchmarks, with cairo and AGG as peers (make bench,
#            and make test-native, which builds them too)
#   mips     the 32-bit MIPS target: adds the mipsel foreign architecture,
#            a cross toolchain and qemu (make test-mips)
#   console  the console module and its emulator: the cross toolchain, the
#            tools that unpack Debian's sources and make the package, the
#            emulator's run-time libraries (make console, make test-console)
#
# Usage: tools/deps.sh SET...
#        tools/deps.sh --list SET...   prints the sets' packages, installs nothing
set -eu

list=no
if [ "${1:-}" = --list ]; then
    list=yes
    shift
fi

# The program builds its own libart from Debian's source package
# (tools/fetch-source.sh, tools/libart-source.sh).
program="cmake make gcc g++ pkg-config dpkg-dev patch xz-utils libstb-dev libsdl2-dev libx11-dev libchafa-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libavutil-dev"
# Debian's binary libart is the reference the built one must match. The
# window tests drive the real program on a private X server, some under a
# window manager (openbox), the terminal tests in a tmux pane.
test="libart-2.0-dev libgtest-dev xvfb xauth xdotool imagemagick openbox tmux unzip"
bench="libart-2.0-dev libbenchmark-dev libcairo2-dev libagg-dev"
# The console's icon is drawn on the host with Debian's libart and written
# by stb; the package goes into a zip file.
console="make g++ gcc-mipsel-linux-gnu g++-mipsel-linux-gnu binutils-mipsel-linux-gnu dpkg-dev xz-utils patch
 pkg-config libart-2.0-dev libstb-dev zip
 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libopengl0 libglx0 libpng16-16 libfontconfig1"
mips_base="libc6:mipsel"
mips="gcc-mipsel-linux-gnu g++-mipsel-linux-gnu qemu-user libstdc++6:mipsel libgtest-dev:mipsel"

missing() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || printf '%s ' "$p"
    done
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

updated=no
install() {
    if [ "$list" = yes ]; then
        echo "$@"
        return 0
    fi
    need=$(missing "$@")
    [ -z "$need" ] && return 0
    echo "installing: $need"
    if [ "$updated" = no ]; then as_root apt-get -o DPkg::Lock::Timeout=600 update -q; updated=yes; fi
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q $need
}

for set in "$@"; do
    case "$set" in
        program) install $program ;;
        test) install $test ;;
        bench) install $bench ;;
        console) install $console ;;
        mips)
            if [ "$list" = no ] && ! dpkg --print-foreign-architectures | grep -qx mipsel; then
                echo "adding the foreign architecture mipsel (dpkg --add-architecture mipsel)"
                as_root dpkg --add-architecture mipsel
                updated=no
            fi
            # libc6:mipsel on its own first: apt gives up when it comes with the rest.
            install $mips_base
            install $mips ;;
        *) echo "tools/deps.sh: unknown set '$set' (program, test, bench, mips, console)" >&2; exit 2 ;;
    esac
done
