#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What one run leaves in the settings file, the next run starts with: the window's place, the
# options and the lists. A run that changes nothing writes the same file again.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

dir=$(new_program_dir app)
runtime=$(new_runtime_dir runtime)
ini=$dir/Mirelo.ini
mail='someone@example.jp'

start_program "$dir" "$runtime" first
pid=$app_pid
wait_window "$pid"

# Drag the window by its title bar to another place.
read -r fx fy < <(frame_origin "$window")
activate "$window"
timeout 5 xdotool mousemove $((fx + 150)) $((fy + 8)) mousedown 1 sleep 0.1 \
    mousemove_relative 10 10 sleep 0.1 mousemove_relative 40 30 sleep 0.1 \
    mousemove_relative 50 40 sleep 0.2 mouseup 1
wait_for 5 "the window to move" test "$(frame_origin "$window")" != "$fx $fy"
read -r mx my < <(frame_origin "$window")
e2e_log "window moved from $fx,$fy to $mx,$my"

# The font page, backwards from the tab row: the tag history's DELETE, the history, the sample
# memo, the copy button, the output field, then strike-out.
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
# Settings page, entered at its first alternative-text item: the third item, then the font tag
# history option cleared.
keys ctrl+shift+Tab Down Down Tab space
# Back on the font page at strike-out: the output field, the copy button. The history takes
# nothing now.
keys ctrl+Tab Tab Tab space
expect_clipboard "the copied tag" '<font ><s>見本だよ♪</s></font>'
# Image page, entered at its source field: the browse button, the path choice; the arrow key
# moves the choice to "ファイル名のみ".
keys ctrl+Tab ctrl+Tab Tab Tab Right
# Link page, entered at its output field: the copy button, "URL", "MAIL", the URL list, the mail
# list; Enter adds the address.
keys ctrl+Tab Tab Tab Tab Tab Tab
type_text "$mail"
keys Return
close_program "$pid"

expect_crlf "$ini"
expect_ini "$ini" Form Position.X "$mx"
expect_ini "$ini" Form Position.Y "$my"
expect_ini "$ini" Font UserTag.Count 0
expect_ini "$ini" Image Path1 0
expect_ini "$ini" Image Path2 1
expect_ini "$ini" Link Mail.Count 1
expect_ini "$ini" Link Mail.0 "$mail"
expect_ini "$ini" Propaty RecTag 0
expect_ini "$ini" Propaty Alt 2
cp "$ini" "$e2e_work/after-first.ini"

# The second run opens where the first one closed and holds the mail address in its list.
start_program "$dir" "$runtime" second
pid=$app_pid
wait_window "$pid"
expect_eq "the window's place in the second run" "$mx $my" "$(frame_origin "$window")"
keys ctrl+shift+Tab ctrl+shift+Tab Tab Tab Tab Tab Tab Tab Down ctrl+a ctrl+c
expect_clipboard "the mail list's entry in the second run" "$mail"
close_program "$pid"
cmp -s "$e2e_work/after-first.ini" "$ini" ||
    fail "the second run, which changed nothing, wrote another settings file"
e2e_log "ok: the second run wrote the same settings file"
e2e_log "passed"
