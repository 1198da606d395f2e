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
before=$(stat -c '%s %y %i' "$ini")
before_sum=$(cksum <"$ini")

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

# Another program takes the focus, as when the user starts the second copy from elsewhere.
xmessage -name other -geometry +600+400 "another program" >"$e2e_work/xmessage.log" 2>&1 &
e2e_pids+=($!)
wait_for 10 "the other program's window" xdotool search --onlyvisible --classname '^other$'
other=$(xdotool search --onlyvisible --classname '^other$' | head -n1)
activate "$other"

start_program "$dir" "$runtime" second
second=$app_pid
# While the second copy runs, the screen never shows more than the one window.
end=$((SECONDS + 15))
while ! exited "$second"; do
    ((SECONDS < end)) || fail "the second copy did not end"
    shown=$(any_windows "$second" | wc -l)
    [ "$shown" -eq 0 ] || fail "the second copy showed a window (or a message)"
    sleep 0.05
done
wait_exit "$second" 1
expect_eq "the second copy ends normally" 0 "$exit_status"

kill -0 "$first" 2>/dev/null || fail "the first copy ended too"
expect_eq "windows titled Mirelo on the screen" "$first_window" "$(all_program_windows)"
wait_for 5 "the first copy's window to come to the front" is_active "$first_window"
e2e_log "ok: the first copy's window is active again"
expect_eq "the settings file after the second copy (size, time, inode)" "$before" \
    "$(stat -c '%s %y %i' "$ini")"
expect_eq "the settings file's bytes after the second copy" "$before_sum" "$(cksum <"$ini")"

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
