#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The everyday use on Windows, from the zip: size 4 and bold on the font page, the tag copied to
# the clipboard (which Wine shares with X), the settings file written beside mirelo.exe in code
# page 932 at the close, and the history there again at the next start.
source "$(dirname "$0")/lib.sh"
wine_e2e_begin "$@"

tag='<font size=4 ><b>見本だよ♪</b></font>'
start_fresh_copy
typical_request
close_program "$pid"

ini=$dir/Mirelo.ini
expect_crlf "$ini"
expect_ini "$ini" Font UserTag.Count 1
expect_ini "$ini" Font UserTag.0 "$tag"
# The very bytes: code page 932, whatever Wine's own code page for the file would be.
LC_ALL=C grep -qaF "$(cp932 "UserTag.0=$tag" | tr -d '\r\n')" "$ini" ||
    fail "the settings file does not hold the tag in code page 932"
e2e_log "ok: the tag in code page 932"
[ -e "$e2e_work/elsewhere/Mirelo.ini" ] && fail "a settings file was written in the working folder"
[ -n "$(find "$appdata" -iname 'Mirelo*' 2>/dev/null)" ] &&
    fail "the portable copy wrote settings into %APPDATA%"

# A restart: backwards from the tab row, the tag history's DELETE, then the history; its first
# entry is the tag.
set_clipboard "something else"
start_program "$dir" "" second
pid=$app_pid
wait_window "$pid"
keys shift+Tab shift+Tab Down ctrl+a ctrl+c
expect_clipboard "the tag history after the restart" "$tag"
close_program "$pid"
expect_ini "$ini" Font UserTag.Count 1
e2e_log "passed"
