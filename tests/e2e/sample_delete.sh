#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# DELETE beside the tag sample list, driven by the mouse: a click on a sample and two clicks on
# DELETE remove that one sample only, and a double-click on the empty part of the list afterwards
# reports that no sample is selected and hands nothing over to the output field.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# The controls are found by name on the accessibility bus, wherever they lie.
start_accessibility_bus
start_fresh_copy
main=$window
keys ctrl+Tab

# A press and release on the third sample, then DELETE twice: only that sample goes, as no other
# sample is selected in its place.
click_control "$pid" "<small>フォント小</small>" --role "list item"
click_control "$pid" DELETE --role "push button"
click_control "$pid" DELETE --role "push button"

# A double-click on the empty part of the list below the seven samples left: the index error in
# the program's error box (captioned with the program's name), closed with Enter.
read -r x y w h <<<"$(control_rect "$pid" 整形タグの一覧 --role list)"
activate "$window"
timeout 5 xdotool mousemove $((x + w / 2)) $((y + h - 6)) sleep 0.1 click --repeat 2 --delay 80 1 ||
    fail "double click below the samples"
wait_dialog "$pid" "$main" mirelo
e2e_log "ok: the error box opened"
atspi "$pid" rect "ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (-1)" --role label >/dev/null ||
    fail "the error box does not tell the index error"
e2e_log "ok: the error box tells the index error"
keys Return
wait_gone "$window"
window=$main

# No sample was handed over: the output field still holds its designed text.
click_control "$pid" クリップボードへ --role "push button"
expect_clipboard "the output field after the double-click" "タグ見本だよ♪"

close_program "$pid"
ini=$dir/Mirelo.ini
expect_ini "$ini" Seikei Tags.Count 7
expect_ini "$ini" Seikei Tags.1 "<big>フォント大</big>"
expect_ini "$ini" Seikei Tags.2 "<nobr>改行しない</nobr>"
expect_ini "$ini" Seikei Tags.6 "<center>中央揃え</center>"
e2e_log "passed"
