# SPDX-License-Identifier: MIT
# A fresh Debian root for the release gates (tools/check-release, tools/check-windows), as a
# newcomer's machine would be: a minimal root of RELEASE made with debootstrap from the archive
# this machine's apt uses, the repository (its committed HEAD) cloned into root's home, and
# commands run there as root in a login shell with a bare environment. Each run starts from a new
# root; downloaded packages are kept between runs; what a run leaves running or mounted in the
# root ends with the script. Source it from bash (under set -euo pipefail), as root, then:
#
#     fresh_root_begin RELEASE FOLDER     checks the machine, makes the root in FOLDER/RELEASE and
#                                         clones the repository; sets base, root, log, commit
#                                         and start (the run's first second)
#     fresh_root_run [NAME=VALUE...] SCRIPT
#                                         runs SCRIPT in the root with bash -lc, the NAME=VALUE
#                                         pairs added to its bare environment
#
# Environment: CHECK_RELEASE_MIRROR, the archive, when this machine's apt names none.

fresh_root_tool=tools/${0##*/}  # the gate that sourced this file, as messages name it

fresh_root_fail() {
    echo "$fresh_root_tool: $1" >&2
    exit "${2:-2}"
}

# The Debian archive of this machine's apt: the first source of the main archive in
# /etc/apt/sources.list or sources.list.d (one-line or deb822 form), security archives aside.
apt_mirror() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; break } }' \
            "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' "$file"
    done
}

# Every mount under the root, deepest first.
mounts_under_root() {
    awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
        sort -r
}

fresh_root_cleanup() {
    local status=$? pid mount
    trap - EXIT INT TERM
    # What the run left behind in the root (a server, a keeper of the clipboard) ends with it.
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
    done
    sleep 1
    for mount in $(mounts_under_root); do
        umount "$mount" 2>/dev/null || umount -l "$mount"
    done
    exit "$status"
}

fresh_root_begin() {
    local release=$1 folder=$2 tool mirror mount repo
    case $release in
    bookworm | trixie) ;;
    *) fresh_root_fail "unknown release $release (bookworm, trixie)" ;;
    esac
    [ "$(id -u)" -eq 0 ] || fresh_root_fail "run it as root"
    for tool in debootstrap chroot git mount umount; do
        command -v "$tool" >/dev/null 2>&1 ||
            fresh_root_fail "missing $tool (apt-get install debootstrap git)"
    done
    repo=$(git -C "$(dirname "${BASH_SOURCE[0]}")/../.." rev-parse --show-toplevel)
    commit=$(git -C "$repo" rev-parse HEAD)

    mirror=${CHECK_RELEASE_MIRROR:-}
    if [ -z "$mirror" ]; then
        mirror=$(apt_mirror | grep -E '/debian/?$' | grep -v security | head -n1 || true)
    fi
    [ -n "$mirror" ] || fresh_root_fail "no Debian archive in /etc/apt; set CHECK_RELEASE_MIRROR"

    base=$folder/$release
    root=$base/root
    log=$base/run.log
    mkdir -p "$base/debootstrap-cache" "$base/apt-cache/partial"
    trap fresh_root_cleanup EXIT
    trap 'exit 130' INT TERM

    # A fresh root: nothing of an earlier run may still be mounted in it when it goes.
    if [ -n "$(mounts_under_root)" ]; then
        for mount in $(mounts_under_root); do umount "$mount" || umount -l "$mount"; done
    fi
    [ -z "$(mounts_under_root)" ] || fresh_root_fail "$root still has mounts" 1
    rm -rf "$root"

    start=$SECONDS
    echo "== $release from $mirror, commit $commit"
    debootstrap --variant=minbase --include=git --cache-dir="$base/debootstrap-cache" \
        "$release" "$root" "$mirror" >"$base/debootstrap.log" 2>&1 ||
        { tail -n 20 "$base/debootstrap.log" >&2; echo "debootstrap failed" >&2; exit 1; }
    echo "== root made ($((SECONDS - start)) s)"

    # What a newcomer's machine has and a bare root lacks: a name server, and no services started
    # by package installs (there is no init here).
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"

    mount -t proc proc "$root/proc"
    mount --bind /sys "$root/sys"
    mount -o remount,bind,ro "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    mount --bind "$base/apt-cache" "$root/var/cache/apt/archives"

    # The clone, as the newcomer makes it: root's own home, mode 0700.
    git clone --quiet --no-hardlinks "$repo" "$root/root/mirelo"
    git -C "$root/root/mirelo" reset --quiet --hard "$commit"
    chmod 700 "$root/root"
}

fresh_root_run() {
    local script=${!#}
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
        TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        "${@:1:$#-1}" /bin/bash -lc "$script" </dev/null
}
