#!/bin/sh
# Installs the Debian packages that a make target needs, only those that are
# missing, without their recommended packages (none of them is used). Each
# target names the sets it needs:
#
#   program  build and run the demo (make, make run)
#   record   the recording module and its FFmpeg libraries (make record,
#            make test)
#   test     build and run the native tests (make test-native, -asan, -tsan)
#   bench    build the benchmarks, with cairo and AGG as peers (make bench,
#            and make test-native, which builds them too)
#   mips     the 32-bit MIPS target: adds the mipsel foreign architecture,
#            a cross toolchain and qemu (make test-mips)
#   console  the console module: the cross toolchain, the tools that
#            unpack Debian's sources and make the package (make console)
#   emulator the console emulator's run-time libraries (make test-console,
#            make bench-console)
#   costmodel the console's cost model: qemu-user and its plugin's build
#            (make bench-console)
#
# With DEPS=no in the environment (make DEPS=no ...), or on a machine
# without dpkg, nothing is installed: each package is looked for by what it
# provides (a command, a pkg-config module, a library or a file), and what
# is missing is named, with status 2.
#
# Usage: tools/deps.sh SET...
#        tools/deps.sh --list SET...   prints the sets' packages, installs nothing
set -eu

list=no
if [ "${1:-}" = --list ]; then
    list=yes
    shift
fi

# Each set is a list of "package how-to-find-it" pairs: cmd:NAME is a
# command on PATH, pc:NAME a pkg-config module, lib:NAME a shared library
# the loader knows, file:PATH a file.
#
# The program builds its own libart from Debian's source package
# (tools/fetch-source.sh, tools/libart-source.sh), hence dpkg-dev.
program="
cmake cmd:cmake
make cmd:make
gcc cmd:gcc
g++ cmd:g++
pkg-config cmd:pkg-config
dpkg-dev cmd:dpkg-source
patch cmd:patch
xz-utils cmd:xz
libstb-dev pc:stb
libsdl2-dev pc:sdl2
libx11-dev pc:x11
libchafa-dev pc:chafa"
record="
libavformat-dev pc:libavformat
libavcodec-dev pc:libavcodec
libavfilter-dev pc:libavfilter
libswscale-dev pc:libswscale
libavutil-dev pc:libavutil"
# Debian's binary libart is the reference the built one must match. The
# window tests drive the real program on a private X server, some under a
# window manager (openbox), the terminal tests in a tmux pane and in a real
# xterm on that X server.
test="
libart-2.0-dev pc:libart-2.0
libgtest-dev pc:gtest
xvfb cmd:Xvfb
xauth cmd:xauth
xdotool cmd:xdotool
imagemagick cmd:convert
openbox cmd:openbox
tmux cmd:tmux
xterm cmd:xterm
unzip cmd:unzip"
bench="
libart-2.0-dev pc:libart-2.0
libbenchmark-dev pc:benchmark
libcairo2-dev pc:cairo
libagg-dev pc:libagg"
# The console's icon is drawn on the host with Debian's libart and written
# by stb; the package goes into a zip file.
console="
make cmd:make
g++ cmd:g++
gcc-mipsel-linux-gnu cmd:mipsel-linux-gnu-gcc
g++-mipsel-linux-gnu cmd:mipsel-linux-gnu-g++
binutils-mipsel-linux-gnu cmd:mipsel-linux-gnu-objdump
dpkg-dev cmd:dpkg-source
xz-utils cmd:xz
patch cmd:patch
pkg-config cmd:pkg-config
libart-2.0-dev pc:libart-2.0
libstb-dev pc:stb
zip cmd:zip"
emulator="
xz-utils cmd:xz
libsdl2-2.0-0 lib:libSDL2-2.0.so.0
libsdl2-ttf-2.0-0 lib:libSDL2_ttf-2.0.so.0
libopengl0 lib:libOpenGL.so.0
libglx0 lib:libGLX.so.0
libpng16-16 lib:libpng16.so.16
libfontconfig1 lib:libfontconfig.so.1"
# The cost model runs the module's code under qemu-mipsel (a static
# program: no mipsel libraries) with a plugin built on the host.
costmodel="
qemu-user cmd:qemu-mipsel
g++ cmd:g++
dpkg-dev cmd:dpkg-source
libstb-dev pc:stb"
mips_base="
libc6:mipsel file:/lib/mipsel-linux-gnu/libc.so.6"
mips="
gcc-mipsel-linux-gnu cmd:mipsel-linux-gnu-gcc
g++-mipsel-linux-gnu cmd:mipsel-linux-gnu-g++
qemu-user cmd:qemu-mipsel
libstdc++6:mipsel file:/usr/lib/mipsel-linux-gnu/libstdc++.so.6
libgtest-dev:mipsel file:/usr/lib/mipsel-linux-gnu/libgtest.a
libart-2.0-2:mipsel file:/usr/lib/mipsel-linux-gnu/libart_lgpl_2.so.2"

packages() {
    printf '%s\n' "$1" | awk 'NF { print $1 }'
}

missing() {
    for p in $(packages "$1"); do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || printf '%s ' "$p"
    done
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

found() {
    case "$1" in
        cmd:*) command -v "${1#cmd:}" >/dev/null 2>&1 ;;
        pc:*) pkg-config --exists "${1#pc:}" 2>/dev/null ;;
        lib:*) /sbin/ldconfig -p 2>/dev/null | grep -q "^[[:space:]]*${1#lib:} " ;;
        file:*) [ -e "${1#file:}" ] ;;
    esac
}

# Only looks: the missing ones are collected in $absent, named at the end.
absent=
check() {
    printf '%s\n' "$1" | {
        while read -r p how; do
            [ -n "$p" ] || continue
            found "$how" || printf '%s (%s) ' "${how#*:}" "$p"
        done
    }
}

if [ "${DEPS:-yes}" = no ]; then
    mode=check why="with DEPS=no"
elif ! command -v dpkg-query >/dev/null 2>&1; then
    mode=check why="without dpkg"
else
    mode=install
fi

updated=no
install() {
    if [ "$list" = yes ]; then
        packages "$1" | tr '\n' ' ' | sed 's/ $//'
        echo
        return 0
    fi
    if [ "$mode" = check ]; then
        absent="$absent$(check "$1")"
        return 0
    fi
    need=$(missing "$1")
    [ -z "$need" ] && return 0
    echo "installing: $need"
    if [ "$updated" = no ]; then as_root apt-get -o DPkg::Lock::Timeout=600 update -q; updated=yes; fi
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends $need
}

for set in "$@"; do
    case "$set" in
        program) install "$program" ;;
        record) install "$record" ;;
        test) install "$test" ;;
        bench) install "$bench" ;;
        console) install "$console" ;;
        emulator) install "$emulator" ;;
        costmodel) install "$costmodel" ;;
        mips)
            if [ "$list" = no ] && [ "$mode" = install ] && ! dpkg --print-foreign-architectures | grep -qx mipsel; then
                echo "adding the foreign architecture mipsel (dpkg --add-architecture mipsel)"
                as_root dpkg --add-architecture mipsel
                updated=no
            fi
            # libc6:mipsel on its own first: apt gives up when it comes with the rest.
            install "$mips_base"
            install "$mips" ;;
        *) echo "tools/deps.sh: unknown set '$set' (program, record, test, bench, mips, console, emulator, costmodel)" >&2; exit 2 ;;
    esac
done

if [ -n "$absent" ]; then
    echo "tools/deps.sh: missing, and nothing is installed $why: ${absent% }" >&2
    exit 2
fi
