#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copy-out on the formatting page: the designed sample text, a sample taken by a double-click, a
# sample edited by hand, and a sample of the user's own added with Enter and kept in the file.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# The list's entries are found by name on the accessibility bus, wherever they lie.
start_accessibility_bus
start_fresh_copy

# The page's first control is its copy button.
keys ctrl+Tab Tab space
expect_clipboard "the designed sample text" "タグ見本だよ♪"
keys space
expect_clipboard "a second copy copies the emptied field" ""

# A double-click on the second entry of the list.
click_control "$pid" "<big>フォント大</big>" --double --role "list item"
keys shift+Tab shift+Tab space
expect_clipboard "the double-clicked sample" "<big>フォント大</big>"

# Another double-click, then the text edited in the output field before the copy.
click_control "$pid" "<small>フォント小</small>" --double --role "list item"
keys Tab End
type_text ' and more'
keys shift+Tab shift+Tab shift+Tab space
expect_clipboard "a sample edited by hand" "<small>フォント小</small> and more"

# A sample of the user's own: Enter in the entry field adds it to the list and empties the field.
keys Tab
type_text '<tt>mono</tt>'
keys Return
# The field is empty again: what is typed now stands alone, and Enter adds it as well.
type_text '<kbd>key</kbd>'
keys Return

close_program "$pid"
ini=$dir/Mirelo.ini
expect_crlf "$ini"
expect_ini "$ini" Seikei Tags.Count 10
expect_ini "$ini" Seikei Tags.1 "<big>フォント大</big>"
expect_ini "$ini" Seikei Tags.7 "<center>中央揃え</center>"
expect_ini "$ini" Seikei Tags.8 "<tt>mono</tt>"
expect_ini "$ini" Seikei Tags.9 "<kbd>key</kbd>"
e2e_log "passed"
