#!/bin/sh
# Fetches a Debian source package at a pinned version and unpacks it with
# Debian's patches applied. The .dsc must match its pinned SHA-256 sum, and
# every file it names its SHA-256 sum there. The files are cached in DIR, so
# a second run fetches nothing.
#
# The unpacked tree is sealed with the .dsc's sum (tools/source-tree.sh) and
# checked against it on every run: a tree that differs in any file is
# unpacked again. A cached file that does not match its sum is fetched once
# more, and only then is it an error.
#
# The machine's apt sources are left as they are: the source index comes
# from deb-src twins of the machine's own deb entries, kept with their
# package lists in DIR/apt. With FROM, a folder that holds the .dsc and the
# files it names, they are copied from there instead, and checked the same
# way: nothing is fetched.
#
# DIR may be shared by several builds at once: one run at a time works in
# it for a package (a lock, DIR/PACKAGE.lock).
#
# Usage: tools/fetch-source.sh PACKAGE VERSION DSC-SHA256 DIR [FROM]
# Prints the unpacked tree's path (DIR/PACKAGE-UPSTREAM) on stdout.
set -eu

pkg=$1
version=$2
dsc_sum=$3
mkdir -p "$4"
dir=$(cd "$4" && pwd)
from=
if [ -n "${5:-}" ]; then
    from=$(cd "$5" && pwd)
fi
exec 9>"$dir/$pkg.lock"
flock 9
upstream=${version#*:}
upstream=${upstream%-*}
tree=$dir/$pkg-$upstream
top=$(cd "$(dirname "$0")/.." && pwd)
seal=$top/tools/source-tree.sh

if why=$("$seal" check "$tree" "$dsc_sum"); then
    echo "$tree"
    exit 0
fi
[ "$why" = "it is missing" ] || echo "fetch-source: $pkg-$upstream: $why; unpacking it again" >&2

apt=$dir/apt
dsc=$dir/${pkg}_${version#*:}.dsc

# What apt and dpkg-source say goes to DIR/PACKAGE-fetch.log, shown only
# when a step fails: a fetch that works is one line.
log=$dir/$pkg-fetch.log
: >"$log"
quiet() {
    "$@" >>"$log" 2>&1 || {
        cat "$log" >&2
        echo "fetch-source: $pkg $version: failed: $*" >&2
        exit 1
    }
}
cd "$dir"

# As root, apt would hand the download to its own user _apt, who cannot
# write here, and warn that it does it itself: it is told to do so.
apt_opts() {
    echo "-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/sources.list.d \
-o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o Debug::NoLocking=1"
    [ "$(id -u)" -ne 0 ] || echo "-o APT::Sandbox::User=root"
}

fetch() {
    if [ -n "$from" ]; then
        for f in "$(basename "$dsc")" $(awk '/^Files:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $3 }' \
            "$from/$(basename "$dsc")" 2>/dev/null); do
            [ -f "$from/$f" ] || { echo "fetch-source: $pkg $version: no $f in $from" >&2; exit 1; }
            cp "$from/$f" "$dir/$f"
        done
        return
    fi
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
}

# Names the first cached file that is missing or does not match its sum,
# after removing it; prints nothing when all match.
bad_file() {
    if ! echo "$dsc_sum  $dsc" | sha256sum --quiet -c - >/dev/null 2>&1; then
        rm -f "$dsc"
        basename "$dsc"
        return
    fi
    awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $1 "  " $3 }' "$dsc" \
        > "$dir/$pkg.sha256"
    while read -r sum file; do
        if ! echo "$sum  $file" | sha256sum --quiet -c - >/dev/null 2>&1; then
            rm -f "$file"
            echo "$file"
            return
        fi
    done < "$dir/$pkg.sha256"
}

if [ -n "$from" ]; then
    fetch
    bad=$(bad_file)
    if [ -n "$bad" ]; then
        echo "fetch-source: $pkg $version: $from/$bad does not match its SHA-256 sum" >&2
        exit 1
    fi
else
    if [ ! -e "$dsc" ]; then
        echo "fetching the Debian source package $pkg $version" >&2
        fetch
    fi
    bad=$(bad_file)
    if [ -n "$bad" ]; then
        echo "fetch-source: the cached $bad does not match its SHA-256 sum; fetching it again" >&2
        fetch
        bad=$(bad_file)
        if [ -n "$bad" ]; then
            echo "fetch-source: $pkg $version: $bad fetched again does not match its SHA-256 sum" >&2
            exit 1
        fi
    fi
fi

# Unpacks the upstream tarball and applies Debian's patch series, beside
# the tree, which it then replaces.
rm -rf "$tree.new"
quiet dpkg-source -x "$dsc" "$tree.new"
"$seal" seal "$tree.new" "$dsc_sum"
rm -rf "$tree"
mv "$tree.new" "$tree"
echo "$tree"
