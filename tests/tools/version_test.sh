#!/bin/sh
# The version, set once in CMakeLists.txt's project(), is the one that
# --version prints, debian/changelog's upstream version (so the .deb's),
# and the console packages' (their zips' names and PARAM.SFO's
# DISC_VERSION, as sdk/console.mk makes them). The module record's major
# and minor are checked with the record (ModuleInfo), the .deb's name with
# the package (DebianPackage), PARAM.SFO with the console's package.
# Usage: version_test.sh SOURCE_DIR PROJECT_VERSION PROGRAM
set -u
top=$1
version=$2
program=$3
failures=0
unset MAKEFLAGS MFLAGS MAKELEVEL
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

got=$("$program" --version)
[ "$got" = "GRADIENTDEMO $version" ] || fail "--version prints '$got', not 'GRADIENTDEMO $version'"

got=$(sed -n '1s/^gradientdemo (\([^)]*\)).*/\1/p' "$top/debian/changelog")
[ "${got%-*}" = "$version" ] || fail "debian/changelog's version is '$got', not $version-N"

major=${version%%.*}
minor=${version#*.}
minor=${minor%%.*}
disc=$(printf '%d.%02d' "$major" "$minor")
for mhz in 222 333; do
    got=$(make -s --no-print-directory -C "$top" -f sdk/console.mk CPU_MHZ=$mhz \
        --eval 'names: ; @echo $(VERSION) $(DISC_VERSION) $(ZIP)' names 2>/dev/null)
    [ "$got" = "$version $disc gradientdemo-$version-console-${mhz}mhz.zip" ] ||
        fail "the console package at $mhz MHz is '$got', not version $version, DISC_VERSION $disc"
done

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
