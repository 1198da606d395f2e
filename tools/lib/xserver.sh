# SPDX-License-Identifier: MIT
# A private X server (Xvfb), and a window manager on it, for the scripts that run the program
# without the user's own display: the whole-program checks (tests/e2e/display.sh), the Windows
# tests under Wine (tests/wine/prefix), the benchmarks (bench/) and tools/screenshots. Source it
# from bash, then:
#
#     xserver_start LOG [XVFB_ARGUMENTS...] || exit 1   # exports DISPLAY, sets xserver_pid
#     xserver_start_wm LOG || exit 1                     # openbox; sets xserver_wm_pid
#     ...
#     xserver_stop                                       # both, newest first
#
# The caller that keeps its own list of processes may add the two numbers to it instead of
# calling xserver_stop. Both starts wait until the server answers and the window manager frames
# windows, and give up after XSERVER_WAIT seconds (20 unless told), so a loaded machine is waited
# for rather than failed. With xserver_detach=1 the server runs in a session of its own, so that
# it outlives the caller's process group (a test fixture that starts it for the tests after it).

xserver_pid=
xserver_wm_pid=
xserver_detach=${xserver_detach:-0}

# xserver_free_display: prints a display number that no server holds: neither its lock file nor
# its socket is there. Drawn at random above the numbers that desktops, Xwayland and remote
# sessions take, so that parallel runs seldom meet.
xserver_free_display() {
    local n
    for _ in $(seq 200); do
        n=$((100 + RANDOM % 900))
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { echo "$n"; return 0; }
    done
    return 1
}

# xserver_start LOG [XVFB_ARGUMENTS...]: starts Xvfb on a free display (1024x768, 24 bits, unless
# the arguments name a screen) and waits until it accepts connections. A number taken between the
# check and the start (the lock is the server's own, so only one of two takes it) is tried again
# with another one.
xserver_start() {
    local log=$1 number ready end attempt wait=${XSERVER_WAIT:-20}
    shift
    local screen=(-screen 0 1024x768x24) launch=()
    [[ " $* " == *" -screen "* ]] && screen=()
    # setsid runs the server in place of itself, so xserver_pid stays the server's.
    ((xserver_detach)) && launch=(setsid)
    ready=$(mktemp "${TMPDIR:-/tmp}/mirelo-xserver.XXXXXX") || return 1
    for attempt in 1 2 3 4 5; do
        number=$(xserver_free_display) || break
        : >"$ready"
        # Xvfb writes the display number to descriptor 5 once it accepts connections. Without
        # -noreset the server starts afresh whenever its last client leaves, and refuses
        # connections for that moment.
        "${launch[@]}" Xvfb ":$number" -displayfd 5 -noreset -nolisten tcp "${screen[@]}" "$@" \
            5>"$ready" </dev/null >>"$log" 2>&1 &
        xserver_pid=$!
        end=$((SECONDS + wait))
        while ! [ -s "$ready" ]; do
            kill -0 "$xserver_pid" 2>/dev/null && ((SECONDS < end)) || break
            sleep 0.05
        done
        if [ -s "$ready" ]; then
            rm -f "$ready"
            export DISPLAY=:$number
            return 0
        fi
        echo "xserver: no X server on :$number (attempt $attempt)" >>"$log"
        kill "$xserver_pid" 2>/dev/null
        wait "$xserver_pid" 2>/dev/null
        xserver_pid=
    done
    rm -f "$ready"
    echo "xserver: could not start Xvfb (see $log)" >&2
    return 1
}

# xserver_start_wm LOG: starts openbox on DISPLAY and waits until it manages windows: a probe
# window of our own is mapped, taken in (WM_STATE Normal) and framed. openbox announces itself
# (_NET_SUPPORTING_WM_CHECK) before it takes windows in, so that alone is not enough; and a window
# mapped before it announced itself may never be taken in, so the probe comes after.
xserver_start_wm() {
    local log=$1 end wait=${XSERVER_WAIT:-20} title probe_pid= reprobe=0 taken=1
    openbox --sm-disable >>"$log" 2>&1 &
    xserver_wm_pid=$!
    title=mirelo-wm-probe-$$-$RANDOM
    end=$((SECONDS + wait))
    while kill -0 "$xserver_wm_pid" 2>/dev/null && ((SECONDS < end)); do
        if [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *"window id"* ]]; then
            # A probe that was not taken in is shown again, as a new window.
            if ((SECONDS >= reprobe)); then
                xserver_end_probe "$probe_pid"
                xmessage -title "$title" -geometry +0+0 probe >>"$log" 2>&1 &
                probe_pid=$!
                reprobe=$((SECONDS + 5))
            fi
            xserver_framed "$title" && { taken=0; break; }
        fi
        sleep 0.05
    done
    xserver_end_probe "$probe_pid"
    ((taken == 0)) || { echo "xserver: openbox took no window in within $wait s (see $log)" >&2; return 1; }
    # The probe's window is gone before the caller's first one comes.
    end=$((SECONDS + wait))
    while xwininfo -name "$title" >/dev/null 2>&1 && ((SECONDS < end)); do sleep 0.05; done
    return 0
}

# xserver_framed TITLE: whether the window titled TITLE is taken in and framed by the window
# manager. No grep -q in a pipe here: under pipefail the writer's broken pipe would count as a
# failure.
xserver_framed() {
    local id
    id=$(xwininfo -name "$1" 2>/dev/null | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$id" ] && [[ "$(xprop -id "$id" WM_STATE 2>/dev/null)" == *Normal* ]] &&
        [[ "$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null)" == *=* ]]
}

xserver_end_probe() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

# xserver_stop: ends the window manager and the server started here, and collects them.
xserver_stop() {
    local pid
    for pid in "$xserver_wm_pid" "$xserver_pid"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    xserver_wm_pid=
    xserver_pid=
}
