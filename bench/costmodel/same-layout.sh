#!/bin/sh
# Checks that the harness holds the module's code and data at the module's
# own addresses: every section the module loads is in the harness at the
# same address with the same size, and the same bytes where it has any
# (but the build ID's note, which the harness goes without).
# Usage: bench/costmodel/same-layout.sh MODULE.elf HARNESS.elf
set -eu
sections() {
    mipsel-linux-gnu-readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] //p' \
        | awk '$1 != "NULL" && $2 != "NULL" && $2 != "NOTE" && $7 ~ /A/ { print $1, $3, $5, $2 }'
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sections "$2" > "$tmp/harness"
sections "$1" | while read -r name address size type; do
    if ! grep -qx "$name $address $size $type" "$tmp/harness"; then
        echo "same-layout: the harness's $name is not the module's (at 0x$address, 0x$size bytes)" >&2
        exit 1
    fi
    [ "$type" = NOBITS ] && continue
    mipsel-linux-gnu-objcopy -O binary -j "$name" "$1" "$tmp/m"
    mipsel-linux-gnu-objcopy -O binary -j "$name" "$2" "$tmp/h"
    cmp -s "$tmp/m" "$tmp/h" || { echo "same-layout: the harness's $name holds other bytes than the module's" >&2; exit 1; }
done
