#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A start without a display (over ssh, from a service) ends at once with status 1 and one line
# on standard error that names what is missing and what to set: no abort, no window, no settings
# file, no marker of a running copy. On a Wayland desktop whose compositor cannot be reached the
# program still opens its window through X.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

dir=$(new_program_dir app)
set_line="to a display of the desktop session"

# start_without EXPECTED_LINE VARIABLE=VALUE...: starts the program with no display variables but
# the ones given, and expects it to end with status 1 and that one line.
start_without() {
    local expected=$1 what runtime status errors
    shift
    what="a start with ${*:-no display variables}"
    runtime=$(new_runtime_dir "runtime$RANDOM") || exit 1
    (cd "$e2e_work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$runtime" "$@" timeout 20 "$dir/mirelo") \
        >"$e2e_work/out.log" 2>"$e2e_work/errors"
    status=$?
    errors=$(cat "$e2e_work/errors")
    expect_eq "$what: exit status (not an abort, 134)" 1 "$status"
    expect_eq "$what: standard error" "$expected" "$errors"
    expect_eq "$what: standard output" "" "$(cat "$e2e_work/out.log")"
    expect_eq "$what: files left beside the program" mirelo "$(ls -A "$dir")"
    expect_eq "$what: files left in the configuration folder" "" \
        "$(find "$XDG_CONFIG_HOME" -mindepth 1)"
    expect_eq "$what: files left in the runtime folder" "" "$(ls -A "$runtime")"
}

start_without "mirelo: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; set DISPLAY (and XAUTHORITY) or WAYLAND_DISPLAY $set_line"
# In a Japanese locale the line is Japanese, as the answer to --help is.
start_without "mirelo: ディスプレイがありません: DISPLAY も WAYLAND_DISPLAY も設定されていません。デスクトップセッションのディスプレイを指すように DISPLAY (と XAUTHORITY) または WAYLAND_DISPLAY を設定してください" \
    LC_ALL=ja_JP.UTF-8

# An X display that no server answers: the number after the private server's is free.
closed=":$((${DISPLAY#:} + 1))"
while [ -e "/tmp/.X11-unix/X${closed#:}" ]; do closed=":$((${closed#:} + 1))"; done
start_without "mirelo: no display: the X display \"$closed\" (DISPLAY) cannot be opened; set DISPLAY (and XAUTHORITY) or WAYLAND_DISPLAY $set_line" \
    DISPLAY="$closed"

# A Wayland desktop whose compositor is gone, and no X display: both are named.
start_without "mirelo: no display: the X display \"$closed\" (DISPLAY) cannot be opened; the Wayland display \"wayland-gone\" (WAYLAND_DISPLAY) cannot be opened; set DISPLAY (and XAUTHORITY) or WAYLAND_DISPLAY $set_line" \
    XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-gone DISPLAY="$closed"

# The user's own choice of X11 names DISPLAY only.
start_without "mirelo: no display: DISPLAY is not set; set DISPLAY (and XAUTHORITY) $set_line" \
    QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-gone

# On a Wayland desktop the window goes through X when X answers, whatever the compositor does.
runtime=$(new_runtime_dir runtime-wayland-desktop)
(cd "$e2e_work" && exec env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland \
    WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR="$runtime" "$dir/mirelo") \
    >"$e2e_work/wayland-desktop.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
wait_window "$pid"
e2e_log "ok: on a Wayland desktop the window opens through X"
close_program "$pid"
e2e_log "passed"
