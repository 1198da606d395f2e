#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On Plasma's Wayland session the window goes through XWayland, and KWin passes the X clipboard on
# to Wayland programs only while an X window is active. After the close a native Wayland program
# (wl-paste) still pastes the copied tag: with nothing else running, and with a clipboard manager
# that takes texts over at exit. KWin runs nested in the private X server, Mirelo in KWin's
# XWayland.
source "$(dirname "$0")/lib.sh"

for tool in kwin_wayland Xwayland wl-paste; do
    command -v "$tool" >/dev/null 2>&1 ||
        skip "no $tool (Debian packages kwin-wayland xwayland wl-clipboard)"
done
e2e_begin "$@"

# KWin refuses a program of another name as itself; the copy also sheds the file capabilities
# that a container without them will not run.
mkdir -p "$e2e_work/kwin"
cp "$(command -v kwin_wayland)" "$e2e_work/kwin/kwin_wayland"
kwin_runtime=$(new_runtime_dir kwin-runtime)
# KWin starts this once XWayland runs, with XWayland's display in DISPLAY.
cat >"$e2e_work/kwin/started" <<EOF
#!/bin/sh
printf '%s\n' "\$DISPLAY" >"$e2e_work/kwin/display"
exec sleep 100000
EOF
chmod +x "$e2e_work/kwin/started"
XDG_RUNTIME_DIR=$kwin_runtime "$e2e_work/kwin/kwin_wayland" --xwayland --socket mirelo-e2e \
    --width 800 --height 600 "$e2e_work/kwin/started" >>"$e2e_work/kwin.log" 2>&1 &
e2e_pids+=($!)
kwin_started() { [ -s "$e2e_work/kwin/display" ] && [ -S "$kwin_runtime/mirelo-e2e" ]; }
wait_for 30 "KWin and its XWayland" kwin_started
# From here on every X client (the program, xdotool, xclip) is on XWayland; Wayland clients find
# KWin by the socket's path, as on the desktop.
export DISPLAY
DISPLAY=$(cat "$e2e_work/kwin/display")
export WAYLAND_DISPLAY=$kwin_runtime/mirelo-e2e XDG_SESSION_TYPE=wayland
wait_for 10 "XWayland" xprop -root
e2e_log "KWin with XWayland on $DISPLAY"

# wayland_paste: what a native Wayland program pastes (nothing when the clipboard is empty: KWin
# then leaves wl-paste waiting).
wayland_paste() { timeout 5 wl-paste --no-newline 2>/dev/null; }

# expect_wayland_paste WHAT TEXT: wl-paste gives exactly the bytes of TEXT.
expect_wayland_paste() {
    local what=$1 actual
    actual=$(wayland_paste; printf x)
    actual=${actual%x}
    [ "$actual" == "$2" ] || fail "$what: a Wayland program pastes [$actual], expected [$2]"
    e2e_log "ok: $what"
}

# close_through_window_manager PID: asks KWin to close the window (_NET_CLOSE_WINDOW, as its
# title bar's button and the task bar do) and waits until the program has ended; sets closing_ms,
# the time that took.
close_through_window_manager() {
    python3 - "$window" <<'PY' || fail "could not ask KWin to close the window"
import ctypes as C, sys
x = C.CDLL("libX11.so.6")
x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = C.c_void_p, [C.c_char_p]
x.XInternAtom.restype, x.XInternAtom.argtypes = C.c_ulong, [C.c_void_p, C.c_char_p, C.c_int]
x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = C.c_ulong, [C.c_void_p]
x.XSendEvent.argtypes = [C.c_void_p, C.c_ulong, C.c_int, C.c_long, C.c_void_p]
x.XCloseDisplay.argtypes = [C.c_void_p]
class ClientMessage(C.Structure):  # padded to the 24 longs of an XEvent
    _fields_ = [("type", C.c_int), ("serial", C.c_ulong), ("send_event", C.c_int),
                ("display", C.c_void_p), ("window", C.c_ulong), ("message_type", C.c_ulong),
                ("format", C.c_int), ("data", C.c_long * 5), ("pad", C.c_long * 12)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
e = ClientMessage(type=33, window=int(sys.argv[1], 0), format=32)
e.message_type = x.XInternAtom(d, b"_NET_CLOSE_WINDOW", 0)
e.data[1] = 2  # from a pager, as a task bar asks
substructure = (1 << 19) | (1 << 20)
x.XSendEvent(d, x.XDefaultRootWindow(d), 0, substructure, C.byref(e))
x.XCloseDisplay(d)
PY
    local asked
    asked=$(date +%s%N)
    wait_exit "$1" 15
    closing_ms=$((($(date +%s%N) - asked) / 1000000))
    expect_eq "the program ends normally after the close" 0 "$exit_status"
}

# copy_close_paste WHAT: copies the font tag, closes the window and pastes in a Wayland program.
copy_close_paste() {
    local what=$1 tag='<font ><b>見本だよ♪</b></font>'
    start_fresh_copy
    wait_for 10 "the window to become active" is_active "$window"
    keys Tab Tab Tab space Tab Tab Tab Tab Tab space
    expect_clipboard "$what: the tag is copied" "$tag"
    expect_wayland_paste "$what: a Wayland program pastes the tag while the window is open" "$tag"
    close_through_window_manager "$pid"
    e2e_log "$what: the close took $closing_ms ms"
    wait_for 5 "the window to go" sh -c "! xwininfo -id $window 2>/dev/null | grep -q IsViewable"
    expect_wayland_paste "$what: a Wayland program pastes the tag after the close" "$tag"
    expect_clipboard_bytes "$what: X programs still paste the tag" "$tag"
}

copy_close_paste "alone"
expect_processes "alone: one process serves the tag" "$dir" 1 0
# Another X program's copy ends the keeper, so that nothing of this round stays.
set_clipboard "another program's text"
expect_processes "alone: the serving process ends when another program copies" "$dir" 0
rm -rf "$dir" "$e2e_work/runtime"

start_clipboard_manager
copy_close_paste "with a clipboard manager"
expect_eq "with a clipboard manager: the manager holds the clipboard" \
    "$(selection_owner CLIPBOARD_MANAGER)" "$(selection_owner CLIPBOARD)"
expect_processes "with a clipboard manager: no process of the program is left" "$dir" 0
rm -rf "$dir" "$e2e_work/runtime"

# Another program copied after the tag: nothing is kept, and the close waits for no manager.
start_fresh_copy
wait_for 10 "the window to become active" is_active "$window"
keys Tab Tab Tab space Tab Tab Tab Tab Tab space
expect_clipboard "another copy after the tag: the tag is copied" '<font ><b>見本だよ♪</b></font>'
set_clipboard "another program's text"
close_through_window_manager "$pid"
((closing_ms < 1500)) ||
    fail "another copy after the tag: the close took $closing_ms ms, waiting for nothing"
e2e_log "ok: another copy after the tag: the close takes $closing_ms ms"
expect_processes "another copy after the tag: no process of the program is left" "$dir" 0
expect_clipboard_bytes "another copy after the tag: X programs paste the other text" \
    "another program's text"
e2e_log "passed"
