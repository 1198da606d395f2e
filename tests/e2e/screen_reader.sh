#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window as a screen reader meets it on the AT-SPI bus: every control of every page shows with
# its role and a name, no hidden state field or composer button is there, and the everyday use
# (size 4, bold, copy) works through accessible actions and keys alone, with the tag found on the
# clipboard, in the tag history and, after the close, in the settings file.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

tag='<font size=4 ><b>見本だよ♪</b></font>'
start_accessibility_bus
start_fresh_copy
atspi "$pid" wait || fail "the window is not on the accessibility bus"

# Everything a screen reader hears about the program is checked while it is heard, page by page.
start_atspi_listener "$pid" "$e2e_work/events.txt"

atspi "$pid" walk >"$e2e_work/walk.txt" 2>&1 || { cat "$e2e_work/walk.txt" >&2; fail "the walk"; }
sed 's/^/    /' "$e2e_work/walk.txt"
e2e_log "ok: every control of every page shows with a role and a name; nothing hidden is there"
# The walk ends on the font page.

expect_text "the size box reads its start text" "サイズ (size)" "なし" --role "combo box"
# Qt's bridge offers no action that chooses an entry of a combo box (its entries can only be
# selected in the closed list), so the size is chosen as a listener does: the focus on the box,
# then Down through AT-SPI's own keyboard, from "なし" with nothing selected: なし, 1, 2, 3, 4.
activate "$window"
atspi "$pid" do "サイズ (size)" SetFocus --role "combo box" || fail "focus on the size box"
expect_state "the size box has the focus" "サイズ (size)" focused --role "combo box"
atspi "$pid" keys Down Down Down Down Down || fail "keys through AT-SPI"
expect_text "size 4 chosen" "サイズ (size)" 4 --role "combo box"
expect_text "the font tag with size 4" "フォントタグの出力" '<font size=4 >見本だよ♪</font>'

atspi "$pid" do 太字 Toggle || fail "tick 太字"
expect_state "太字 is ticked" 太字 checked
expect_text "the font tag with size 4 and bold" "フォントタグの出力" "$tag"

atspi "$pid" do "クリップボードへ" Press || fail "press クリップボードへ"
expect_clipboard "the copied tag" "$tag"
expect_text "the output field emptied by the copy" "フォントタグの出力" ""
history=$(atspi "$pid" items "タグ履歴" --role "combo box") || fail "no tag history entries"
expect_eq "the tag history, as a screen reader lists it" "$tag" "$history"

stop_process "$atspi_listener"
# A hidden control announces nothing, not even the changes of its contents: no text event comes
# from a control that its page does not list, and nothing comes without a role.
hidden_events=$(awk -F'\t' '($1 ~ /^object:text-/ && $5 == "-1") || $2 == "invalid"' \
    "$e2e_work/events.txt")
expect_eq "events from controls a listener cannot reach" "" "$hidden_events"
grep -q "^object:text-changed:insert.*フォントタグの出力" "$e2e_work/events.txt" ||
    fail "the listener heard nothing of the output field"

close_program "$pid"
ini=$dir/Mirelo.ini
expect_ini "$ini" Font UserTag.Count 1
expect_ini "$ini" Font UserTag.0 "$tag"
e2e_log "passed"
