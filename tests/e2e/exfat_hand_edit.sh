#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On exFAT, which keeps no change time: while the program runs, another key of its settings file
# is edited in place with the file's size and times kept. A change in the window and a close
# later, the file holds both the hand edit and the window's change. Run as an ordinary user.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
use_ordinary_user
skip_without mount.exfat-fuse mkfs.exfat losetup
# The driver asks for a block device, which only root can set up from an image.
[ "$(id -u)" -eq 0 ] || skip "needs root for a loop device"

disk=$e2e_work/disk
image=$e2e_work/disk.img
mkdir -m 755 "$disk"
truncate -s 64M "$image"
mkfs.exfat "$image" >"$e2e_work/mkfs.log" 2>&1 || fail "mkfs.exfat"
loop=$(losetup -f --show "$image" 2>"$e2e_work/losetup.log") ||
    skip "no loop device here"
e2e_loops+=("$loop")
mount.exfat-fuse -o "uid=$user_uid,gid=$user_gid" "$loop" "$disk" >"$e2e_work/exfat.log" 2>&1 ||
    fail "mount.exfat-fuse"
e2e_mounts+=("$disk")
cp "$e2e_program" "$disk/mirelo" || fail "cannot copy the program"
ini=$disk/Mirelo.ini
printf '[Link]\r\nUrl.Count=1\r\nUrl.0=http://example.jp/\r\n[Note]\r\nWho=aaaa\r\n' >"$ini"

start_program_as_user "$disk/mirelo" "$(user_dir runtime 700)" mirelo || exit 1
pid=$app_pid
wait_window "$pid"

# The hand edit: the same size, written in place, the old times put back.
times=$(stat -c %Y.%Z "$ini")
cp -p "$ini" "$e2e_work/backup.ini"
sed 's/Who=aaaa/Who=bbbb/' "$e2e_work/backup.ini" >"$e2e_work/edited.ini"
cat "$e2e_work/edited.ini" >"$ini"
touch -r "$e2e_work/backup.ini" "$ini"
expect_eq "the hand edit keeps the size" "$(stat -c %s "$e2e_work/backup.ini")" "$(stat -c %s "$ini")"
expect_eq "the hand edit keeps the times (exFAT keeps no change time)" "$times" \
    "$(stat -c %Y.%Z "$ini")"

# The window's change: a tag copied on the font page goes into the history.
typical_request
close_program "$pid"
expect_crlf "$ini"
expect_ini "$ini" Note Who bbbb
expect_ini "$ini" Link Url.0 "http://example.jp/"
expect_ini "$ini" Font UserTag.0 '<font size=4 ><b>見本だよ♪</b></font>'
e2e_log "passed"
