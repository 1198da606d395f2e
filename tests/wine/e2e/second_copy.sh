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
before=$(stat -c '%s %y %i' "$ini")
before_sum=$(cksum <"$ini")
listing() { find "$dir" "$appdata" -newer "$e2e_work/started" -print 2>/dev/null | sort; }

start_program "$dir" "" first
first=$app_pid
wait_window "$first"
first_window=$window

# Another Windows program takes the focus (Wine's notepad), as when the user starts the second
# copy from elsewhere.
(cd "$e2e_work" && exec "$loader" notepad) >"$e2e_work/notepad.log" 2>&1 &
notepad=$!
e2e_pids+=("$notepad")
# Wine names a window's X class after its program file.
notepad_window() { xdotool search --onlyvisible --classname '^notepad\.exe$' 2>/dev/null | head -n1; }
notepad_shown() { [ -n "$(notepad_window)" ]; }
wait_for 20 "the other program's window" notepad_shown
other=$(notepad_window)
activate "$other"
# Wine's own foreground window: the X window manager need not follow when a Windows program
# brings another process's window to the front (openbox keeps the focus where it was), so the
# check asks Wine which window is in front.
foreground() { "$loader" "${WINE_FOREGROUND:?the foreground probe}" 2>/dev/null | tr -d '\r'; }
is_foreground() { [ "$(foreground)" = Mirelo ]; }
is_foreground && fail "Wine has the first copy's window in front before the second copy starts"

touch "$e2e_work/started"
sleep 1
start_program "$dir" "" second
second=$app_pid
end=$((SECONDS + 20))
while ! exited "$second"; do
    ((SECONDS < end)) || fail "the second copy did not end"
    [ "$(any_windows "$second" | wc -l)" -eq 0 ] || fail "the second copy showed a window"
    sleep 0.05
done
wait_exit "$second" 1
expect_eq "the second copy ends normally" 0 "$exit_status"

kill -0 "$first" 2>/dev/null || fail "the first copy ended too"
expect_eq "windows titled Mirelo on the screen" "$first_window" "$(all_program_windows)"
wait_for 5 "the first copy's window to come to the front" is_foreground
e2e_log "ok: the first copy's window is in front again (Wine's foreground window)"
expect_eq "the settings file after the second copy (size, time, inode)" "$before" \
    "$(stat -c '%s %y %i' "$ini")"
expect_eq "the settings file's bytes after the second copy" "$before_sum" "$(cksum <"$ini")"
expect_eq "files the second copy wrote" "" "$(listing)"

window=$first_window
close_program "$first"
expect_ini "$ini" Font UserTag.0 '<font size=2 >earlier</font>'
e2e_log "passed"
