#!/bin/sh
# libart's source trees, checked against their sources by
# tools/libart-source.sh (and tools/fetch-source.sh under it) in a scratch
# folder: a changed, added or removed file, a FIFO, a changed mode are
# undone, a corrupt cached tarball is fetched once more and only then an
# error; the same for a package that tools/fetch-deb.sh fetches. A second
# build folder takes the source from the same cache; LIBART_SOURCE gives it
# without the network. apt-get is played by a script that serves copies of
# the files (a mirror), or fails as without the network: no network.
# Usage: source_tree_test.sh SOURCE_DIR CACHE
#   CACHE: a folder of libart's fetched sources (a build's libart/sources)
set -eu
top=$1
cache=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

mkdir -p "$dir/mirror" "$dir/bin"
cp "$cache"/libart-lgpl_2.3.21-4.dsc "$cache"/libart-lgpl_2.3.21.orig.tar.gz \
    "$cache"/libart-lgpl_2.3.21-4.debian.tar.xz "$dir/mirror/"
# "update" does nothing; "source" copies in the mirror's files missing here,
# "download" the mirror's package; both are counted.
cat >"$dir/bin/apt-get" <<EOF
#!/bin/sh
[ ! -e "$dir/offline" ] || { echo "E: no network" >&2; exit 100; }
case " \$* " in
*" source "*)
    echo source >>"$dir/apt.log"
    for f in "$dir"/mirror/*; do [ -e "\$(basename "\$f")" ] || cp "\$f" .; done ;;
*" download "*)
    echo source >>"$dir/apt.log"
    cp "$dir/deb-mirror/made-up_1.0_all.deb" . ;;
esac
EOF
chmod +x "$dir/bin/apt-get"
PATH=$dir/bin:$PATH
export PATH

work=$dir/work
downloads=$dir/downloads
pristine=$downloads/libart-lgpl-2.3.21
patched=$work/libart-patched
failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

# run WHAT STATUS: runs libart-source.sh, which must end with STATUS.
run() {
    : >"$dir/apt.log"
    status=0
    "$top/tools/libart-source.sh" --downloads "$downloads" "${3:-$work}" >"$dir/out" 2>"$dir/err" || status=$?
    [ "$status" -eq "$2" ] || fail "$1: status $status, want $2; it said: $(cat "$dir/err")"
}
# said WHAT TEXT: its stderr holds TEXT.
said() {
    grep -qF "$2" "$dir/err" || fail "$1: no \"$2\" in: $(cat "$dir/err")"
}
# fetches WHAT N: it fetched the source package N times.
fetches() {
    n=$(grep -c source "$dir/apt.log" || true)
    [ "$n" -eq "$2" ] || fail "$1: fetched $n times, want $2"
}
# modes TREE: each entry's kind, mode and path.
modes() {
    (cd "$1" && find . -printf '%y%m %p\n' | LC_ALL=C sort)
}
# as_made WHAT: both trees are as they were first made.
as_made() {
    diff -r "$dir/pristine.ref" "$pristine" >/dev/null && [ "$(modes "$dir/pristine.ref")" = "$(modes "$pristine")" ] ||
        fail "$1: Debian's tree differs from its sources"
    diff -r "$dir/patched.ref" "$patched" >/dev/null && [ "$(modes "$dir/patched.ref")" = "$(modes "$patched")" ] ||
        fail "$1: the patched tree differs from its sources"
}

run "a first fetch" 0
fetches "a first fetch" 1
[ "$(cat "$dir/out")" = "$patched" ] || fail "a first fetch: printed $(cat "$dir/out")"
[ -f "$patched/art_svp_vpath.c" ] || fail "a first fetch: no patched tree"
cp -a "$pristine" "$dir/pristine.ref"
cp -a "$patched" "$dir/patched.ref"

run "nothing changed" 0
fetches "nothing changed" 0
[ ! -s "$dir/err" ] || fail "nothing changed: it said $(cat "$dir/err")"

# A second build folder makes its patched tree from the same cache.
run "a second build folder" 0 "$dir/work2"
fetches "a second build folder" 0
diff -r "$dir/patched.ref" "$dir/work2/libart-patched" >/dev/null || fail "a second build folder: its tree differs"

# Each change in a tree, and what libart-source.sh says of it.
for change in "changed:art_svp.c:was changed" "added:extra.c:was added" "removed:art_misc.c:is missing" \
    "fifo:art_fifo.h:was added" "chmod:configure:was changed" "folder:extra:was added"; do
    how=${change%%:*}
    file=${change#*:}
    file=${file%%:*}
    says=${change##*:}
    for tree in pristine patched; do
        eval "path=\$$tree"
        case $how in
            changed) echo "/* changed */" >>"$path/$file" ;;
            added) echo "int extra;" >"$path/$file" ;;
            removed) rm "$path/$file" ;;
            fifo) mkfifo "$path/$file" ;;
            chmod) chmod a-x "$path/$file" ;;
            folder) mkdir "$path/$file" ;;
        esac
        touch -d '1 minute ago' "$dir/before"
        run "a file $how in the $tree tree" 0
        said "a file $how in the $tree tree" "$file $says"
        fetches "a file $how in the $tree tree" 0
        as_made "a file $how in the $tree tree"
        # The patched tree made again is newer than anything built from it
        # in place, the upstream files the series leaves alone included.
        [ "$tree" = pristine ] || [ -z "$(find "$patched" -type f ! -newer "$dir/before")" ] ||
            fail "a file $how in the $tree tree: the patched tree made again keeps old times"
    done
done

# A corrupt cached tarball (or .dsc) is fetched once more.
for file in libart-lgpl_2.3.21.orig.tar.gz libart-lgpl_2.3.21-4.dsc; do
    printf 'corrupt' | dd of="$downloads/$file" bs=1 seek=100 conv=notrunc 2>/dev/null
    rm "$pristine/art_misc.c"
    run "a corrupt cached $file" 0
    said "a corrupt cached $file" "the cached $file does not match its SHA-256 sum; fetching it again"
    fetches "a corrupt cached $file" 1
    as_made "a corrupt cached $file"
done

# When the copy fetched again is corrupt as well, it fails, on one line of
# its own after that one.
printf 'corrupt' | dd of="$dir/mirror/libart-lgpl_2.3.21.orig.tar.gz" bs=1 seek=100 conv=notrunc 2>/dev/null
cp "$dir/mirror/libart-lgpl_2.3.21.orig.tar.gz" "$downloads/"
rm "$pristine/art_misc.c"
run "a corrupt tarball on the mirror too" 1
fetches "a corrupt tarball on the mirror too" 1
said "a corrupt tarball on the mirror too" \
    "fetch-source: libart-lgpl 2.3.21-4: libart-lgpl_2.3.21.orig.tar.gz fetched again does not match its SHA-256 sum"
tail -n 1 "$dir/err" | grep -qF "LIBART_SOURCE=FILE" ||
    fail "a corrupt tarball on the mirror too: its last line does not name LIBART_SOURCE: $(tail -n 1 "$dir/err")"
[ "$(wc -l <"$dir/err")" -le 4 ] || fail "a corrupt tarball on the mirror too: it said $(cat "$dir/err")"
[ ! -s "$dir/out" ] || fail "a corrupt tarball on the mirror too: it printed a tree, $(cat "$dir/out")"

# Without the network: a failed fetch names LIBART_SOURCE, which then gives
# the source package from its files, each checked by its sum.
mkdir "$dir/given"
cp "$cache"/libart-lgpl_2.3.21-4.dsc "$cache"/libart-lgpl_2.3.21.orig.tar.gz \
    "$cache"/libart-lgpl_2.3.21-4.debian.tar.xz "$dir/given/"
touch "$dir/offline"
rm -rf "$downloads" "$work"
run "a fetch without the network" 1
said "a fetch without the network" "LIBART_SOURCE=FILE"
for given in libart-lgpl_2.3.21-4.dsc libart-lgpl_2.3.21.orig.tar.gz; do
    rm -rf "$downloads" "$work"
    LIBART_SOURCE=$dir/given/$given run "LIBART_SOURCE=$given" 0
    fetches "LIBART_SOURCE=$given" 0
    as_made "LIBART_SOURCE=$given"
done
rm -rf "$downloads" "$work"
printf 'corrupt' | dd of="$dir/given/libart-lgpl_2.3.21-4.debian.tar.xz" bs=1 seek=100 conv=notrunc 2>/dev/null
LIBART_SOURCE=$dir/given/libart-lgpl_2.3.21-4.dsc run "LIBART_SOURCE with a corrupt tarball" 1
said "LIBART_SOURCE with a corrupt tarball" "$dir/given/libart-lgpl_2.3.21-4.debian.tar.xz does not match its SHA-256 sum"
LIBART_SOURCE=$dir/given/libart.tar.gz run "LIBART_SOURCE naming another file" 1
said "LIBART_SOURCE naming another file" "LIBART_SOURCE names one of"
rm "$dir/offline"

# tools/fetch-deb.sh, on a made-up package: a cached package that does not
# match its pinned sum is fetched once more, then it is an error.
mkdir -p "$dir/deb-mirror" "$dir/debs"
echo "a package" >"$dir/deb-mirror/made-up_1.0_all.deb"
sum=$(sha256sum "$dir/deb-mirror/made-up_1.0_all.deb" | cut -d' ' -f1)
fetch_deb() {
    : >"$dir/apt.log"
    status=0
    "$top/tools/fetch-deb.sh" made-up 1.0 "$sum" "$dir/debs" >"$dir/out" 2>"$dir/err" || status=$?
    [ "$status" -eq "$2" ] || fail "$1: status $status, want $2; it said: $(cat "$dir/err")"
}
fetch_deb "a first download" 0
fetches "a first download" 1
fetch_deb "a cached package" 0
fetches "a cached package" 0
echo "corrupt" >>"$dir/debs/made-up_1.0_all.deb"
fetch_deb "a corrupt cached package" 0
said "a corrupt cached package" "the cached made-up_1.0_all.deb does not match its pinned SHA-256 sum; fetching it again"
fetches "a corrupt cached package" 1
cmp -s "$dir/deb-mirror/made-up_1.0_all.deb" "$dir/debs/made-up_1.0_all.deb" || fail "a corrupt cached package: not fetched again"
echo "corrupt" >>"$dir/deb-mirror/made-up_1.0_all.deb"
echo "corrupt" >>"$dir/debs/made-up_1.0_all.deb"
fetch_deb "a corrupt package on the mirror too" 1
fetches "a corrupt package on the mirror too" 1
said "a corrupt package on the mirror too" "fetched again does not match its pinned SHA-256 sum"
[ ! -e "$dir/debs/made-up_1.0_all.deb" ] || fail "a corrupt package on the mirror too: it is kept"

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
