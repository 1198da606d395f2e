#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copy-out on the font page: walking past the size list chooses no size; size, colour (through the
# colour dialog), decorations and a typed sample all reach the copied tag; with the history option
# cleared on the settings page, a copy still copies but the history takes nothing more.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

start_fresh_copy
main=$window

# Through the size list and the colour button without choosing anything, then bold.
keys Tab Tab Tab space
# Italic, underline, strike-out, the output field, the copy button.
keys Tab Tab Tab Tab Tab space
expect_clipboard "bold, no size chosen" '<font ><b>見本だよ♪</b></font>'

# Back to the size list; Down past the end of the list stays on its last item, "7".
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
keys Down Down Down Down Down Down Down Down Down
# The colour button opens the colour dialog; its HTML field takes the colour, Enter accepts it.
keys Tab space
wait_dialog "$pid" "$main" "色を選択"
dialog=$window
keys alt+h ctrl+a
type_text '#0a80c0'
keys Return
wait_gone "$dialog"
window=$main
# Bold off, italic on, strike-out on.
keys Tab space Tab space Tab Tab space
# The output field, the copy button, the sample memo: a sample of the user's own.
keys Tab Tab Tab ctrl+a
type_text 'Hello & <you>'
keys shift+Tab space
expect_clipboard "size 7, colour, italic and strike-out around a typed sample" \
    '<font size=7 color=#0A80C0><i><s>Hello & <you></s></i></font>'

# Clear "フォントタグの履歴を取る" on the settings page: the focus enters the page at its first
# alternative-text item, and the check box follows.
keys ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab Tab space
# Back on the font page the focus returns to the copy button; back to bold, tick it, copy.
keys ctrl+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
keys Tab Tab Tab Tab Tab space
expect_clipboard "a copy with the history option cleared" \
    '<font size=7 color=#0A80C0><b><i><s>Hello & <you></s></i></b></font>'

close_program "$pid"
ini=$dir/Mirelo.ini
expect_crlf "$ini"
expect_ini "$ini" Font UserTag.Count 2
expect_ini "$ini" Font UserTag.0 '<font ><b>見本だよ♪</b></font>'
expect_ini "$ini" Font UserTag.1 '<font size=7 color=#0A80C0><i><s>Hello & <you></s></i></font>'
expect_ini "$ini" Propaty RecTag 0
e2e_log "passed"
