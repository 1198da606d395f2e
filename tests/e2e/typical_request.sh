#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The everyday use: size 4 and bold on the font page, copy the tag, find it in the tag history,
# and find the history in the settings file after the window is closed.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

tag='<font size=4 ><b>見本だよ♪</b></font>'
start_fresh_copy

# The focus starts on the tab row. Tab reaches the size list; from "なし" with nothing selected,
# each Down chooses the next item: なし, 1, 2, 3, 4.
keys Tab Down Down Down Down Down
# Button1, then the bold box.
keys Tab Tab space
# Italic, underline, strike-out, the output field, then the copy button.
keys Tab Tab Tab Tab Tab space
expect_clipboard "the copied tag" "$tag"

# The output field was emptied by the copy: a second copy puts an empty text on the clipboard.
keys space
expect_clipboard "a second copy copies the emptied field" ""

# The sample memo, then the tag history: Down picks its first entry, which is then copied out of
# the box with the ordinary edit keys.
keys Tab Tab Down ctrl+a ctrl+c
expect_clipboard "the first entry of the tag history" "$tag"

close_program "$pid"
ini=$dir/Mirelo.ini
expect_crlf "$ini"
expect_ini "$ini" Font UserTag.Count 1
expect_ini "$ini" Font UserTag.0 "$tag"
expect_ini "$ini" Propaty RecTag 1
[ -e "$e2e_work/elsewhere/Mirelo.ini" ] && fail "a settings file was written in the working folder"
e2e_log "passed"
