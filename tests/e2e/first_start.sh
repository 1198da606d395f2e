#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A first start without a settings file, closed at once: the window opens at its designed place and
# the close writes the default settings, in code page 932 with CR LF line ends.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

start_fresh_copy
expect_eq "the window's place on the screen" "190 106" "$(frame_origin "$window")"
[ -e "$dir/Mirelo.ini" ] && fail "the settings file exists before the window was closed"
close_program "$pid"

ini=$dir/Mirelo.ini
expect_crlf "$ini"
expected=$e2e_work/expected.ini
cp932 \
    '[Form]' \
    'Position.X=190' \
    'Position.Y=106' \
    '[Font]' \
    'UserTag.Count=0' \
    '[Seikei]' \
    'Tags.Count=8' \
    'Tags.0=<p>段落</p>' \
    'Tags.1=<big>フォント大</big>' \
    'Tags.2=<small>フォント小</small>' \
    'Tags.3=<nobr>改行しない</nobr>' \
    'Tags.4=<marquee>流れる文字</marquee>' \
    'Tags.5=<pre>そのまま表示する</pre>' \
    'Tags.6=<caption>タイトルを表示する</caption>' \
    'Tags.7=<center>中央揃え</center>' \
    '[Image]' \
    'Path1=1' \
    'Path2=0' \
    'Server.Count=0' \
    '[Link]' \
    'Url.Count=0' \
    'Mail.Count=0' \
    '[Propaty]' \
    'RecTag=1' \
    'Alt=0' >"$expected" || fail "cannot encode the expected file"

# Blank lines between sections are the INI writer's own business; all else must match byte for byte.
written=$e2e_work/written.ini
LC_ALL=C grep -v $'^\r\\?$' "$ini" >"$written" || true
if ! cmp -s "$expected" "$written"; then
    diff <(iconv -f CP932 -t UTF-8 "$expected" | cat -A) <(iconv -f CP932 -t UTF-8 "$written" | cat -A) >&2
    fail "the settings file differs from the default file"
fi
e2e_log "ok: the settings file is the default file"
e2e_log "passed"
