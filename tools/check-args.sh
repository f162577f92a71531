#!/bin/sh
# Checks the values that make pastes into shell commands (tools/args.mk),
# each given as KIND:NAME=VALUE:
#   name   a file or folder that make itself names (a build folder, the
#          cache, the emulator's tarball): letters, digits and . _ / + , @ ~ -
#          only, since make splits names at spaces and takes : % = for its own
#   text   anything but a newline (DESTDIR, PREFIX), which the recipes quote
#   count  a whole number from 1
#   number a whole number from 0
#   lane   native, integer or mips (LANE)
#   clock  empty, 222 or 333 (CPU_MHZ)
# Prints the first value refused as one line, and nothing when all hold.
# Usage: tools/check-args.sh KIND:NAME=VALUE...

# The value refused, quoted, with what cannot be printed as ?: made only
# for the message, since make runs this check every time it starts.
shown() {
    printf '"%s"' "$(printf '%s' "$value" | LC_ALL=C tr -c '[:print:]' '?')"
}
for arg in "$@"; do
    kind=${arg%%:*}
    rest=${arg#*:}
    name=${rest%%=*}
    value=${rest#*=}
    case $kind in
        name)
            case $value in
                *[!A-Za-z0-9._/+,@~-]* | '')
                    echo "$name is $(shown): a name that make takes holds only letters, digits and . _ / + , @ ~ -"
                    exit 0 ;;
            esac ;;
        text)
            case $value in
                *'
'*) echo "$name holds a newline, which no path here may"; exit 0 ;;
            esac ;;
        count)
            case $value in
                '' | *[!0-9]* | 0 | 0*) echo "$name is $(shown): it takes a whole number from 1"; exit 0 ;;
            esac ;;
        number)
            case $value in
                '' | *[!0-9]* | 0?*) echo "$name is $(shown): it takes a whole number from 0"; exit 0 ;;
            esac ;;
        lane)
            case $value in
                native | integer | mips) ;;
                *) echo "LANE is $(shown): it is native, integer or mips"; exit 0 ;;
            esac ;;
        clock)
            case $value in
                '' | 222 | 333) ;;
                *) echo "CPU_MHZ is $(shown): it is 333, or 222 (the default: the system's clock, not set)"; exit 0 ;;
            esac ;;
        *) echo "tools/check-args.sh: unknown kind $kind"; exit 0 ;;
    esac
done
