# SPDX-License-Identifier: MIT
# The steps that every whole-program check shares, on Linux (lib.sh) and under Wine
# (tests/wine/e2e/lib.sh). This file holds the case's own frame: reporting, the work folder, the
# watchdog and the clean-up, waiting for processes; it sources the display side (display.sh: the
# private X server with its window manager, the program's windows, keys, the clipboard) and the
# program side (program.sh: starting the program, the settings file it leaves behind, an ordinary
# user, a second copy started while the first runs). A case script sources its lib, which sources
# this file; it calls e2e_begin, then drives the program; every process started here is ended by
# the exit trap, whatever way the case ends.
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
e2e_work=
e2e_pids=()   # every process started here, in the order of starting
e2e_shared=       # a folder that every user may read (see start_accessibility_bus in lib.sh)
e2e_mounts=()     # disks the case mounted, unmounted at its end (see unmount_case_disk)
e2e_loops=()      # loop devices the case set up, detached after the unmounts

# shellcheck source=display.sh
source "$e2e_dir/display.sh"
# shellcheck source=program.sh
source "$e2e_dir/program.sh"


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
# Processes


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
