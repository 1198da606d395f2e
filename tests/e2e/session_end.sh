#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Logout, shutdown or a closed terminal end the program with a signal: the everyday request made,
# SIGTERM (then SIGHUP) ends it within 5 seconds, the history entry is in the settings file and
# the copied tag is still on the clipboard, as after a close.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

tag='<font size=4 ><b>見本だよ♪</b></font>'
for signal in TERM HUP; do
    dir=$(new_program_dir "app-$signal")
    start_program "$dir" "$(new_runtime_dir "runtime-$signal")" "mirelo-$signal"
    pid=$app_pid
    wait_window "$pid"
    # Size 4 and bold on the font page, then the copy button (as in the everyday request).
    keys Tab Down Down Down Down Down
    keys Tab Tab space
    keys Tab Tab Tab Tab Tab space
    expect_clipboard "the copied tag" "$tag"

    kill -s "$signal" "$pid" || fail "cannot signal the program"
    expect_gone_within "$pid" 5 "SIG$signal ends the program"
    expect_eq "the exit status after SIG$signal" $((128 + $(kill -l "$signal"))) "$exit_status"
    ini=$dir/Mirelo.ini
    expect_crlf "$ini"
    expect_ini "$ini" Font UserTag.Count 1
    expect_ini "$ini" Font UserTag.0 "$tag"
    expect_clipboard "the tag on the clipboard after SIG$signal" "$tag"
done
e2e_log "passed"
