#!/bin/sh
# Fetches an architecture-independent Debian binary package at a pinned
# version and checks it against its pinned SHA-256 sum (the one Debian's
# package index gives). The file is cached in DIR, so a second run fetches
# nothing.
# Usage: tools/fetch-deb.sh PACKAGE VERSION SHA256 DIR
# Prints the package file's path on stdout.
set -eu

pkg=$1
version=$2
sum=$3
mkdir -p "$4"
dir=$(cd "$4" && pwd)
deb=$dir/${pkg}_${version}_all.deb

if [ ! -e "$deb" ]; then
    cd "$dir"
    if ! apt-get download -q "$pkg=$version" >&2; then
        # The package lists may be missing or older than this version.
        if [ "$(id -u)" -eq 0 ]; then apt-get update -q >&2; else sudo apt-get update -q >&2; fi
        apt-get download -q "$pkg=$version" >&2
    fi
fi
if ! echo "$sum  $deb" | sha256sum --quiet -c - >/dev/null 2>&1; then
    echo "fetch-deb: $deb does not match its pinned SHA-256 sum $sum" >&2
    rm -f "$deb"
    exit 1
fi
echo "$deb"
