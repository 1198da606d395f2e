#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program carried on a FAT32 stick (an image through the user-space FAT driver, which sets no
# mode and no owner): run after run as an ordinary user, each adding a tag to the history and
# closing; the settings file holds every entry, in the order of the runs, and nothing else is
# left beside it.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
use_ordinary_user
# FUSE 3 names its unmounter fusermount3; only some releases add the old name beside it.
skip_without fusefat mkfs.vfat fusermount3

stick=$e2e_work/stick
image=$e2e_work/stick.img
mkdir -m 755 "$stick"
mkfs.vfat -F 32 -C "$image" 40000 >"$e2e_work/mkfs.log" 2>&1 || fail "mkfs.vfat"
if [ "$(id -u)" -eq 0 ]; then
    fusefat -o rw+,allow_other "$image" "$stick" >"$e2e_work/fusefat.log" 2>&1 || fail "fusefat"
else
    # An ordinary user mounts it only where the system lets users use FUSE (some containers keep
    # /dev/fuse to root, and the driver then fails after it has reported success).
    [ -r /dev/fuse ] && [ -w /dev/fuse ] ||
        skip "this user cannot use /dev/fuse"
    fusefat -o rw+ "$image" "$stick" >"$e2e_work/fusefat.log" 2>&1 ||
        skip "this user cannot mount with FUSE"
fi
e2e_mounts+=("$stick")
grep -q " $stick fuse" /proc/mounts || fail "the image is not mounted"
# The program without its debugging information: the stick is small and slow.
objcopy --strip-debug "$e2e_program" "$e2e_work/mirelo" && cp "$e2e_work/mirelo" "$stick/mirelo" ||
    fail "cannot copy the program"
ini=$stick/Mirelo.ini

for run in 1 2 3; do
    start_program_as_user "$stick/mirelo" "$(user_dir "runtime-$run" 700)" "run-$run" || exit 1
    pid=$app_pid
    wait_window "$pid"
    # Size "$run" and bold on the font page, then the copy button.
    keys Tab
    for ((i = 0; i <= run; i++)); do keys Down; done
    keys Tab Tab space
    keys Tab Tab Tab Tab Tab space
    expect_clipboard "run $run: the copied tag" "<font size=$run ><b>見本だよ♪</b></font>"
    close_program "$pid"
    expect_crlf "$ini"
    expect_ini "$ini" Font UserTag.Count "$run"
    for ((i = 0; i < run; i++)); do
        expect_ini "$ini" Font "UserTag.$i" "<font size=$((i + 1)) ><b>見本だよ♪</b></font>"
    done
    expect_eq "run $run: the files on the stick" "Mirelo.ini mirelo" "$(ls -A "$stick" | xargs)"
done
e2e_log "passed"
