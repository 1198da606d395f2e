#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# With a clipboard manager that takes texts over at exit (csd-clipboard, Cinnamon's), the copied
# tag goes to the manager when the window closes, and no process of the program is left.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

start_clipboard_manager

start_fresh_copy
keys Tab Tab Tab space Tab Tab Tab Tab Tab space
expect_clipboard "the font tag is copied" '<font ><b>見本だよ♪</b></font>'
close_program "$pid"
expect_processes "no process of the program is left within a second" "$dir" 0
sleep 1
expect_processes "no process of the program is left a second later" "$dir" 0 0
expect_eq "the manager holds the clipboard" "$(selection_owner CLIPBOARD_MANAGER)" \
    "$(selection_owner CLIPBOARD)"
expect_clipboard_bytes "the manager serves the tag" '<font ><b>見本だよ♪</b></font>'
exited "$manager_pid" && fail "the clipboard manager ended"
grep -q "Unable to receive an event from the clipboard manager" "$e2e_work/mirelo.log" &&
    fail "the program did not hear back from the clipboard manager"
e2e_log "passed"
