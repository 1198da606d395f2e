#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The keyboard as the window was designed for, and the radio group's rows under the mouse: Tab and
# Shift+Tab into a set of radio buttons land on its selected button, where a Space changes
# nothing and the arrows move the choice; Enter presses a focused button; a click at the right
# end of each row of the radio group selects that row.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# Which control has the focus is read on the accessibility bus.
start_accessibility_bus
start_fresh_copy

# expect_focus WHAT NAME ROLE: the control named NAME (of that role) has the keyboard focus.
expect_focus() { expect_state "$1" "$2" focused --role "$3"; }

# expect_checked WHAT NAME YES|NO: whether the radio button NAME is selected.
expect_checked() {
    local states
    states=$(atspi "$pid" states "$2" --role "radio button") || fail "$1: no $2"
    if grep -qx checked <<<"$states"; then [ "$3" = yes ]; else [ "$3" = no ]; fi ||
        fail "$1: $2 checked is not $3"
    e2e_log "ok: $1"
}

# The image page, from its tab backwards: the entry of the alternative text, three check boxes,
# the copy button, the output field, DELETE, the server list, then the pair of radio buttons, none
# of which had the focus yet.
keys ctrl+Tab ctrl+Tab
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
expect_focus "Shift+Tab into the image page's pair lands on the selected one" "パスを含む" \
    "radio button"
keys space
expect_checked "a Space there keeps the choice" "パスを含む" yes
expect_checked "a Space there selects nothing else" "ファイル名のみ" no
keys Right
expect_checked "Right moves the choice" "ファイル名のみ" yes
keys Tab shift+Tab
expect_focus "Shift+Tab back lands on the new choice" "ファイル名のみ" "radio button"
keys shift+Tab Tab
expect_focus "Tab back lands on the new choice" "ファイル名のみ" "radio button"
keys space
expect_checked "a Space there keeps it" "ファイル名のみ" yes

close_program "$pid"
ini=$dir/Mirelo.ini
expect_ini "$ini" Image Path1 0
expect_ini "$ini" Image Path2 1

# The settings page, from its tab backwards: the font tag option, then the radio group.
start_fresh_copy
keys ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab
keys shift+Tab shift+Tab
expect_focus "Shift+Tab into the radio group lands on the selected item" "代替文字は空白" \
    "radio button"
keys space
expect_checked "a Space there keeps the choice" "代替文字は空白" yes
keys Down
expect_checked "Down moves the choice" "代替文字は「ファイルサイズ」を使用する" yes

# A click at the right end of each row of the radio group: the group's last pixel column, in the
# middle of the row's height.
read -r gx _ gw _ < <(control_rect "$pid" "<img>" --role "panel")
for item in "代替文字は「ファイル名」を使用する" "代替文字は空白" "代替文字は「ファイルサイズ」を使用する"; do
    read -r _ y _ h < <(control_rect "$pid" "$item" --role "radio button")
    activate "$window"
    timeout 5 xdotool mousemove $((gx + gw - 1)) $((y + h / 2)) sleep 0.1 click 1 ||
        fail "click at the right end of $item"
    expect_checked "a click at the right end of the row selects $item" "$item" yes
done

close_program "$pid"
expect_ini "$dir/Mirelo.ini" Propaty Alt 1

start_fresh_copy
# Enter on the link page's MAIL button gives the mail link pattern; Enter on the copy button
# copies it. The page's controls: the output field, the copy button, URL, MAIL.
keys ctrl+Tab ctrl+Tab ctrl+Tab Tab Tab Tab Tab
expect_focus "Tab reaches MAIL" "MAIL" "push button"
keys Return
keys shift+Tab shift+Tab Return
expect_clipboard "Enter on MAIL, then Enter on the copy button" '<a href="mailto:"></a>'

close_program "$pid"
e2e_log "passed"
