#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The everyday use: size 4 and bold on the font page, copy the tag, find it in the tag history,
# and find the history in the settings file after the window is closed.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

tag='<font size=4 ><b>見本だよ♪</b></font>'
start_fresh_copy
# The focus starts on the tab row.
typical_request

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
