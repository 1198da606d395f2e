#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Ten rounds of copy and close with the same program: each new copy of the program starts as usual
# (the serving process holds no single-instance marker), its copy ends the process the last round
# left, and at most one serving process is ever left.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

dir=$(new_program_dir app)
runtime=$(new_runtime_dir runtime)
for round in $(seq 10); do
    start_program "$dir" "$runtime" "mirelo-$round"
    pid=$app_pid
    wait_window "$pid"
    # Font page: the output field, typed over, then the copy button.
    keys Tab Tab Tab Tab Tab Tab Tab ctrl+a
    type_text "round $round"
    keys Tab space
    expect_clipboard "round $round: copied" "round $round"
    expect_processes "round $round: the last round's serving process has ended" "$dir" 1
    close_program "$pid"
    expect_processes "round $round: one process is left" "$dir" 1 0
    expect_clipboard_bytes "round $round: the tag outlives the window" "round $round"
done

set_clipboard "the end"
expect_processes "the serving process ends when another program copies" "$dir" 0
e2e_log "passed"
