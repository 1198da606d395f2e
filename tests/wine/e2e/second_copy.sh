#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A second start of mirelo.exe while the first copy runs: the second copy shows no window, ends
# by itself, brings the first copy's window to the front (Windows' foreground window) and writes
# nothing.
source "$(dirname "$0")/lib.sh"
wine_e2e_begin "$@"

dir=$(new_program_dir app)
ini=$dir/Mirelo.ini
cp932 \
    '[Font]' \
    'UserTag.Count=1' \
    'UserTag.0=<font size=2 >earlier</font>' >"$ini" || fail "cannot write the earlier settings"
touch -d '2001-02-03 04:05:06' "$ini"
before=$(file_state "$ini")
listing() { find "$dir" "$appdata" -newer "$e2e_work/started" -print 2>/dev/null | sort; }

start_program "$dir" "" first
first=$app_pid
wait_window "$first"
first_window=$window

# Another Windows program takes the focus (Wine's notepad).
focus_elsewhere "$first_window"
# The listing below names what changed after this moment, a whole second before the start.
touch "$e2e_work/started"
sleep 1
second_copy_defers "$dir" "" "$first" "$first_window" 20
expect_eq "the settings file after the second copy (size, time, inode, bytes)" "$before" \
    "$(file_state "$ini")"
expect_eq "files the second copy wrote" "" "$(listing)"

window=$first_window
close_program "$first"
expect_ini "$ini" Font UserTag.0 '<font size=2 >earlier</font>'
e2e_log "passed"
