# SPDX-License-Identifier: MIT
# The program side of the whole-program checks (sourced by common.sh): starting the program and
# closing it, the settings file it leaves behind, an ordinary user, the everyday request, and a
# second copy started while the first runs. How the program is installed and started on each
# system is up to the lib (see common.sh).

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
