#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copy-out on the link page: a web link from an address added to the URL list, a mail link from a
# typed address never added, and an empty web address; the lists are kept in the file.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

start_fresh_copy
url='http://example.com/bbs/index.html'

# The output field, the copy button, "URL", "MAIL", then the URL list: Enter adds the address.
keys ctrl+Tab ctrl+Tab ctrl+Tab Tab Tab Tab Tab Tab
type_text "$url"
keys Return
# "URL", then the copy button.
keys shift+Tab shift+Tab space shift+Tab space
expect_clipboard "the web link" "<a href=\"$url\"></a>"

# "URL", "MAIL", the URL list, the mail list: an address typed and not added.
keys Tab Tab Tab Tab
type_text 'info@example.jp'
keys shift+Tab shift+Tab space shift+Tab shift+Tab space
expect_clipboard "the mail link" '<a href="mailto:info@example.jp"></a>'

# The URL list's DELETE with no entry picked empties the box and keeps the list; "URL" then makes
# a link to an empty address.
keys Tab Tab Tab Tab Tab space
keys shift+Tab shift+Tab shift+Tab shift+Tab space shift+Tab space
expect_clipboard "the web link to an empty address" '<a href=""></a>'

close_program "$pid"
ini=$dir/Mirelo.ini
expect_crlf "$ini"
expect_ini "$ini" Link Url.Count 1
expect_ini "$ini" Link Url.0 "$url"
expect_ini "$ini" Link Mail.Count 0
e2e_log "passed"
