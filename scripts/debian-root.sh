#!/usr/bin/env bash
# Runs one command inside a minimal Debian 12 root, as a new user's machine would have it (debootstrap
# --variant=minbase, plus git, ca-certificates and sudo). Run as root.
#
#   debian-root.sh [--root DIR] [--bind SRC:DST]... [--as WHO] <repository|-> "<command>"
#
# --root DIR     where the root lives (default /tmp/debian-root); the first run builds it (a few minutes) and
#                keeps a pristine copy in DIR.tar, later runs start from that copy. Separate folders let
#                several runs go on at once.
# --bind SRC:DST makes the host folder SRC visible read-only at DST inside the root (repeatable).
# --as WHO       who runs the command: root (the default), sudoer (user "user" whose sudo works without a
#                password) or user (no sudo rights: sudo asks for a password nobody gives). For "user",
#                root first installs the packages (scripts/lib/setup.sh), as the machine's administrator would.
# <repository>   is cloned into /home/user/project, where the command runs; "-" clones nothing and runs
#                the command in /root.
set -u

root=/tmp/debian-root
binds=()
who=root
while [ $# -gt 0 ]; do
    case "$1" in
        --root) root="${2:?--root needs a folder}"; shift 2 ;;
        --bind) binds+=("${2:?--bind needs SRC:DST}"); shift 2 ;;
        --as) who="${2:?--as needs root, sudoer or user}"; shift 2 ;;
        --) shift; break ;;
        -*) [ "$1" = - ] && break; echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
repo="${1:?repository or -}"
cmd="${2:?command}"
[ "$repo" = - ] || repo="$(cd "$repo" && pwd)"
case "$who" in root | sudoer | user) ;; *) echo "--as takes root, sudoer or user, not $who" >&2; exit 2 ;; esac
[ "$who" = root ] || [ "$repo" != - ] || { echo "--as $who needs a repository" >&2; exit 2; }
root="$(realpath -m "$root")"
pristine="$root.tar"
log="$root.log"

mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || { echo "no Debian mirror configured in /etc/apt/sources.list.d/debian.sources" >&2; exit 2; }

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2>/dev/null; done
}
trap cleanup EXIT
mount_in() { mount "$@" && mounted+=("${!#}"); }

if [ ! -f "$pristine" ]; then
    rm -rf "$root"
    command -v debootstrap >/dev/null || apt-get install -y -q debootstrap >/dev/null
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 ||
        { echo "debootstrap failed (see $log)" >&2; exit 2; }
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
    rm -f "$root/etc/apt/sources.list"
    chroot "$root" apt-get install -y -q --no-install-recommends git ca-certificates sudo >>"$log" 2>&1 ||
        { echo "installing git, ca-certificates and sudo failed (see $log)" >&2; exit 2; }
    tar -C "$root" -cf "$pristine.part" . && mv "$pristine.part" "$pristine"
else
    rm -rf "$root" && mkdir -p "$root" && tar -C "$root" -xf "$pristine"
fi

# The root made a mount point of its own, private: tools inside may use mount namespaces (unshare -m),
# and nothing mounted inside reaches the machine's mounts.
mount_in --bind "$root" "$root" && mount --make-private "$root"
mount_in -t proc proc "$root/proc"
mkdir -p "$root/dev/shm" "$root/dev/pts"
mount_in -t tmpfs tmpfs "$root/dev/shm"
mount_in -t devpts devpts "$root/dev/pts"
for b in "${binds[@]}"; do
    src="${b%%:*}" dst="${b#*:}"
    mkdir -p "$root$dst"
    mount_in --bind "$src" "$root$dst" && mount -o remount,bind,ro "$root$dst"
done

# The machine's host name resolves inside the root as on an installed system (sudo looks it up).
grep -qw "$(hostname)" "$root/etc/hosts" 2>/dev/null || echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"

workdir=/root
if [ "$repo" != - ]; then
    mkdir -p "$root/home/user" && git clone -q "$repo" "$root/home/user/project"
    workdir=/home/user/project
fi
if [ "$who" != root ]; then
    # A login user as a new machine makes one (Debian's ~/.profile from /etc/skel), owning the clone.
    chroot "$root" useradd -s /bin/bash -u 1000 user
    cp -rn "$root/etc/skel/." "$root/home/user/"
    chroot "$root" chown -R user:user /home/user
    if [ "$who" = sudoer ]; then
        echo "user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/user" && chmod 440 "$root/etc/sudoers.d/user"
    else
        chroot "$root" bash -c "cd '$workdir' && bash scripts/lib/setup.sh" >>"$log" 2>&1 ||
            { echo "installing the packages as root failed (see $log)" >&2; exit 2; }
    fi
fi
SECONDS=0
if [ "$who" = root ]; then
    chroot "$root" bash -lc "cd '$workdir' && $cmd"
else
    chroot "$root" runuser -l user -c "cd '$workdir' && $cmd"
fi
rc=$?
echo "Debian 12 root $root ($who): '$cmd' exited $rc after ${SECONDS}s"
exit $rc
