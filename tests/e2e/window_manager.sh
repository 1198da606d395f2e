#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window as the window manager sees it: a fixed size that no resize or maximise changes, a place
# above ordinary windows even while another program is active, and a working minimise.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

start_fresh_copy

expect_eq "the window's title" 'WM_NAME(STRING) = "Mirelo"' "$(xprop -id "$window" WM_NAME)"
expect_eq "the client area" 426x213 "$(client_size "$window")"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'program specified minimum size: 426 by 213' <<<"$hints" || fail "minimum size: $hints"
grep -q 'program specified maximum size: 426 by 213' <<<"$hints" || fail "maximum size: $hints"
e2e_log "ok: minimum and maximum size are both 426 by 213"

state=$(xprop -id "$window" _NET_WM_STATE)
grep -q '_NET_WM_STATE_ABOVE' <<<"$state" || fail "not kept above: $state"
e2e_log "ok: the window manager keeps the window above others"

actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
for refused in _NET_WM_ACTION_MAXIMIZE_HORZ _NET_WM_ACTION_MAXIMIZE_VERT _NET_WM_ACTION_RESIZE; do
    grep -q "$refused\\b" <<<"$actions" && fail "the window manager offers $refused: $actions"
done
for offered in _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE _NET_WM_ACTION_MOVE; do
    grep -q "$offered\\b" <<<"$actions" || fail "the window manager does not offer $offered: $actions"
done
e2e_log "ok: no maximise or resize offered; minimise, close and move are"

# What a user or another program may try: double-click the title bar (maximise in this window
# manager), drag with Alt and the right button (resize), and ask for another size.
read -r fx fy < <(frame_origin "$window")
activate "$window"
timeout 5 xdotool mousemove $((fx + 150)) $((fy + 8)) click --repeat 2 --delay 80 1
sleep 0.5
# The window manager starts a drag only after the pointer has moved in a few steps.
timeout 5 xdotool mousemove $((fx + 300)) $((fy + 150)) keydown alt mousedown 3 sleep 0.1 \
    mousemove_relative 10 10 sleep 0.1 mousemove_relative 30 20 sleep 0.1 \
    mousemove_relative 40 30 sleep 0.2 mouseup 3 keyup alt
sleep 0.5
timeout 5 xdotool windowsize "$window" 700 500
sleep 0.5
expect_eq "the client area after tries to resize and maximise" 426x213 "$(client_size "$window")"
state=$(xprop -id "$window" _NET_WM_STATE)
grep -q 'MAXIMIZED' <<<"$state" && fail "the window was maximised: $state"

# Another program's window over the same place, and active: ours stays on top.
start_other_program 500x300+150+100
activate "$other"
top=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*, //; s/.*# //')
expect_eq "the topmost window while another program is active" "$window" "$((top))"

# Minimise and bring back.
window_state() { xprop -id "$window" WM_STATE | grep -q "window state: $1"; }
timeout 5 xdotool windowminimize "$window" || fail "the window could not be minimised"
wait_for 5 "the window to be minimised" window_state Iconic
e2e_log "ok: minimised"
activate "$window"
wait_for 5 "the window to come back" window_state Normal
expect_eq "the client area after minimise and restore" 426x213 "$(client_size "$window")"

close_program "$pid"
expect_crlf "$dir/Mirelo.ini"
e2e_log "passed"
