# SPDX-License-Identifier: MIT
# The steps that every whole-program check shares, on Linux (lib.sh) and under Wine
# (tests/wine/e2e/lib.sh): a private X server with a window manager, the program's windows,
# keyboard input, the clipboard, the settings file it leaves behind, an ordinary user, and a
# second copy started while the first runs. A case script sources its lib, which sources this
# file; it calls e2e_begin, then drives the program; every process started here is ended by the
# exit trap, whatever way the case ends.
#
# Environment: E2E_KEEP=1 keeps the case's work folder (logs, settings files) for inspection.
#
# What differs between the systems, each lib defines:
#     e2e_installer                  the script that installs the tools a case needs
#     new_program_dir NAME           a fresh folder holding the program; prints its path
#     start_program DIR RUNTIME LOG  starts the program of DIR (see start_in); sets app_pid
#     program_processes DIR          the processes that run DIR's program, one number a line
#     start_other_program            shows another program's window; sets other
#     in_front WINDOW                whether the program's window WINDOW is the one in front
#     in_front_means                 what in_front asks, in words, for the log

set -uo pipefail
export LC_ALL=C.UTF-8
# The system's tools (mkfs.vfat, losetup) sit in /usr/sbin, which is not on an ordinary user's PATH.
for e2e_sbin in /usr/sbin /sbin; do
    [[ ":$PATH:" == *":$e2e_sbin:"* ]] || PATH=$PATH:$e2e_sbin
done
export PATH

# The case is the script that bash runs, below both libs.
e2e_case=$(basename "${BASH_SOURCE[-1]}" .sh)
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/../../tools/lib/xserver.sh"
e2e_work=
e2e_pids=()   # every process started here, in the order of starting
e2e_xvfb=
e2e_wm=
e2e_xvfb_args=()  # a case may add options for its X server before e2e_begin
e2e_shared=       # a folder that every user may read (see start_accessibility_bus in lib.sh)
e2e_mounts=()     # disks the case mounted, unmounted at its end (see unmount_case_disk)
e2e_loops=()      # loop devices the case set up, detached after the unmounts


# ---------------------------------------------------------------------------------------------
# Reporting

e2e_log() { printf '[%s] %s\n' "$e2e_case" "$*"; }

# Ends the case as failed, after showing what the programs wrote.
fail() {
    printf '[%s] FAIL: %s\n' "$e2e_case" "$*" >&2
    # What the screen showed, for a look afterwards (kept with E2E_KEEP=1).
    [ -n "$e2e_work" ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1 &&
        timeout 5 import -window root "$e2e_work/failure.png" >/dev/null 2>&1
    local log
    for log in "$e2e_work"/*.log; do
        [ -s "$log" ] || continue
        printf -- '--- %s\n' "$(basename "$log")" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
    [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
    e2e_log "ok: $1"
}

# skip REASON: ends the case as skipped (status 77, which ctest reports so).
skip() {
    echo "[$e2e_case] SKIP: $*" >&2
    exit 77
}

# skip_without TOOL...: skips the case where one of the tools is missing, naming the script that
# installs them.
skip_without() {
    local tool missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    ((${#missing[@]} == 0)) || skip "missing ${missing[*]} (run $e2e_installer)"
}


# ---------------------------------------------------------------------------------------------
# Set-up and clean-up

# stop_process PID: ends a process started here (politely first) and collects it.
stop_process() {
    local pid=$1 i
    if kill -TERM "$pid" 2>/dev/null; then
        for _ in $(seq 30); do
            exited "$pid" && break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    # Forgotten at once, so that a later clean-up never hits a process that reuses the number.
    for i in "${!e2e_pids[@]}"; do
        [ "${e2e_pids[$i]}" = "$pid" ] && unset 'e2e_pids[i]'
    done
    return 0
}

# unmount_case_disk DIR: unmounts a disk the case mounted at DIR. What still runs from it (a
# keeper of the clipboard, which ends with the X server) is given 3 s; then the disk is detached
# lazily, so that no mount outlives the case.
unmount_case_disk() {
    local dir=$1
    for _ in $(seq 30); do
        grep -q " $dir fuse" /proc/mounts || return 0
        { umount "$dir" || fusermount3 -u "$dir" || fusermount -u "$dir"; } 2>/dev/null && return 0
        sleep 0.1
    done
    { umount -l "$dir" || fusermount3 -uz "$dir" || fusermount -uz "$dir"; } 2>/dev/null
}

e2e_cleanup() {
    local status=$?
    trap - EXIT INT TERM
    local pids=("${e2e_pids[@]}") i
    # Newest first: programs, then the window manager, then the X server, then the watchdog.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        stop_process "${pids[$i]}"
    done
    for i in "${e2e_mounts[@]}"; do unmount_case_disk "$i"; done
    for i in "${e2e_loops[@]}"; do losetup -d "$i" 2>/dev/null; done
    [ -n "$e2e_shared" ] && rm -rf "$e2e_shared"
    if [ -n "$e2e_work" ]; then
        if [ "${E2E_KEEP:-0}" = 1 ]; then
            e2e_log "work folder kept: $e2e_work"
        else
            rm -rf "$e2e_work"
        fi
    fi
    exit "$status"
}

# e2e_begin PROGRAM [SECONDS]: checks the tools, makes the work folder, starts the X server and
# the window manager, and arms a watchdog that ends the case after SECONDS (default 90).
e2e_begin() {
    e2e_program=${1:?the program to test}
    local limit=${2:-90}
    [ -x "$e2e_program" ] || { echo "no program at $e2e_program" >&2; exit 1; }
    skip_without Xvfb openbox xdotool xclip xprop xwininfo xmessage iconv timeout

    e2e_work=$(mktemp -d "${TMPDIR:-/tmp}/mirelo-e2e-$e2e_case.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'fail "interrupted"' INT TERM
    # The watchdog ends the case through its own trap before ctest's harder timeout strikes.
    (
        trap 'kill "$nap" 2>/dev/null; exit 0' TERM
        sleep "$limit" &
        nap=$!
        wait "$nap" && kill -TERM $$ 2>/dev/null
    ) >/dev/null 2>&1 &
    e2e_pids+=($!)

    # Nothing of the user's own desktop reaches the programs under test.
    export HOME=$e2e_work/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
    unset WAYLAND_DISPLAY XDG_SESSION_TYPE XMODIFIERS QT_IM_MODULE SESSION_MANAGER DESKTOP_STARTUP_ID
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$e2e_work/no-session-bus"

    start_display
}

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

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every tenth of a second until it succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < end)) || fail "timed out waiting for $what"
        sleep 0.1
    done
}


# ---------------------------------------------------------------------------------------------
# The program

# new_runtime_dir NAME: a private runtime folder (mode 0700) for the single-instance marker.
new_runtime_dir() {
    local dir=$e2e_work/$1
    mkdir -m 700 "$dir"
    printf '%s\n' "$dir"
}

# start_in FOLDER LOGNAME COMMAND...: starts COMMAND (a program, or as_user and one) with FOLDER
# as its working folder, away from the program's own, so that the settings file can only be
# found beside the program; its output goes to LOGNAME.log. Sets app_pid.
start_in() {
    local folder=$1 log=$2
    shift 2
    mkdir -p "$folder"
    # exec, so that app_pid is the program's own process; as_user does its own.
    [ "$1" = as_user ] || set -- exec "$@"
    (cd "$folder" && "$@") >"$e2e_work/$log.log" 2>&1 &
    app_pid=$!
    e2e_pids+=("$app_pid")
}

# start_as_user LOGNAME COMMAND...: starts COMMAND as the ordinary user (see use_ordinary_user),
# with HOME and the working folder in a home of the user's own. Sets app_pid.
start_as_user() {
    local log=$1 home=$e2e_work/user-home
    shift
    [ -d "$home" ] || home=$(user_dir user-home 755) || exit 1
    start_in "$home" "$log" as_user env HOME="$home" "$@"
}

# start_fresh_copy: starts the program from a fresh folder with a runtime folder of its own and
# waits for its window. Sets dir, pid and window.
start_fresh_copy() {
    dir=$(new_program_dir app)
    start_program "$dir" "$(new_runtime_dir runtime)" mirelo
    pid=$app_pid
    wait_window "$pid"
}

# expect_processes WHAT DIR COUNT [SECONDS]: waits (bounded, 1 second unless told) until exactly
# COUNT processes run DIR's program.
expect_processes() {
    local what=$1 dir=$2 count=$3 end=$((SECONDS + ${4:-1})) actual
    while :; do
        actual=$(program_processes "$dir" | wc -l)
        [ "$actual" -eq "$count" ] && break
        ((SECONDS < end)) || fail "$what: $actual processes run the program, expected $count"
        sleep 0.05
    done
    e2e_log "ok: $what"
}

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

# exited PID: whether the process has ended (a zombie has: only its status is left to collect).
exited() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # The state follows the command name, which stands in brackets.
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}

# wait_exit PID SECONDS: waits until the process ends; sets exit_status.
wait_exit() {
    local pid=$1 end=$((SECONDS + ${2:-15}))
    while ! exited "$pid"; do
        ((SECONDS < end)) || fail "process $pid did not end"
        sleep 0.1
    done
    wait "$pid"
    exit_status=$?
}

# close_program PID: closes the window as a user does, with Alt+F4 through the window manager,
# and waits until the program has ended.
close_program() {
    keys alt+F4
    local end=$((SECONDS + 15)) retry=$((SECONDS + 4))
    while ! exited "$1"; do
        # A key pressed while the window manager is still taking the window in can be lost; a
        # user would press it again.
        if ((SECONDS >= retry && SECONDS < end - 4)) &&
            xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; then
            e2e_log "Alt+F4 again"
            keys alt+F4
            retry=$((SECONDS + 4))
        fi
        if ((SECONDS >= end)); then
            if xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; then
                fail "the window is still open 15 seconds after Alt+F4"
            fi
            fail "the window closed, but the program has not ended 15 seconds after Alt+F4"
        fi
        sleep 0.1
    done
    wait_exit "$1" 1
    expect_eq "the program ends normally after Alt+F4" 0 "$exit_status"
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


# ---------------------------------------------------------------------------------------------
# Settings file (Windows INI text in code page 932)

# cp932 TEXT...: writes the lines as CP932 with CRLF endings to stdout.
cp932() { printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932; }

# ini_value FILE SECTION KEY: prints the value of KEY in SECTION, decoded to UTF-8; returns 1 when
# the key is absent.
ini_value() {
    iconv -f CP932 -t UTF-8 "$1" | tr -d '\r' | awk -v section="[$2]" -v key="$3" '
        /^\[/ { inside = ($0 == section); next }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); found = 1; exit }
        END { exit !found }'
}

# expect_ini FILE SECTION KEY VALUE
expect_ini() {
    local actual
    [ -f "$1" ] || fail "no settings file at $1"
    iconv -f CP932 -t UTF-8 "$1" >/dev/null 2>&1 || fail "the settings file is not valid CP932"
    actual=$(ini_value "$1" "$2" "$3") || fail "[$2] $3 is missing from the settings file"
    expect_eq "[$2] $3" "$4" "$actual"
}

# expect_crlf FILE: every line of the file ends in CR LF.
expect_crlf() {
    [ -s "$1" ] || fail "the settings file is missing or empty"
    local bare
    bare=$(LC_ALL=C grep -c $'[^\r]$\|^$' "$1" || true)
    expect_eq "lines of the settings file without CR LF" 0 "$bare"
    [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "the last line lacks CR LF"
}


# ---------------------------------------------------------------------------------------------
# An ordinary user
#
# File modes mean nothing to root, so a case about them runs the program as an ordinary user:
# nobody when the suite runs as root, else the suite's own user.

# use_ordinary_user: sets user_uid and user_gid, and lets that user pass through the work folder.
use_ordinary_user() {
    if [ "$(id -u)" -eq 0 ]; then
        command -v setpriv >/dev/null 2>&1 || skip "no setpriv"
        user_uid=$(id -u nobody) && user_gid=$(id -g nobody) || fail "no user nobody"
        chmod 711 "$e2e_work"
    else
        user_uid=$(id -u)
        user_gid=$(id -g)
    fi
}

# as_user COMMAND...: runs COMMAND as the ordinary user, in place of the calling process.
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        exec setpriv --reuid="$user_uid" --regid="$user_gid" --clear-groups -- "$@"
    fi
    exec "$@"
}

# user_dir NAME MODE: a folder of the ordinary user; prints its path.
user_dir() {
    local dir=$e2e_work/$1
    mkdir -m "$2" "$dir" || fail "cannot make $dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown "$user_uid:$user_gid" "$dir" || fail "cannot give $dir to the user"
    fi
    printf '%s\n' "$dir"
}


# expect_gone_within PID SECONDS WHAT: the process ends within SECONDS of now, measured to the
# tenth of a second; sets exit_status.
expect_gone_within() {
    local start end
    start=$(date +%s%N)
    end=$((start + $2 * 1000000000))
    while ! exited "$1"; do
        (($(date +%s%N) <= end)) || fail "$3: process $1 still runs after $2 seconds"
        sleep 0.05
    done
    e2e_log "ok: $3 ($((($(date +%s%N) - start) / 1000000)) ms)"
    wait "$1"
    exit_status=$?
}

# ---------------------------------------------------------------------------------------------
# The everyday request

typical_tag='<font size=4 ><b>見本だよ♪</b></font>'

# typical_request: size 4 and bold on the font page, then the copy button, by keys, in a window
# whose focus is on the tab row (as at the start); the tag is then on the clipboard.
typical_request() {
    # Tab reaches the size list; from "なし" with nothing selected, each Down chooses the next
    # item: なし, 1, 2, 3, 4.
    keys Tab Down Down Down Down Down
    # Button1, then the bold box.
    keys Tab Tab space
    # Italic, underline, strike-out, the output field, then the copy button.
    keys Tab Tab Tab Tab Tab space
    expect_clipboard "the copied tag" "$typical_tag"
}

# ---------------------------------------------------------------------------------------------
# A second copy

# file_state FILE: the file's size, time, inode and a checksum of its bytes, on one line.
file_state() { printf '%s %s\n' "$(stat -c '%s %y %i' "$1")" "$(cksum <"$1")"; }

# focus_elsewhere FIRST_WINDOW: another program takes the focus, as when the user starts the
# second copy from elsewhere; the first copy's window is then not in front.
focus_elsewhere() {
    start_other_program
    activate "$other"
    in_front "$1" && fail "the first copy's window is in front before the second copy starts"
    return 0
}

# second_copy_defers DIR RUNTIME FIRST_PID FIRST_WINDOW SECONDS: starts DIR's program again while
# its first copy FIRST_PID runs. The second copy shows no window of its own (nor a message), ends
# normally within SECONDS, and brings the first copy's window to the front, which stays the only
# window titled Mirelo.
second_copy_defers() {
    local dir=$1 runtime=$2 first=$3 first_window=$4 end=$((SECONDS + $5)) second
    start_program "$dir" "$runtime" second
    second=$app_pid
    # While the second copy runs, the screen never shows more than the one window.
    while ! exited "$second"; do
        ((SECONDS < end)) || fail "the second copy did not end"
        [ "$(any_windows "$second" | wc -l)" -eq 0 ] ||
            fail "the second copy showed a window (or a message)"
        sleep 0.05
    done
    wait_exit "$second" 1
    expect_eq "the second copy ends normally" 0 "$exit_status"

    kill -0 "$first" 2>/dev/null || fail "the first copy ended too"
    expect_eq "windows titled Mirelo on the screen" "$first_window" "$(all_program_windows)"
    wait_for 5 "the first copy's window to come to the front" in_front "$first_window"
    e2e_log "ok: the first copy's window is in front again ($in_front_means)"
}
