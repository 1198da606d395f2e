#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Logout, shutdown or a closed terminal end the program with a signal: the everyday request made,
# SIGTERM (then SIGHUP) ends it within 5 seconds, the history entry is in the settings file and
# the copied tag is still on the clipboard, as after a close. A session manager may send SIGTERM
# again and again: more of them all the while it ends change none of that.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

tag='<font size=4 ><b>見本だよ♪</b></font>'
# Each round: the signal, and after a ':' how many are sent at most, one after the other while it
# runs (about a millisecond apart: each look at whether it runs takes that long).
for round in TERM HUP TERM:1000; do
    signal=${round%%:*}
    count=1
    [[ $round == *:* ]] && count=${round#*:}
    dir=$(new_program_dir "app-$signal-$count")
    start_program "$dir" "$(new_runtime_dir "runtime-$signal-$count")" "mirelo-$signal-$count"
    pid=$app_pid
    wait_window "$pid"
    typical_request

    kill -s "$signal" "$pid" || fail "cannot signal the program"
    # The rest while it ends: its save, and the hand-over of the clipboard to its keeper.
    sent=1
    while ((sent < count)) && ! exited "$pid" && kill -s "$signal" "$pid" 2>/dev/null; do
        ((sent += 1))
    done
    e2e_log "SIG$signal sent $sent times"
    expect_gone_within "$pid" 5 "SIG$signal ($count) ends the program"
    expect_eq "the exit status after SIG$signal" $((128 + $(kill -l "$signal"))) "$exit_status"
    ini=$dir/Mirelo.ini
    expect_crlf "$ini"
    expect_ini "$ini" Font UserTag.Count 1
    expect_ini "$ini" Font UserTag.0 "$tag"
    expect_clipboard "the tag on the clipboard after SIG$signal" "$tag"
done
e2e_log "passed"
