# SPDX-License-Identifier: MIT
# The harness of the whole-program checks on Linux: the steps every check shares (common.sh: the
# X server with its window manager, the program's windows, keys, the clipboard, the settings
# file), with the program as it is built here: fresh copies of it started over X, each with a
# runtime folder of its own for the single-instance marker. A case script sources this file,
# calls e2e_begin with the program's path, then drives the program.
#
# A case that finds controls the way a screen reader does (by name, not by place) calls
# start_accessibility_bus before it starts the program; see "The accessibility bus" below.

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_installer=tools/build

# ---------------------------------------------------------------------------------------------
# The program

# new_program_dir NAME: a fresh folder holding a copy of the program; prints its path.
new_program_dir() {
    local dir=$e2e_work/$1
    mkdir -p "$dir"
    cp "$e2e_program" "$dir/mirelo"
    printf '%s\n' "$dir"
}

# start_program DIR RUNTIME LOGNAME: starts DIR/mirelo over X from another working folder, with
# RUNTIME as its runtime folder. Sets app_pid.
start_program() {
    start_in "$e2e_work/elsewhere" "$3" env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$2" "$1/mirelo"
}

# start_program_as_user PROGRAM RUNTIME LOGNAME: starts PROGRAM over X as the ordinary user, with
# RUNTIME as its runtime folder. Sets app_pid.
start_program_as_user() {
    start_as_user "$3" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$2" \
        XDG_STATE_HOME="$e2e_work/user-home/.local/state" "$1"
}

# program_processes DIR: the processes that run DIR/mirelo (the program, or what it left serving
# the clipboard), one number a line.
program_processes() {
    find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$1/mirelo" 2>/dev/null |
        sed 's|^/proc/\([0-9]*\)/exe$|\1|'
    return 0
}

# start_other_program [GEOMETRY]: another program's window (xmessage), at GEOMETRY (+600+400
# unless told); sets other.
start_other_program() {
    xmessage -name other -geometry "${1:-+600+400}" "another program" \
        >"$e2e_work/xmessage.log" 2>&1 &
    e2e_pids+=($!)
    wait_for 10 "the other program's window" xdotool search --onlyvisible --classname '^other$'
    other=$(xdotool search --onlyvisible --classname '^other$' | head -n1)
}

# The window in front is the one the window manager made active.
in_front() { is_active "$1"; }
in_front_means="the window manager's active window"

# ---------------------------------------------------------------------------------------------
# Clipboard managers

# selection_owner SELECTION: the window that owns an X selection (0x0 for none), in hexadecimal.
# xclip and xprop cannot name it; Python's ctypes asks libxcb directly.
selection_owner() {
    python3 - "$1" <<'PY'
import ctypes as C, sys
xcb = C.CDLL("libxcb.so.1")
class Cookie(C.Structure):
    _fields_ = [("sequence", C.c_uint)]
class Reply(C.Structure):  # the head that InternAtom and GetSelectionOwner replies share
    _fields_ = [("response_type", C.c_uint8), ("pad", C.c_uint8), ("sequence", C.c_uint16),
                ("length", C.c_uint32), ("value", C.c_uint32)]
def declare(name, restype, *argtypes):
    f = getattr(xcb, name)
    f.restype, f.argtypes = restype, list(argtypes)
declare("xcb_connect", C.c_void_p, C.c_char_p, C.c_void_p)
declare("xcb_intern_atom", Cookie, C.c_void_p, C.c_uint8, C.c_uint16, C.c_char_p)
declare("xcb_intern_atom_reply", C.POINTER(Reply), C.c_void_p, Cookie, C.c_void_p)
declare("xcb_get_selection_owner", Cookie, C.c_void_p, C.c_uint32)
declare("xcb_get_selection_owner_reply", C.POINTER(Reply), C.c_void_p, Cookie, C.c_void_p)
c = xcb.xcb_connect(None, None)
name = sys.argv[1].encode()
atom = xcb.xcb_intern_atom_reply(c, xcb.xcb_intern_atom(c, 0, len(name), name), None)
owner = atom and xcb.xcb_get_selection_owner_reply(
    c, xcb.xcb_get_selection_owner(c, atom.contents.value), None)
if not owner:
    sys.exit(1)
print("0x%x" % owner.contents.value)
PY
}

# start_clipboard_manager: starts csd-clipboard, Cinnamon's clipboard manager, which takes a text
# over from a program that exits (the CLIPBOARD_MANAGER protocol), and waits until it has taken
# that role; the case is skipped where it cannot run.
start_clipboard_manager() {
    skip_without csd-clipboard python3
    csd-clipboard >>"$e2e_work/manager.log" 2>&1 &
    manager_pid=$!
    e2e_pids+=("$manager_pid")
    manager_ready() { [ "$(selection_owner CLIPBOARD_MANAGER)" != 0x0 ]; }
    wait_for 10 "the clipboard manager" manager_ready
}

# ---------------------------------------------------------------------------------------------
# The accessibility bus (AT-SPI): the window as a screen reader meets it
#
# A case that clicks a control finds it by its accessible name, so a change of look or layout
# does not move the click. In short:
#
#     start_accessibility_bus                        # before the program starts
#     start_fresh_copy
#     click_control "$pid" "バージョン情報"            # a single click in its middle
#     click_control "$pid" "<big>フォント大</big>" --double
#     control_rect "$pid" DELETE --role "push button" --index 1   # prints X Y WIDTH HEIGHT
#     atspi "$pid" do 太字 Toggle                     # any command of atspi.py (see its header)
#     start_atspi_listener "$pid" "$e2e_work/events.txt"   # every event, until stopped
#
# A control is named by its accessible name, matched exactly among the objects showing on the
# current page, or by its object path (/org/a11y/atspi/accessible/...). --role (the name of a
# pyatspi role constant, in lower case with blanks: "push button", "combo box", "list item",
# "check box", "text") and --index N (the Nth match, from 0, in tree order) settle names that
# several controls share.

# A command that runs the buses and atspi.py as another user, who must own the buses' runtime
# folder; it must be a program that runs the rest of its arguments (setpriv ... --), not a shell
# function. Empty: the case's own user.
e2e_atspi_as=()

# start_accessibility_bus [RUNTIME]: starts a private session bus and the AT-SPI bus on it, and
# turns accessibility on for every program started afterwards (with Qt's own switch,
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON). RUNTIME, a folder of mode 0700, holds the sockets (a fresh
# one unless told). The case is skipped where the tools are missing (tools/build installs them).
start_accessibility_bus() {
    local runtime=${1:-}
    skip_without dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher /usr/bin/python3
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no pyatspi (run $e2e_installer)"
    [ -n "$runtime" ] || runtime=$(new_runtime_dir accessibility-runtime)
    e2e_atspi_script=$e2e_dir/atspi.py
    if ((${#e2e_atspi_as[@]})); then
        # The other user may not reach the clone (say, in a home of mode 0700): it runs a copy in
        # a folder of its own that everyone may read.
        e2e_shared=$(mktemp -d "${TMPDIR:-/tmp}/mirelo-e2e-shared.XXXXXX") &&
            chmod 755 "$e2e_shared" &&
            install -m 644 "$e2e_dir/atspi.py" "$e2e_shared/atspi.py" ||
            fail "cannot copy atspi.py for the other user"
        e2e_atspi_script=$e2e_shared/atspi.py
    fi
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
    (
        export XDG_RUNTIME_DIR=$runtime
        exec "${e2e_atspi_as[@]}" dbus-daemon --session --nofork \
            --address="$DBUS_SESSION_BUS_ADDRESS"
    ) >>"$e2e_work/session-bus.log" 2>&1 &
    e2e_pids+=($!)
    wait_for 10 "the session bus" bus_name_owned org.freedesktop.DBus
    (
        export XDG_RUNTIME_DIR=$runtime
        exec "${e2e_atspi_as[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately
    ) >>"$e2e_work/accessibility-bus.log" 2>&1 &
    e2e_pids+=($!)
    wait_for 10 "the accessibility bus" bus_name_owned org.a11y.Bus
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    e2e_log "accessibility bus on $DBUS_SESSION_BUS_ADDRESS"
}

# bus_name_owned NAME: whether a program owns NAME on the session bus.
bus_name_owned() {
    "${e2e_atspi_as[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# atspi PID COMMAND [ARGUMENTS]: runs atspi.py (with Debian's Python, which has pyatspi) on the
# program PID; its output is the command's.
atspi() {
    timeout 60 "${e2e_atspi_as[@]}" /usr/bin/python3 "$e2e_atspi_script" "$@"
}

# start_atspi_listener PID FILE: writes every accessibility event of the program PID to FILE (see
# atspi.py's listen) from the background until stop_process "$atspi_listener"; sets atspi_listener.
start_atspi_listener() {
    (exec "${e2e_atspi_as[@]}" /usr/bin/python3 "$e2e_atspi_script" "$1" listen "$2") \
        >>"$e2e_work/listener.log" 2>&1 &
    atspi_listener=$!
    e2e_pids+=("$atspi_listener")
    wait_for 20 "the accessibility event listener" grep -q '^listening$' "$2"
}

# expect_text WHAT CONTROL TEXT [OPTIONS]: the text of the control of the program $pid (see
# start_fresh_copy), as a screen reader reads it, within 5 seconds; OPTIONS are --role, --index.
expect_text() {
    local what=$1 control=$2 expected=$3 actual end=$((SECONDS + 5))
    shift 3
    while :; do
        actual=$(atspi "$pid" text "$control" "$@") || fail "$what: no text for [$control]"
        [ "$actual" == "$expected" ] && break
        ((SECONDS < end)) || fail "$what: [$control] reads [$actual], expected [$expected]"
        sleep 0.1
    done
    e2e_log "ok: $what"
}

# expect_state WHAT CONTROL STATE [OPTIONS]: the control of the program $pid has the state
# (checked, focused...), as a screen reader learns it, within 5 seconds.
expect_state() {
    local what=$1 control=$2 state=$3 states end=$((SECONDS + 5))
    shift 3
    while :; do
        states=$(atspi "$pid" states "$control" "$@") || fail "$what: no states for [$control]"
        grep -qx "$state" <<<"$states" && break
        ((SECONDS < end)) || fail "$what: [$control] is not $state but $(echo $states)"
        sleep 0.1
    done
    e2e_log "ok: $what"
}

# control_rect PID CONTROL [--role ROLE] [--index N]: prints the control's rectangle on the
# screen, "X Y WIDTH HEIGHT", waiting (bounded) for it to show.
control_rect() {
    local pid=$1
    shift
    atspi "$pid" rect "$@" || fail "no rectangle for the control [$*]"
}

# click_control PID CONTROL [--double] [--role ROLE] [--index N]: clicks (or double-clicks) the
# middle of the control with the mouse, in the program's window.
click_control() {
    local pid=$1 repeat=1 args=() arg rect x y w h
    shift
    for arg in "$@"; do
        if [ "$arg" = --double ]; then repeat=2; else args+=("$arg"); fi
    done
    rect=$(control_rect "$pid" "${args[@]}") || exit 1
    read -r x y w h <<<"$rect"
    activate "$window"
    # --sync waits for the pointer to move, which it never does when it is there already (a second
    # click on the same control).
    timeout 5 xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.1 \
        click --repeat "$repeat" --delay 80 1 || fail "click on [${args[*]}] at $x,$y"
}
