#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A second start while the first copy runs: the second copy shows no window of its own, ends by
# itself, brings the first copy's window to the front and leaves the settings file alone. The
# first copy starts after a copy that was killed, whose marker is still there.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

dir=$(new_program_dir app)
runtime=$(new_runtime_dir runtime)
ini=$dir/Mirelo.ini
# Settings of an earlier run, so that there is a file for the second copy to (not) touch.
cp932 \
    '[Form]' \
    'Position.X=240' \
    'Position.Y=150' \
    '[Font]' \
    'UserTag.Count=1' \
    'UserTag.0=<font size=2 >earlier</font>' >"$ini" || fail "cannot write the earlier settings"
touch -d '2001-02-03 04:05:06' "$ini"
before=$(file_state "$ini")

# A copy killed while it ran leaves its marker behind, and saves nothing; the next start runs as
# the first copy all the same.
start_program "$dir" "$runtime" killed
killed=$app_pid
wait_window "$killed"
[ -e "$runtime/Ident7850.lock" ] || fail "the running copy has no marker"
kill -KILL "$killed"
stop_process "$killed"
[ -e "$runtime/Ident7850.lock" ] || fail "the killed copy left no marker behind"
e2e_log "ok: a killed copy left its marker behind"

start_program "$dir" "$runtime" first
first=$app_pid
wait_window "$first"
first_window=$window
expect_eq "the first copy's window at the saved place" "240 150" "$(frame_origin "$first_window")"

focus_elsewhere "$first_window"
second_copy_defers "$dir" "$runtime" "$first" "$first_window" 15
expect_eq "the settings file after the second copy (size, time, inode, bytes)" "$before" \
    "$(file_state "$ini")"

# The first copy goes on as before and saves at its close what it loaded at its start.
window=$first_window
close_program "$first"
expect_crlf "$ini"
expect_ini "$ini" Form Position.X 240
expect_ini "$ini" Form Position.Y 150
expect_ini "$ini" Font UserTag.Count 1
expect_ini "$ini" Font UserTag.0 '<font size=2 >earlier</font>'
expect_ini "$ini" Seikei Tags.Count 8
e2e_log "passed"
