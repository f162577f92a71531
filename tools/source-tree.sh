#!/bin/sh
# Seals an unpacked source tree with the key of what it was made from (the
# checksums of its verified tarballs, a patch series' contents), and checks
# it against that key before a build: every file and link in it, by
# content, none added or missing. A build then uses only what its key says.
#
# The seal is TREE/.source-key: the key on its first line, then one line per
# file (its SHA-256 sum and path) and per link (its target and path).
#
# Usage: tools/source-tree.sh seal TREE KEY
#        tools/source-tree.sh check TREE KEY
#   check exits 0 when TREE is what KEY says; otherwise 1, with the reason
#   (e.g. "art_svp.c was changed") on stdout.
#        tools/source-tree.sh key TREE
#   prints the key TREE was sealed with (after a check).
set -eu

# The tree's contents, one sorted line per file or link.
contents() {
    (
        cd "$1"
        find . -type l ! -path './.source-key*' -printf 'link:%l  %p\n'
        find . -type f ! -path './.source-key*' -print0 | xargs -0 -r -n 256 -P 4 sha256sum
    ) | LC_ALL=C sort
}

case "$1" in
seal)
    { echo "key $3"; contents "$2"; } > "$2/.source-key.new"
    mv "$2/.source-key.new" "$2/.source-key"
    ;;
check)
    if [ ! -d "$2" ]; then
        echo "it is missing"
        exit 1
    fi
    if [ ! -f "$2/.source-key" ] || [ "$(head -n 1 "$2/.source-key")" != "key $3" ]; then
        echo "it was made from other sources"
        exit 1
    fi
    now=$(mktemp)
    trap 'rm -f "$now"' EXIT
    contents "$2" > "$now"
    if tail -n +2 "$2/.source-key" | cmp -s - "$now"; then
        exit 0
    fi
    # The first path that differs, and how.
    tail -n +2 "$2/.source-key" | LC_ALL=C diff - "$now" | sed -n 's/^\([<>]\) [^ ]*  \.\/\(.*\)/\1 \2/p' \
        | awk '{ side[$2] = side[$2] $1 } END { for (p in side) print p, side[p] }' | LC_ALL=C sort | head -n 1 \
        | while read -r path how; do
            case $how in
                "<") echo "$path is missing" ;;
                ">") echo "$path was added" ;;
                *) echo "$path was changed" ;;
            esac
        done
    exit 1
    ;;
key)
    sed -n '1s/^key //p' "$2/.source-key"
    ;;
*)
    echo "usage: tools/source-tree.sh seal|check TREE KEY, or key TREE" >&2
    exit 2
    ;;
esac
