#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A tag larger than the X server's largest request outlives the window whole: the process the
# program leaves behind hands it over in pieces (INCR), and where a clipboard manager runs, the
# manager gets all of it (Qt alone would hand it a clipboard without the text). The server here
# takes requests of at most 4 MiB, so that the tag need not be huge.
source "$(dirname "$0")/lib.sh"
e2e_xvfb_args=(-maxbigreqsize 1)
e2e_begin "$@"

skip_without csd-clipboard python3

# Just over 4 MiB of a tag, with Japanese at both ends.
python3 -c '
import sys
body = "<b>0123456789 abcdefghij</b>" * 160000
sys.stdout.write("<p>大きな" + body[:4400000] + "タグ</p>")' >"$e2e_work/large.txt"
large=$(cat "$e2e_work/large.txt")
size=$(wc -c <"$e2e_work/large.txt")

# copy_large_and_close WHAT: pastes the tag into the formatting page's output field, copies it and
# closes the window.
copy_large_and_close() {
    start_fresh_copy
    xclip -selection clipboard -i "$e2e_work/large.txt" >/dev/null 2>&1 || fail "xclip -i"
    local other
    other=$(selection_owner CLIPBOARD)
    # The copy button, the sample entry field, the sample list, the output field: the tag is
    # pasted there, then copied with the button. A long line keeps the program busy for a while.
    keys ctrl+Tab Tab Tab Tab Tab ctrl+a ctrl+v shift+Tab shift+Tab shift+Tab space
    copied() { [ "$(selection_owner CLIPBOARD)" != "$other" ]; }
    wait_for 90 "$1: the copy of the large tag" copied
    expect_eq "$1: the size of the copied tag" "$size" \
        "$(timeout 20 xclip -selection clipboard -target UTF8_STRING -o | wc -c)"
    close_program "$pid"
}

copy_large_and_close "no clipboard manager"
expect_processes "no clipboard manager: one process serves the tag" "$dir" 1
expect_clipboard_bytes "no clipboard manager: the tag outlives the window" "$large"
expect_clipboard_bytes "no clipboard manager: the tag as STRING" \
    "$(printf '%s' "$large" | sed 's/大きな/???/; s/タグ/??/')" STRING
set_clipboard "another program's text"
expect_processes "the serving process ends when another program copies" "$dir" 0
rm -rf "$dir" "$e2e_work/runtime"

start_clipboard_manager
copy_large_and_close "a clipboard manager"
# The manager takes the tag over from the process left behind, which then ends.
expect_processes "a clipboard manager: no process of the program is left" "$dir" 0 30
expect_eq "a clipboard manager: the manager holds the clipboard" \
    "$(selection_owner CLIPBOARD_MANAGER)" "$(selection_owner CLIPBOARD)"
expect_clipboard_bytes "a clipboard manager: the manager serves the whole tag" "$large"
e2e_log "passed"
