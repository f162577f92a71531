#!/bin/sh
# tools/deps.sh when it must not or cannot install: with DEPS=no, on a
# machine without dpkg, and without root or sudo, it installs nothing
# (apt-get and sudo here only leave a mark), names what is missing, and
# stops with status 2; with nothing missing it says nothing and succeeds.
# DEPS other than yes or no is refused. debian/control's Build-Depends are
# the ones tools/deps.sh makes from the list.
# Usage: deps_test.sh SOURCE_DIR
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Stand-ins that mark any attempt to install.
mkdir "$tmp/bin"
for c in apt-get sudo; do
    printf '#!/bin/sh\ntouch %s/installed\nexit 1\n' "$tmp" >"$tmp/bin/$c"
    chmod +x "$tmp/bin/$c"
done

# A PATH of the machine's commands without sudo, where id says "not root".
mkdir "$tmp/user"
for d in /usr/local/bin /usr/bin /bin /usr/sbin /sbin; do
    for c in "$d"/*; do
        n=${c##*/}
        [ "$n" = sudo ] || [ -e "$tmp/user/$n" ] || ln -s "$c" "$tmp/user/$n"
    done
done
rm -f "$tmp/user/id" "$tmp/user/apt-get"
printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"\n' >"$tmp/user/id"
chmod +x "$tmp/user/id"
ln -s "$tmp/bin/apt-get" "$tmp/user/apt-get"

# A copy of the tools whose list also names a package no machine has.
mkdir "$tmp/tools"
cp "$src/tools/deps.sh" "$tmp/tools/"
{ cat "$src/tools/packages.list"; echo "program   gradientdemo-no-such-package  cmd:gradientdemo-no-such-command"; } \
    >"$tmp/tools/packages.list"

# run CASE STATUS COMMAND...: runs the command with the stand-ins first on
# PATH; it must end with STATUS, and what it says is in $tmp/out.
run() {
    what=$1 want=$2
    shift 2
    env PATH="$tmp/bin:$PATH" "$@" >"$tmp/out" 2>&1
    status=$?
    [ "$status" = "$want" ] || fail "$what: status $status, want $want: $(cat "$tmp/out")"
}
# said CASE TEXT...: what it said is one line holding each TEXT.
said() {
    what=$1
    shift
    [ "$(wc -l <"$tmp/out")" = 1 ] || fail "$what: not one line: $(cat "$tmp/out")"
    for want in "$@"; do
        grep -qF -- "$want" "$tmp/out" || fail "$what: no \"$want\" in: $(cat "$tmp/out")"
    done
}

# Everything the program set needs is on this machine (the test build ran).
run "DEPS=no with nothing missing" 0 env DEPS=no "$src/tools/deps.sh" program
[ ! -s "$tmp/out" ] || fail "DEPS=no with nothing missing printed: $(cat "$tmp/out")"

# No pkg-config module found: each is named with its package.
run "DEPS=no with modules missing" 2 env DEPS=no PKG_CONFIG_LIBDIR="$tmp/none" "$src/tools/deps.sh" program
said "DEPS=no with modules missing" "sdl2 (libsdl2-dev)" "chafa (libchafa-dev)" "with DEPS=no"

# Without dpkg (a PATH of the few commands the script and its checks use).
mkdir "$tmp/nodpkg"
for c in sh awk grep sed tr cat id uniq pkg-config cmake make gcc g++ patch xz; do
    p=$(command -v "$c") && ln -s "$p" "$tmp/nodpkg/$c"
done
env PATH="$tmp/nodpkg" "$src/tools/deps.sh" program >"$tmp/out" 2>&1
status=$?
[ "$status" = 2 ] || fail "without dpkg: status $status: $(cat "$tmp/out")"
said "without dpkg" "dpkg-source (dpkg-dev)" "without dpkg"

# DEPS is yes or no: anything else is refused before anything is looked at.
for deps in NO 0 false off Yes 1 "no "; do
    run "DEPS='$deps'" 2 env DEPS="$deps" "$src/tools/deps.sh" program
    said "DEPS='$deps'" "DEPS is yes" "or no" "not '$deps'"
done

# Not root and no sudo: one line with the packages to install and DEPS=no.
env PATH="$tmp/user" "$tmp/tools/deps.sh" program record >"$tmp/out" 2>&1
status=$?
[ "$status" = 2 ] || fail "no root and no sudo: status $status: $(cat "$tmp/out")"
said "no root and no sudo" "not root and no sudo" "apt-get install --no-install-recommends gradientdemo-no-such-package" \
    "DEPS=no"
env PATH="$tmp/user" "$src/tools/deps.sh" program record >"$tmp/out" 2>&1
status=$?
[ "$status" = 0 ] && [ ! -s "$tmp/out" ] || fail "no root and no sudo, nothing missing: status $status: $(cat "$tmp/out")"

[ ! -e "$tmp/installed" ] || fail "something tried to install"

# debian/control, its Build-Depends made again from the list, is as it is.
cp "$src/debian/control" "$tmp/control"
"$src/tools/deps.sh" --control "$tmp/control"
diff -u "$src/debian/control" "$tmp/control" >"$tmp/diff" ||
    fail "debian/control's Build-Depends are not tools/packages.list's (tools/deps.sh --control remakes them): $(cat "$tmp/diff")"

[ "$failed" = 0 ] && echo "deps.sh: it installs nothing when it must not or cannot, and names what is missing"
exit "$failed"
