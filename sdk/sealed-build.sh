# What the console libraries' builds (sdk/build-*.sh) share, sourced by
# each: the target flags, and the library's key. A library is built from a
# source tree that tools/source-tree.sh sealed, and carries the key of
# everything its build read: the tree's key, the libraries it was built
# against, its build script, this file and the flags. Nothing is done when
# its stamp holds that key.
here=$(cd "$(dirname "$0")" && pwd)
seal=$here/../tools/source-tree.sh
name=$(basename "$0" .sh)
. "$here/target-flags.sh"

# The library's key: the key TREE was sealed with, then the contents of
# each FILE, the build script, this file and the flags. Fails, saying so,
# when TREE is not sealed: key=$(build_key ...) then ends the script.
build_key() {
    key=$("$seal" key "$1" 2>/dev/null) || key=
    [ -n "$key" ] || { echo "$name: $1 is not a sealed source tree" >&2; return 1; }
    shift
    { echo "$key"; cat "$@" "$0" "$here/sealed-build.sh" "$here/target-flags.sh"; } | sha256sum | cut -d' ' -f1
}

# Whether STAMP holds KEY and every FILE is there: the library is built.
is_built() {
    stamp=$1
    key=$2
    shift 2
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] || return 1
    for f in "$@"; do
        [ -f "$f" ] || return 1
    done
}

# Runs the function STEPS with its output in LOG. When it fails, the end of
# the log (less the lines matching $log_noise, when set) is shown and the
# script ends.
logged() {
    log=$1
    "$2" >"$log" 2>&1 || {
        if [ -n "${log_noise:-}" ]; then grep -v "$log_noise" "$log"; else cat "$log"; fi | tail -40 >&2
        echo "$name: failed, the whole log is $log" >&2
        exit 1
    }
}
