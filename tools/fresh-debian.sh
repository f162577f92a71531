#!/bin/sh
# The Debian package as a new user makes and takes it: in a fresh Debian 12
# (debootstrap --variant=minbase bookworm, with only make and git added),
# a clone of this checkout's HEAD runs make deb, apt-get installs the
# program's package, and the installed gradientdemo draws its picture
# after 60 frames headless, which must be the one this checkout's own
# build draws (build/gradientdemo, which the tests check against their
# oracle). Run as root: it mounts /proc in the new tree for the build and
# unmounts it at the end. It takes some minutes, and the network.
# Usage: tools/fresh-debian.sh DIR [JOBS]   (DIR: a new folder, e.g. under /tmp)
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: tools/fresh-debian.sh DIR [JOBS]" >&2; exit 2; }
[ ! -e "$1" ] || { echo "tools/fresh-debian.sh: $1 is there already: give a new folder" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "tools/fresh-debian.sh: it runs as root (debootstrap, chroot, mount)" >&2; exit 2; }
jobs=${2:-4}
[ -x "$top/build/gradientdemo" ] || { echo "tools/fresh-debian.sh: build the program first (make)" >&2; exit 2; }
mkdir -p "$1"
root=$(cd "$1" && pwd)
log=$root.log

step() { echo "fresh-debian: $*"; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 sh -c "$1"; }

step "debootstrap --variant=minbase bookworm (log: $log)"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$log" 2>&1 ||
    { tail -20 "$log" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT

step "apt-get install make git"
in_root 'apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends make git' \
    >>"$log" 2>&1 || { tail -20 "$log" >&2; exit 1; }
before=$(in_root 'dpkg-query -W -f "\${Package}\n" | wc -l')

step "git clone, make deb"
git clone -q "$top" "$root/root/gradientdemo"
in_root "cd /root/gradientdemo && make deb JOBS=$jobs" >>"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }
ls "$root"/root/gradientdemo/build-deb/*.deb | sed 's|.*/|  |'

step "apt-get install ./gradientdemo_*.deb"
in_root 'cd /root/gradientdemo/build-deb && DEBIAN_FRONTEND=noninteractive apt-get -q install -y ./gradientdemo_*.deb' \
    >>"$log" 2>&1 || { tail -20 "$log" >&2; exit 1; }

step "gradientdemo --exit-after=60 --display=headless --screenshot=x.png"
in_root 'cd /tmp && gradientdemo --exit-after=60 --display=headless --screenshot=x.png' 2>&1 | sed 's/^/  /'
(cd "$root/tmp" && "$top/build/gradientdemo" --exit-after=60 --display=headless --vblank=fast \
    --screenshot=here.png 2>/dev/null)
if cmp -s "$root/tmp/x.png" "$root/tmp/here.png"; then
    step "the installed program draws the picture after 60 frames ($(in_root 'dpkg-query -W -f "\${Package}\n" | wc -l') packages, $before before make deb)"
else
    echo "fresh-debian: the installed program's picture differs from build/gradientdemo's" >&2
    exit 1
fi
