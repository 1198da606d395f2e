#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On a Wayland desktop whose X display cannot be opened (XWayland gone or not started), the
# program opens its window on Wayland, and nothing it prints speaks of the X platform that Qt
# would otherwise have tried first. The compositor is weston, headless.
source "$(dirname "$0")/lib.sh"

command -v weston >/dev/null 2>&1 || skip "no weston (Debian package weston)"
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null ||
    echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
compgen -G "$plugins/platforms/libqwayland*.so" >/dev/null ||
    skip "no Qt Wayland platform plugin (Debian package qt6-wayland)"
e2e_begin "$@"

weston_runtime=$(new_runtime_dir weston-runtime)
XDG_RUNTIME_DIR=$weston_runtime weston --backend=headless-backend.so --socket=mirelo-e2e \
    --idle-time=0 >>"$e2e_work/weston.log" 2>&1 &
e2e_pids+=($!)
wait_for 10 "weston" test -S "$weston_runtime/mirelo-e2e"

# An X display that no server answers: the number after the private server's is free.
closed=":$((${DISPLAY#:} + 1))"
while [ -e "/tmp/.X11-unix/X${closed#:}" ]; do closed=":$((${closed#:} + 1))"; done

dir=$(new_program_dir app)
runtime=$(new_runtime_dir runtime)
# Under the sanitizers, leaks are not looked for in this run: Mesa's EGL, which Qt's Wayland
# platform loads, leaves an allocation of its LLVM pipeline behind once it is unloaded at exit,
# where no suppression can name it. An unset ASAN_OPTIONS stays unset.
sanitizer_options=()
[ -z "${ASAN_OPTIONS:-}" ] || sanitizer_options=(ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0")
(cd "$e2e_work" && exec env -u QT_QPA_PLATFORM DISPLAY="$closed" XDG_SESSION_TYPE=wayland \
    WAYLAND_DISPLAY="$weston_runtime/mirelo-e2e" XDG_RUNTIME_DIR="$runtime" \
    "${sanitizer_options[@]}" "$dir/mirelo") \
    >"$e2e_work/out.log" 2>"$e2e_work/errors.log" &
pid=$!
e2e_pids+=("$pid")
# A start that finds no display ends at once; the window's program runs until it is ended.
sleep 2
exited "$pid" && fail "the program ended: $(cat "$e2e_work/errors.log")"
e2e_log "ok: the program runs on Wayland with the X display $closed closed"
kill -TERM "$pid"
wait_exit "$pid" 10
expect_eq "SIGTERM ends the program as the session's end does" 143 "$exit_status"
[ -s "$dir/Mirelo.ini" ] || fail "no settings file was saved: the window did not open"
e2e_log "ok: the window's settings are saved"
expect_eq "standard error" "" "$(cat "$e2e_work/errors.log")"
expect_eq "standard output" "" "$(cat "$e2e_work/out.log")"
e2e_log "passed"
