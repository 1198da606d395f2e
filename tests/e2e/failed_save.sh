#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A settings file the user may not write: the close shows the error box, then asks whether to
# close without saving. No keeps the window; Yes ends the program; SIGTERM ends it within
# 5 seconds without asking. The file keeps its bytes throughout. Run as an ordinary user, for
# whom the file's mode counts.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
use_ordinary_user

dir=$(user_dir app 755) || exit 1
cp "$e2e_program" "$dir/mirelo"
ini=$dir/Mirelo.ini
printf '[Link]\r\nUrl.Count=1\r\nUrl.0=http://example.jp/\r\n' >"$ini"
chown "$user_uid:$user_gid" "$ini" 2>/dev/null
chmod 444 "$ini"
cp "$ini" "$e2e_work/before.ini"

# start_and_change NAME: starts the program as the user and gives it something to save (a tag
# copied on the font page goes into its history).
start_and_change() {
    start_program_as_user "$dir/mirelo" "$(user_dir "runtime-$1" 700)" "$1" || exit 1
    pid=$app_pid
    wait_window "$pid"
    main=$window
    typical_request
}

# close_and_answer KEY: Alt+F4, OK in the error box, then KEY in the question (both boxes carry
# the application title, the program file's name).
close_and_answer() {
    window=$main
    keys alt+F4
    wait_dialog "$pid" "$main" mirelo
    keys Return
    wait_gone "$window"
    wait_dialog "$pid" "$main" mirelo
    keys "$1"
}

start_and_change first
close_and_answer Return # No, the default
window=$main
wait_for 5 "the window to take the focus again" is_active "$main"
exited "$pid" && fail "No ended the program"
xwininfo -id "$main" | grep -q IsViewable || fail "No closed the window"
e2e_log "ok: No keeps the window"
close_and_answer y # Yes
wait_exit "$pid" 5
expect_eq "the program ends normally after Yes" 0 "$exit_status"
cmp -s "$ini" "$e2e_work/before.ini" || fail "the settings file changed"
e2e_log "ok: Yes ends the program, the file as it was"

start_and_change second
kill -TERM "$pid"
expect_gone_within "$pid" 5 "SIGTERM ends the program whose save fails"
cmp -s "$ini" "$e2e_work/before.ini" || fail "the settings file changed"
[ "$(ls -A "$dir")" = "$(printf 'Mirelo.ini\nmirelo')" ] || fail "left beside the file: $(ls -A "$dir")"
e2e_log "passed"
