#!/usr/bin/env bash
# As root: runs scripts/test.sh on a copy of this clone inside a minimal Debian system of RELEASE (e.g.
# trixie, bookworm), made with debootstrap on first use in $FOLIVO_CHROOT_DIR/RELEASE (default
# /var/lib/folivo-chroots/RELEASE, outside the clone) and kept for later runs. The copy takes the clone's
# tracked and untracked files (not its build folders) and, when it exists, ../shared beside it.
#
# Only proc, sysfs, a private devpts and a tmpfs on /dev/shm are mounted inside; the host's /dev is never
# bound (debootstrap makes the few device nodes the system needs). Everything mounted is unmounted
# whatever happens, and nothing is deleted while anything is mounted inside the system.
set -euo pipefail

release=${1:-}
if [[ ! "$release" =~ ^[a-z]+$ ]]; then
    echo "usage: scripts/test-in-chroot.sh RELEASE   (a Debian code name: trixie, bookworm)" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/test-in-chroot.sh: run as root (debootstrap, mount and chroot need it)" >&2
    exit 2
fi

top=$(cd "$(dirname "$0")/.." && pwd)
root=$(realpath -m "${FOLIVO_CHROOT_DIR:-/var/lib/folivo-chroots}/$release")
case "$root/" in
    "$top"/*)
        echo "scripts/test-in-chroot.sh: the system must lie outside the clone ($root)" >&2
        exit 2
        ;;
esac

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
    mounted=()
}
trap unmount_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A mount point of the system with anything mounted on or below it.
busy() {
    findmnt -rn -o TARGET | awk -v r="$root" '$0 == r || index($0, r "/") == 1' | grep -q .
}
if busy; then
    echo "scripts/test-in-chroot.sh: something is still mounted in $root (another run?); unmount it first" >&2
    exit 1
fi

if [ ! -x "$root/usr/bin/apt-get" ]; then
    if ! command -v debootstrap >/dev/null; then
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
    fi
    mkdir -p "$root"
    debootstrap --variant=minbase "$release" "$root"
fi

# A fresh copy of the clone, made before anything is mounted.
rm -rf "$root/work"
mkdir -p "$root/work/folivo"
(cd "$top" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$top" && grep -zv -E '^(build[^/]*)/' | tar --null --ignore-failed-read -T - -cf -) |
    tar -xf - -C "$root/work/folivo"
if [ -d "$top/../shared" ]; then
    cp -a "$top/../shared" "$root/work/shared"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

mount_in() {
    mount "$@"
    mounted+=("${!#}")
}
mount_in -t proc proc "$root/proc"
mount_in -t sysfs sysfs "$root/sys"
mount_in -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
mount_in -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"

status=0
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" ${CI:+CI="$CI"} ${FUZZ:+FUZZ="$FUZZ"} \
    bash -c 'cd /work/folivo && scripts/test.sh' || status=$?
unmount_all
if busy; then
    echo "scripts/test-in-chroot.sh: could not unmount everything in $root" >&2
    exit 1
fi
echo "scripts/test-in-chroot.sh: scripts/test.sh on $release exited $status"
exit "$status"
