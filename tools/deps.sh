#!/bin/sh
# Installs the Debian packages a build needs, only those that are missing.
# Usage: tools/deps.sh host|window|mips
set -eu

host="cmake make g++ pkg-config libart-2.0-dev libstb-dev libgtest-dev libbenchmark-dev libsdl2-dev libx11-dev"
window="xvfb xauth xdotool imagemagick"
mips_base="libc6:mipsel"
# libart-2.0-dev cannot be installed for two architectures at once: the
# target build unpacks its own copy of libart-2.0-dev:mipsel instead.
mips="gcc-mipsel-linux-gnu g++-mipsel-linux-gnu qemu-user libstdc++6:mipsel libgtest-dev:mipsel libart-2.0-2:mipsel"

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
    need=$(missing "$@")
    [ -z "$need" ] && return 0
    echo "installing: $need"
    if [ "$updated" = no ]; then as_root apt-get -o DPkg::Lock::Timeout=600 update -q; updated=yes; fi
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q $need
}

for set in "$@"; do
    case "$set" in
        host) install $host ;;
        window) install $window ;;
        mips)
            if ! dpkg --print-foreign-architectures | grep -qx mipsel; then
                as_root dpkg --add-architecture mipsel
                updated=no
            fi
            # libc6:mipsel on its own first: apt gives up when it comes with the rest.
            install $mips_base
            install $mips ;;
        *) echo "tools/deps.sh: unknown set '$set' (host, window, mips)" >&2; exit 2 ;;
    esac
done
