#!/bin/sh
# tools/deps.sh with DEPS=no, and on a machine without dpkg: it installs
# nothing (apt-get and sudo here only leave a mark), names what is missing
# with its Debian package, and stops with status 2; with nothing missing it
# says nothing and succeeds.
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

# Runs deps.sh with PATH first through the stand-ins; $1 is its status,
# then what it printed.
deps() {
    env PATH="$tmp/bin:$PATH" "$@" "$src/tools/deps.sh" program >"$tmp/out" 2>&1
    echo $?
}

# Everything the program set needs is on this machine (the test build ran).
status=$(deps env DEPS=no)
[ "$status" = 0 ] || fail "DEPS=no with nothing missing: status $status: $(cat "$tmp/out")"
[ ! -s "$tmp/out" ] || fail "DEPS=no with nothing missing printed: $(cat "$tmp/out")"

# No pkg-config module found: each is named with its package, on one line.
status=$(deps env DEPS=no PKG_CONFIG_LIBDIR="$tmp/none")
[ "$status" = 2 ] || fail "DEPS=no with modules missing: status $status"
[ "$(wc -l <"$tmp/out")" = 1 ] || fail "not one line: $(cat "$tmp/out")"
for want in "sdl2 (libsdl2-dev)" "chafa (libchafa-dev)" "with DEPS=no"; do
    grep -qF "$want" "$tmp/out" || fail "no \"$want\" in: $(cat "$tmp/out")"
done

# Without dpkg (a PATH of the few commands the script and its checks use).
mkdir "$tmp/nodpkg"
for c in sh awk grep sed tr cat id pkg-config cmake make gcc g++ patch xz; do
    p=$(command -v "$c") && ln -s "$p" "$tmp/nodpkg/$c"
done
env PATH="$tmp/nodpkg" "$src/tools/deps.sh" program >"$tmp/out" 2>&1
status=$?
[ "$status" = 2 ] || fail "without dpkg: status $status"
grep -qF "dpkg-source (dpkg-dev)" "$tmp/out" || fail "without dpkg, dpkg-source not named: $(cat "$tmp/out")"
grep -qF "without dpkg" "$tmp/out" || fail "without dpkg, not said: $(cat "$tmp/out")"

[ ! -e "$tmp/installed" ] || fail "something tried to install"
[ "$failed" = 0 ] && echo "deps.sh: DEPS=no and no dpkg install nothing and name what is missing"
exit "$failed"
