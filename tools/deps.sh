#!/bin/sh
# Installs the Debian packages that a make target needs, only those that are
# missing, without their recommended packages (none of them is used). Each
# target names the sets it needs; tools/packages.list gives each set's
# packages:
#
#   program  build and run the demo (make, make run)
#   record   the recording module and its FFmpeg libraries (make record,
#            make test)
#   deb      the Debian package (make deb)
#   test     build and run the native tests (make test-native, -asan, -tsan)
#   bench    build the benchmarks (make bench, and make test-native)
#   mips     the 32-bit MIPS target: adds the mipsel foreign architecture,
#            a cross toolchain and qemu (make test-mips)
#   console  the console module: the cross toolchain, the tools that
#            unpack Debian's sources and make the package (make console)
#   emulator the console emulator's run-time libraries (make test-console,
#            make bench-console)
#   web      the browser build, with Debian's emscripten, and the page's
#            server (make web, make run-web)
#   browser  headless Chromium, for the page's tests (make test-web)
#   costmodel the console's cost model: qemu-user and its plugin's build
#            (make bench-console)
#
# DEPS=yes (the default) installs, as root or through sudo. With DEPS=no
# (make DEPS=no ...), or on a machine without dpkg, nothing is installed:
# each package is looked for by what it provides (a command, a pkg-config
# module, a library or a file), and what is missing is named, with status
# 2. Without root and without sudo, one line names the missing packages to
# install and DEPS=no, with status 2. Any other DEPS is refused.
#
# Usage: tools/deps.sh SET...
#        tools/deps.sh --list SET...     prints the sets' packages, installs nothing
#        tools/deps.sh --control [FILE]  writes the Build-Depends of FILE
#          (debian/control) from the sets the Debian package is built with
set -eu

case $0 in
    */*) here=$(cd "${0%/*}" && pwd) ;;
    *) here=$(pwd) ;;
esac
packages_list=$here/packages.list
# The sets the Debian package is built with, in debian/control.
control_sets="program record deb"

# SET's lines of the list: "package how-to-find-it".
rows() {
    awk -v set="$1" '$1 == set { print $2, $3 }' "$packages_list"
}

# SET's packages, one a line.
packages() {
    rows "$1" | awk '{ print $1 }'
}

known_set() {
    awk -v set="$1" '$1 == set { found = 1 } END { exit !found }' "$packages_list"
}

if [ "${1:-}" = --control ]; then
    control=${2:-$here/../debian/control}
    # Debian's build-essential packages are never named; debhelper as the
    # compatibility level the packaging is written for.
    depends=$(for set in $control_sets; do packages "$set"; done | LC_ALL=C sort -u |
        awk '$1 !~ /^(build-essential|make|gcc|g\+\+|dpkg-dev|libc6-dev|debhelper)$/ { printf " %s,\n", $1 }')
    awk -v depends=" debhelper-compat (= 13),
$depends" '
        /^Build-Depends:/ { print "Build-Depends:"; print depends; skip = 1; next }
        skip && /^[ \t]/ { next }
        { skip = 0; print }
    ' "$control" >"$control.new"
    mv "$control.new" "$control"
    exit 0
fi

list=no
if [ "${1:-}" = --list ]; then
    list=yes
    shift
fi

for set in "$@"; do
    known_set "$set" || {
        echo "tools/deps.sh: unknown set '$set' ($(awk '/^[a-z]/ { print $1 }' "$packages_list" |
            grep -vx mips-base | uniq | tr '\n' ' ' | sed 's/ $//; s/ /, /g'))" >&2
        exit 2
    }
done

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

# What is missing is collected in $absent and named at the end: in check
# mode as "what (package)", in name mode as the packages to install.
absent=
check() {
    rows "$1" | {
        while read -r p how; do
            found "$how" || printf '%s (%s) ' "${how#*:}" "$p"
        done
    }
}

case ${DEPS:-yes} in
    yes) ;;
    no) ;;
    *) echo "tools/deps.sh: DEPS is yes (install what is missing) or no (only look), not '$DEPS'" >&2; exit 2 ;;
esac
if [ "${DEPS:-yes}" = no ]; then
    mode=check why="with DEPS=no"
elif ! command -v dpkg-query >/dev/null 2>&1; then
    mode=check why="without dpkg"
elif [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    mode=name
else
    mode=install
fi

updated=no
add_mipsel=no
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
    if [ "$mode" = name ]; then
        absent="$absent$need"
        return 0
    fi
    echo "installing: $need"
    if [ "$updated" = no ]; then as_root apt-get -o DPkg::Lock::Timeout=600 update -q; updated=yes; fi
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends $need
}

for set in "$@"; do
    case "$set" in
        mips)
            if [ "$list" = no ] && [ "$mode" != check ] && ! dpkg --print-foreign-architectures | grep -qx mipsel; then
                if [ "$mode" = name ]; then
                    add_mipsel=yes
                else
                    echo "adding the foreign architecture mipsel (dpkg --add-architecture mipsel)"
                    as_root dpkg --add-architecture mipsel
                    updated=no
                fi
            fi
            install mips-base
            install mips ;;
        *) install "$set" ;;
    esac
done

if [ "$mode" = name ] && [ -n "$absent" ]; then
    arch=
    [ "$add_mipsel" = no ] || arch="dpkg --add-architecture mipsel && apt-get update && "
    echo "tools/deps.sh: not root and no sudo, so nothing is installed: as root, run" \
        "${arch}apt-get install --no-install-recommends $(printf '%s\n' $absent | awk '!seen[$0]++' | tr '\n' ' ' |
            sed 's/ $//'); or give DEPS=no to build with what is there" >&2
    exit 2
fi
if [ -n "$absent" ]; then
    echo "tools/deps.sh: missing, and nothing is installed $why: ${absent% }" >&2
    exit 2
fi
