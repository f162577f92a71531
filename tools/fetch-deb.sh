#!/bin/sh
# Fetches an architecture-independent Debian binary package at a pinned
# version and checks it against its pinned SHA-256 sum (the one Debian's
# package index gives), on every run. The file is cached in DIR, so a
# second run fetches nothing; a cached file that does not match is fetched
# once more, and only then is it an error.
# DIR may be shared by several builds at once: one run at a time works in
# it for a package (a lock, DIR/PACKAGE.lock).
# Usage: tools/fetch-deb.sh PACKAGE VERSION SHA256 DIR
# Prints the package file's path on stdout.
set -eu

pkg=$1
version=$2
sum=$3
mkdir -p "$4"
dir=$(cd "$4" && pwd)
exec 9>"$dir/$pkg.lock"
flock 9
deb=$dir/${pkg}_${version}_all.deb

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# What apt says goes to DIR/PACKAGE-fetch.log, shown only when it fails: a
# fetch that works is one line. As root, apt would hand the download to its
# own user _apt, who cannot write here, and warn that it does it itself: it
# is told to do so.
log=$dir/$pkg-fetch.log
download() {
    sandbox=
    [ "$(id -u)" -ne 0 ] || sandbox="-o APT::Sandbox::User=root"
    # shellcheck disable=SC2086
    if ! (cd "$dir" && apt-get download -q $sandbox "$pkg=$version") >"$log" 2>&1; then
        # The package lists may be missing or older than this version.
        # shellcheck disable=SC2086
        { as_root apt-get update -q && (cd "$dir" && apt-get download -q $sandbox "$pkg=$version"); } >>"$log" 2>&1 || {
            cat "$log" >&2
            echo "fetch-deb: $pkg $version: failed: apt-get download" >&2
            exit 1
        }
    fi
}

matches() {
    echo "$sum  $deb" | sha256sum --quiet -c - >/dev/null 2>&1
}

what=cached
if [ ! -e "$deb" ]; then
    echo "fetching the Debian package $pkg $version" >&2
    download
    what=downloaded
fi
if ! matches; then
    echo "fetch-deb: the $what $(basename "$deb") does not match its pinned SHA-256 sum; fetching it again" >&2
    rm -f "$deb"
    download
    if ! matches; then
        echo "fetch-deb: $deb fetched again does not match its pinned SHA-256 sum $sum" >&2
        rm -f "$deb"
        exit 1
    fi
fi
echo "$deb"
