#!/bin/sh
# What make pastes into shell commands is data, never code: DESTDIR and
# PREFIX reach make install's command as the user gave them, quotes, $ and
# backquotes included (cmake is played by a script that notes what it
# got); a value that cannot be what it stands for (a newline in a path, a
# count or a clock that is not one, a folder name make would split) is
# refused on one line with status 2, before anything runs.
# Usage: make_args_test.sh SOURCE_DIR
set -u
top=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

mkdir "$dir/bin" "$dir/work"
cat >"$dir/bin/cmake" <<EOF
#!/bin/sh
[ "\$1" = --install ] || exit 0
printf '%s\n' "DESTDIR=\$DESTDIR" "\$@" >"$dir/got"
EOF
chmod +x "$dir/bin/cmake"
export PATH="$dir/bin:$PATH" DEPS=no
# The make that runs the tests passes on nothing of its own.
unset MAKEFLAGS MFLAGS MAKELEVEL

# Each value reaches cmake --install whole, and runs nothing.
for value in '/X/b`touch PWNED`c' '/X/e$HOME' "/X/it's \"here\"" '/X/a b;touch PWNED' '/X/$(touch PWNED)'; do
    for var in DESTDIR PREFIX; do
        rm -f "$dir/got"
        (cd "$dir/work" && make -s -C "$top" install "$var=$value" >"$dir/out" 2>&1) ||
            fail "make install $var='$value': $(cat "$dir/out")"
        if [ "$var" = DESTDIR ]; then
            got=$(sed -n 's/^DESTDIR=//p' "$dir/got" 2>/dev/null)
        else
            got=$(sed -n '/^--prefix$/{n;p}' "$dir/got" 2>/dev/null)
        fi
        [ "$got" = "$value" ] || fail "make install $var='$value': cmake got $var '$got'"
    done
done
[ ! -e "$top/PWNED" ] && [ ! -e "$dir/work/PWNED" ] || fail "a value ran as a command"
rm -f "$top/PWNED"

# refused WHAT NAME ARGS...: make stops at once, status 2, one line naming NAME.
refused() {
    what=$1 name=$2
    shift 2
    status=0
    make --no-print-directory -C "$top" "$@" >"$dir/out" 2>"$dir/err" || status=$?
    [ "$status" -eq 2 ] || fail "$what: status $status, want 2"
    [ ! -s "$dir/out" ] || fail "$what: it went on: $(head -n 3 "$dir/out")"
    [ "$(wc -l <"$dir/err")" -eq 1 ] && grep -q "\*\*\* $name " "$dir/err" ||
        fail "$what: not one line naming $name: $(cat "$dir/err")"
}
newline='/X/a
b'
refused "a DESTDIR with a newline" DESTDIR install "DESTDIR=$newline"
refused "a PREFIX with a newline" PREFIX install "PREFIX=$newline"
for jobs in '4; touch PWNED' 0 -1 '' 4x; do
    refused "JOBS='$jobs'" JOBS program "JOBS=$jobs"
done
for clock in '333; touch PWNED' 111 '333 '; do
    refused "CPU_MHZ='$clock'" CPU_MHZ console "CPU_MHZ=$clock"
done
refused "FRAMES not a count" FRAMES bench-console 'FRAMES=1e3'
refused "a build folder make would split" BUILD program 'BUILD=my build'
refused "a cache with a colon" DOWNLOADS program 'DOWNLOADS=a:b'
refused "an emulator with a backquote" EMULATOR test-console 'EMULATOR=/X/`touch PWNED`.tar.xz'
status=0
make -f sdk/console.mk -C "$top" 'B=x;touch PWNED' >"$dir/out" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q '\*\*\* B ' "$dir/out" || fail "console.mk with B='x;touch PWNED': $(cat "$dir/out")"
[ ! -e "$top/PWNED" ] || fail "a refused value ran as a command"

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
