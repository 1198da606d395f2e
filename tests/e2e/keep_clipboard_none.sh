#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Nothing is left behind when the clipboard holds no text of the program's at close: when nothing
# was copied, when another program copied after it, and when the last copy was of an emptied field
# (an empty text leaves nothing to paste).
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# close_and_check WHAT EXPECTED: closes the window; no process of the program is left, at once
# and a second later, and the clipboard holds EXPECTED.
close_and_check() {
    close_program "$pid"
    expect_processes "$1: no process is left at close" "$dir" 0 0
    sleep 1
    expect_processes "$1: no process is left a second later" "$dir" 0 0
    expect_clipboard "$1: the clipboard is as it was" "$2"
    rm -rf "$dir" "$e2e_work/runtime"
}

start_fresh_copy
close_and_check "nothing copied" "<none>"

start_fresh_copy
keys ctrl+Tab Tab space
expect_clipboard "the sample text is copied" "タグ見本だよ♪"
set_clipboard "サンプル from another program"
close_and_check "another program copied last" "サンプル from another program"

start_fresh_copy
keys ctrl+Tab Tab space
expect_clipboard "the sample text is copied" "タグ見本だよ♪"
keys space
expect_clipboard "the emptied field is copied" ""
close_and_check "the last copy was empty" "<none>"
e2e_log "passed"
