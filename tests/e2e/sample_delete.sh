#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# DELETE beside the tag sample list, driven by the mouse: a click on a sample and two clicks on
# DELETE remove that one sample only, and a double-click on the empty part of the list afterwards
# reports that no sample is selected and hands nothing over to the output field.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# format_page_point CONTROL [ROW | blank]: where to click on the formatting page, as "X Y" in the
# window's client area. The page lies 2 pixels right of and 25 pixels below the client area's
# corner, under the row of tabs, and holds its controls at their designed places; the sample list
# has a one-pixel frame and rows 13 pixels high. Only this function knows the layout, so that a
# lookup of the controls by name can take its place.
format_page_point() {
    local x=2 y=25
    case $1 in
    ListBox1) # 12, 41, 393 x 105 on the page
        if [ "${2:-0}" = blank ]; then
            echo $((x + 12 + 40)) $((y + 41 + 105 - 5))
        else
            echo $((x + 12 + 40)) $((y + 41 + 1 + 13 * ${2:-0} + 6))
        fi
        ;;
    Button11) echo $((x + 356 + 24)) $((y + 17 + 10)) ;; # DELETE: 356, 17, 49 x 20
    Button4) echo $((x + 308 + 48)) $((y + 151 + 12)) ;;  # クリップボードへ: 308, 151, 97 x 25
    *) return 1 ;;
    esac
}

# click_on CONTROL [ROW | blank]: a click of the left button there.
click_on() {
    local point
    point=$(format_page_point "$@") || fail "no place known for $*"
    activate "$window"
    # shellcheck disable=SC2086 # the point is two words, X and Y
    timeout 5 xdotool mousemove --window "$window" $point click 1 || fail "click on $*"
}

start_fresh_copy
main=$window
keys ctrl+Tab

# A press and release on the third sample, then DELETE twice: only that sample goes, as no other
# sample is selected in its place.
click_on ListBox1 2
click_on Button11
click_on Button11

# A double-click on the empty part of the list below the seven samples left: the index error in
# the program's error box (captioned with the program's name), closed with Enter.
# shellcheck disable=SC2046 # the point is two words, X and Y
double_click $(format_page_point ListBox1 blank)
wait_dialog "$pid" "$main" mirelo
e2e_log "ok: the error box opened"
keys Return
wait_gone "$window"
window=$main

# No sample was handed over: the output field still holds its designed text.
click_on Button4
expect_clipboard "the output field after the double-click" "タグ見本だよ♪"

close_program "$pid"
ini=$dir/Mirelo.ini
expect_ini "$ini" Seikei Tags.Count 7
expect_ini "$ini" Seikei Tags.1 "<big>フォント大</big>"
expect_ini "$ini" Seikei Tags.2 "<nobr>改行しない</nobr>"
expect_ini "$ini" Seikei Tags.6 "<center>中央揃え</center>"
e2e_log "passed"
