#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A settings file with Windows' read-only attribute (for Wine, a file without write permission),
# as an ordinary user, who cannot write it: the close shows the error box, then asks whether to
# close without saving; Yes ends the program, and the file keeps its bytes.
source "$(dirname "$0")/lib.sh"
wine_e2e_begin "$@"
use_ordinary_user
wine_e2e_prefix user

dir=$(user_dir app 755) || exit 1
unpacked=$(new_program_dir unpacked) || exit 1
cp -r "$unpacked/." "$dir/"
[ "$(id -u)" -eq 0 ] && chown -R "$user_uid:$user_gid" "$dir"
ini=$dir/Mirelo.ini
printf '[Link]\r\nUrl.Count=1\r\nUrl.0=http://example.jp/\r\n' >"$ini"
[ "$(id -u)" -eq 0 ] && chown "$user_uid:$user_gid" "$ini"
chmod 444 "$ini"
cp "$ini" "$e2e_work/before.ini"

start_exe "$dir/mirelo.exe" first user
pid=$app_pid
wait_window "$pid"
main=$window
typical_request

# Alt+F4: OK in the error box, then Yes in the question; both carry the application title.
keys alt+F4
wait_dialog "$pid" "$main" mirelo
e2e_log "ok: the error box"
error_box=$window
keys Return
wait_gone "$error_box"
wait_dialog "$pid" "$main" mirelo
e2e_log "ok: the question"
keys y
wait_exit "$pid" 10
expect_eq "the program ends normally after Yes" 0 "$exit_status"
cmp -s "$ini" "$e2e_work/before.ini" || fail "the settings file changed"
e2e_log "ok: the file as it was"
e2e_log "passed"
