#!/usr/bin/env bash
# Runs one command in a fresh clone of a repository inside a minimal Debian 12 root, as a new user's machine
# has it (debootstrap --variant=minbase, then git, ca-certificates and sudo), using this machine's apt
# sources. Run as root.
#   scripts/fresh-debian-root.sh [--root DIR] <repository> "<command>"
#   e.g. scripts/fresh-debian-root.sh . "bash scripts/test.sh"
# The first run builds the root (a few minutes) and keeps a pristine copy in DIR.tar; later runs start
# from that copy. Several roots (different DIRs) can run at once.
set -u
root=/tmp/fresh-debian-root
if [ "${1:-}" = "--root" ]; then root=${2:?folder}; shift 2; fi
repo="$(cd "${1:?repository}" && pwd)"
cmd="${2:?command}"
pristine="$root.tar"
log="$root.log"

mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || { echo "no Debian mirror configured in /etc/apt/sources.list.d/debian.sources" >&2; exit 2; }

cleanup() { umount "$root/proc" "$root/dev/shm" "$root/dev/pts" 2>/dev/null; }
trap cleanup EXIT

if [ ! -f "$pristine" ]; then
  rm -rf "$root"
  command -v debootstrap >/dev/null || apt-get install -y -q debootstrap >/dev/null
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 \
    || { echo "debootstrap failed (see $log)" >&2; exit 2; }
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
  chroot "$root" apt-get update -q >>"$log" 2>&1
  chroot "$root" apt-get install -y -q --no-install-recommends git ca-certificates sudo >>"$log" 2>&1 \
    || { echo "installing git, ca-certificates and sudo failed (see $log)" >&2; exit 2; }
  tar -C "$root" -cf "$pristine" .
else
  rm -rf "$root" && mkdir -p "$root" && tar -C "$root" -xf "$pristine"
fi

mount -t proc proc "$root/proc"
mkdir -p "$root/dev/shm" "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"
mount -t devpts devpts "$root/dev/pts"
mkdir -p "$root/home/user"
git clone -q "$repo" "$root/home/user/project"

SECONDS=0
chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
  bash -lc "cd /home/user/project && $cmd"
rc=$?
echo "fresh Debian 12 root $root: '$cmd' exited $rc after ${SECONDS}s"
exit $rc
