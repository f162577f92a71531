#!/bin/sh
# Seals an unpacked source tree with the key of what it was made from (the
# checksums of its verified tarballs, a patch series' contents), and checks
# it against that key before a build: every entry in it (file, folder, link,
# FIFO, device node or socket) by its kind and mode, each file by its
# content and each link by its target, none added or missing. A build then
# uses only what its key says. Nothing in the tree is opened but its files.
#
# The seal is TREE/.source-key: the key on its first line, the seal's form
# on its second, then per entry a line of its kind, mode (and a link's
# target) and path, and per file a line of its SHA-256 sum and path.
#
# Usage: tools/source-tree.sh seal TREE KEY
#        tools/source-tree.sh check TREE KEY
#   check exits 0 when TREE is what KEY says; otherwise 1, with the reason
#   (e.g. "art_svp.c was changed") on stdout.
#        tools/source-tree.sh key TREE
#   prints the key TREE was sealed with (after a check).
set -eu

form="seal 2"

# The tree's contents, sorted: per entry "KIND MODE:TARGET  PATH" (find's
# %y and %m; the target for links only), per file "SHA256  PATH".
contents() {
    (
        cd "$1"
        find . -mindepth 1 ! -path './.source-key*' -printf '%y%m:%l  %p\n'
        find . -type f ! -path './.source-key*' -print0 | xargs -0 -r -n 256 -P 4 sha256sum
    ) | LC_ALL=C sort
}

case "$1" in
seal)
    { echo "key $3"; echo "$form"; contents "$2"; } > "$2/.source-key.new"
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
    if [ "$(sed -n 2p "$2/.source-key")" != "$form" ]; then
        echo "it was sealed by an older tools/source-tree.sh"
        exit 1
    fi
    now=$(mktemp)
    trap 'rm -f "$now"' EXIT
    contents "$2" > "$now"
    if tail -n +3 "$2/.source-key" | cmp -s - "$now"; then
        exit 0
    fi
    # The first path that differs, and how.
    tail -n +3 "$2/.source-key" | LC_ALL=C diff - "$now" | sed -n 's/^\([<>]\) [^ ]*  \.\/\(.*\)/\1 \2/p' \
        | awk '{ p = substr($0, 3); if ($1 == "<") was[p] = 1; else now[p] = 1; seen[p] = 1 }
            END { for (p in seen) print p "\t" (!(p in now) ? "is missing" : !(p in was) ? "was added" : "was changed") }' \
        | LC_ALL=C sort | head -n 1 | tr '\t' ' ' 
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
