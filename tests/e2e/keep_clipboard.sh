#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The copied tag outlives the window: copied on each kind of page, it is still on the clipboard,
# byte for byte, after Alt+F4, served by one process the program left behind without a window. As
# soon as another program copies, that process ends.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# copy_and_close PAGE EXPECTED KEYS...: starts a fresh copy, copies on PAGE with KEYS, closes the
# window and checks what is left.
round=0
copy_and_close() {
    local page=$1 expected=$2
    shift 2
    round=$((round + 1))
    start_fresh_copy
    "$@"
    expect_clipboard "$page page: the tag is copied" "$expected"
    expect_processes "$page page: nothing else runs while the window is open" "$dir" 1 0

    close_program "$pid"
    expect_clipboard_bytes "$page page: the tag outlives the window" "$expected"
    expect_processes "$page page: one process serves it" "$dir" 1 0
    local keeper
    keeper=$(program_processes "$dir")
    [ "$keeper" != "$pid" ] || fail "$page page: the window's own process is still there"
    [ -z "$(any_windows "$keeper")" ] || fail "$page page: the serving process shows a window"
    [ "$(readlink "/proc/$keeper/cwd")" = / ] ||
        fail "$page page: the serving process keeps the folder it started in"

    set_clipboard "another program's text $round"
    expect_processes "$page page: the serving process ends when another program copies" "$dir" 0
    expect_clipboard_bytes "$page page: the other program's text stays" \
        "another program's text $round"
    rm -rf "$dir" "$e2e_work/runtime"
}

# Font page: size list, colour button, bold; italic, underline, strike-out, the output field, the
# copy button.
font() { keys Tab Tab Tab space Tab Tab Tab Tab Tab space; }
copy_and_close font '<font ><b>見本だよ♪</b></font>' font

# Formatting page: its first control is the copy button.
formatting() { keys ctrl+Tab Tab space; }
copy_and_close formatting 'タグ見本だよ♪' formatting

# Image page: the source field; the browse button, the path choice, the server list, its DELETE
# button, the output field, the copy button.
image() {
    keys ctrl+Tab ctrl+Tab Tab
    type_text 'cat.gif'
    keys Tab Tab Tab Tab Tab Tab space
}
copy_and_close image '<img src="cat.gif">' image

# Link page: past the output field, the copy button, "URL" and "MAIL", the URL list takes an
# address on Enter; "URL" builds the link, then the copy button.
link() {
    keys ctrl+Tab ctrl+Tab ctrl+Tab Tab Tab Tab Tab Tab
    type_text 'http://example.jp/bbs/'
    keys Return shift+Tab shift+Tab space shift+Tab space
}
copy_and_close link '<a href="http://example.jp/bbs/"></a>' link
e2e_log "passed"
