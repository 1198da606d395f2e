#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copy-out on the image page: a typed source with spacing, border and alternative text, an entry of
# the server list, and the image tag again after the next change; the server list is kept.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

start_fresh_copy
server='http://example.jp/pics/a.png'

# The source field is the page's first control.
keys ctrl+Tab ctrl+Tab Tab
type_text 'cat.gif'
# The browse button, the path choice (Tab stops at its selected button), the server list: a new
# address and Enter add it to the list, and the address stays in the box.
keys Tab Tab Tab
type_text "$server"
keys Return
# Leaving the box neither picks the entry nor changes the output field: the DELETE button, the
# output field, the copy button.
keys Tab Tab Tab space
expect_clipboard "the image tag, after an address was added to the server list" '<img src="cat.gif">'

# Back to the server list; Down picks its entry, which goes to the output field as it is.
keys shift+Tab shift+Tab shift+Tab Down
keys Tab Tab Tab space
expect_clipboard "the picked server entry" "$server"

# hspace, border and an alternative text: the next change builds the image tag again.
keys Tab space Tab Tab space Tab
type_text 'kitty'
keys shift+Tab shift+Tab shift+Tab shift+Tab space
expect_clipboard "the tag with spacing, border and alternative text" \
    '<img src="cat.gif" hspace="1" border="1" alt="kitty">'

close_program "$pid"
ini=$dir/Mirelo.ini
expect_crlf "$ini"
expect_ini "$ini" Image Server.Count 1
expect_ini "$ini" Image Server.0 "$server"
expect_ini "$ini" Image Path1 1
expect_ini "$ini" Image Path2 0
e2e_log "passed"
