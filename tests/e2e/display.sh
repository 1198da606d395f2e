# SPDX-License-Identifier: MIT
# The display side of the whole-program checks (sourced by common.sh): the private X server with
# its window manager, the program's windows, the input focus and keys, the clipboard.

# shellcheck source=../../tools/lib/xserver.sh
source "$e2e_dir/../../tools/lib/xserver.sh"
e2e_xvfb=
e2e_wm=
e2e_xvfb_args=()  # a case may add options for its X server before e2e_begin

# Starts Xvfb and openbox on a free display and waits until openbox frames windows.
start_display() {
    xserver_start "$e2e_work/xvfb.log" "${e2e_xvfb_args[@]}" ||
        fail "could not start an X server"
    e2e_xvfb=$xserver_pid
    e2e_pids+=("$e2e_xvfb")
    xserver_start_wm "$e2e_work/openbox.log"
    local started=$?
    e2e_wm=$xserver_wm_pid
    e2e_pids+=("$e2e_wm")
    ((started == 0)) || fail "the window manager did not start on $DISPLAY"
    e2e_log "X server $DISPLAY with openbox"
}

# ---------------------------------------------------------------------------------------------
# Windows and keys

# The visible top-level windows of process PID that are titled "Mirelo".
program_windows() { xdotool search --all --onlyvisible --pid "$1" --name '^Mirelo$' 2>/dev/null; }

# Every visible top-level window of process PID, whatever its title.
any_windows() { xdotool search --all --onlyvisible --pid "$1" --name '' 2>/dev/null; }

# All visible windows titled "Mirelo", of any process.
all_program_windows() { xdotool search --onlyvisible --name '^Mirelo$' 2>/dev/null; }

# wait_window PID: waits until the process shows its window and the window manager has taken it
# in; sets window.
wait_window() {
    local pid=$1
    window=
    local end=$((SECONDS + 20))
    while :; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
        window=$(program_windows "$pid" | head -n1)
        if [ -n "$window" ] && xprop -id "$window" WM_STATE 2>/dev/null | grep -q Normal; then
            break
        fi
        ((SECONDS < end)) || fail "the window did not appear"
        sleep 0.1
    done
}

# wait_dialog PID MAIN TITLE: waits until the process shows a window other than MAIN whose title is
# TITLE (a modal dialog) and makes it the window that keys go to; sets window.
wait_dialog() {
    local pid=$1 main=$2 title=$3 end=$((SECONDS + 10)) w
    while :; do
        for w in $(any_windows "$pid"); do
            [ "$w" != "$main" ] || continue
            [ "$(xprop -id "$w" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ] &&
                window=$w && return 0
        done
        ((SECONDS < end)) || fail "the dialog \"$title\" did not appear"
        sleep 0.1
    done
}

# wait_gone WINDOW: waits until WINDOW is no longer shown.
wait_gone() {
    local end=$((SECONDS + 10))
    while xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; do
        ((SECONDS < end)) || fail "window $1 is still shown"
        sleep 0.1
    done
}

active_window() { xdotool getactivewindow 2>/dev/null; }
is_active() { [ "$(active_window)" = "$1" ]; }

# activate WINDOW: gives WINDOW the input focus through the window manager.
activate() {
    local win=$1
    is_active "$win" && return 0
    timeout 5 xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    wait_for 5 "window $win to become active" is_active "$win"
}

# keys KEY...: presses keys in the program's window (after making sure it has the focus).
keys() {
    activate "$window"
    timeout 20 xdotool key --delay 40 "$@" || fail "xdotool key $*"
}

# type_text TEXT: types ASCII text into the focused control.
type_text() {
    activate "$window"
    timeout 20 xdotool type --delay 30 -- "$1" || fail "xdotool type $1"
}

# double_click X Y: double-clicks at X, Y within the program's window.
double_click() {
    activate "$window"
    timeout 5 xdotool mousemove --window "$window" "$1" "$2" click --repeat 2 --delay 80 1 ||
        fail "double click at $1,$2"
}

# frame_origin WINDOW: the screen position of the window's outer frame, as "X Y".
frame_origin() {
    local x y left top
    x=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left Y: *//p')
    read -r left _ top _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    printf '%s %s\n' "$((x - left))" "$((y - top))"
}

# client_size WINDOW: the size of the window's client area, as "WxH".
client_size() {
    local w h
    w=$(xwininfo -id "$1" | sed -n 's/^ *Width: *//p')
    h=$(xwininfo -id "$1" | sed -n 's/^ *Height: *//p')
    printf '%sx%s\n' "$w" "$h"
}

# ---------------------------------------------------------------------------------------------
# Clipboard

# The clipboard's text as UTF-8, or the marker <none> when no program holds the clipboard.
clipboard() {
    timeout 3 xclip -selection clipboard -target UTF8_STRING -o 2>/dev/null || printf '<none>'
}

# expect_clipboard_bytes WHAT TEXT [TARGET]: the clipboard, read in TARGET (UTF8_STRING unless
# told), holds exactly the bytes of TEXT, with nothing added or lost (not even a line end).
expect_clipboard_bytes() {
    local what=$1 target=${3:-UTF8_STRING}
    printf '%s' "$2" >"$e2e_work/clipboard-expected"
    timeout 10 xclip -selection clipboard -target "$target" -o >"$e2e_work/clipboard-actual" \
        2>/dev/null || fail "$what: nothing to read from the clipboard"
    cmp -s "$e2e_work/clipboard-expected" "$e2e_work/clipboard-actual" ||
        fail "$what: the clipboard holds [$(head -c 200 "$e2e_work/clipboard-actual")]," \
            "$(wc -c <"$e2e_work/clipboard-actual") bytes, expected [${2:0:200}]," \
            "$(wc -c <"$e2e_work/clipboard-expected") bytes"
    e2e_log "ok: $what"
}


# set_clipboard TEXT: another program (xclip) copies TEXT, and serves it from the background until
# the clipboard changes hands or the X server ends.
set_clipboard() {
    printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1 ||
        fail "xclip could not take the clipboard"
    expect_clipboard "another program's copy" "$1"
}

# expect_clipboard WHAT TEXT: waits (bounded) until the clipboard holds exactly TEXT.
expect_clipboard() {
    local what=$1 expected=$2 actual end=$((SECONDS + 5))
    while :; do
        actual=$(clipboard)
        [ "$actual" == "$expected" ] && break
        ((SECONDS < end)) || fail "$what: the clipboard holds [$actual], expected [$expected]"
        sleep 0.1
    done
    e2e_log "ok: $what"
}

