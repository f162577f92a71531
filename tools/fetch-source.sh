#!/bin/sh
# Fetches a Debian source package at a pinned version and unpacks it with
# Debian's patches applied, checking every file against the .dsc's SHA-256
# sums. The files are cached in DIR, so a second run fetches nothing.
#
# The machine's apt sources are left as they are: the source index comes
# from deb-src twins of the machine's own deb entries, kept with their
# package lists in DIR/apt.
#
# Usage: tools/fetch-source.sh PACKAGE VERSION DIR
# Prints the unpacked tree's path (DIR/PACKAGE-UPSTREAM) on stdout.
set -eu

pkg=$1
version=$2
dir=$3
upstream=${version#*:}
upstream=${upstream%-*}
tree=$dir/$pkg-$upstream
stamp=$tree/.fetched-$version

if [ -e "$stamp" ]; then
    echo "$tree"
    exit 0
fi

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
tree=$dir/$pkg-$upstream
stamp=$tree/.fetched-$version
apt=$dir/apt
dsc=$dir/${pkg}_${version#*:}.dsc

# What apt and dpkg-source say goes to DIR/PACKAGE-fetch.log, shown only
# when a step fails: a fetch that works is one line.
log=$dir/$pkg-fetch.log
quiet() {
    "$@" >>"$log" 2>&1 || {
        cat "$log" >&2
        echo "fetch-source: $pkg $version: failed: $*" >&2
        exit 1
    }
}
echo "fetching the Debian source package $pkg $version" >&2
: >"$log"
cd "$dir"

apt_opts() {
    echo "-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/sources.list.d \
-o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o Debug::NoLocking=1"
}

if [ ! -e "$dsc" ]; then
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    : > "$apt/sources.list"
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$apt/sources.list"
    fi
    for f in /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >> "$apt/sources.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt/sources.list.d/$(basename "$f")"
    done
    # shellcheck disable=SC2046
    quiet apt-get -q $(apt_opts) update
    # shellcheck disable=SC2046
    quiet apt-get -q $(apt_opts) source --download-only "$pkg=$version"
fi

# Every file the .dsc names must match its SHA-256 sum there.
awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $1 "  " $3 }' "$dsc" \
    > "$dir/$pkg.sha256"
[ -s "$dir/$pkg.sha256" ] || { echo "fetch-source: no SHA-256 sums in $dsc" >&2; exit 1; }
quiet sha256sum --quiet -c "$pkg.sha256"

rm -rf "$tree"
# Unpacks the upstream tarball and applies Debian's patch series.
quiet dpkg-source -x "$dsc" "$tree"
touch "$stamp"
echo "$tree"
