# SPDX-License-Identifier: MIT
# The whole-program checks of the Windows build, under Wine: the steps every check shares
# (tests/e2e/common.sh: the X server with its window manager, keys, the clipboard, the settings
# file), with the program as Windows users get it: mirelo.exe from the zip, or installed by the
# installer, in a Wine prefix of the case's own (a copy of the build's, a Japanese Windows).
#
# A case sources this file and calls wine_e2e_begin with the arguments ctest gives it:
#
#     CASE.sh SETTINGS ZIP SETUP [SECONDS]
#
# SETTINGS is the file CMake writes (tests/wine/Wine.cmake), ZIP and SETUP the packages.

wine_e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../e2e/common.sh
source "$wine_e2e_dir/../../e2e/common.sh"
# shellcheck source=../lib.sh
source "$wine_e2e_dir/../lib.sh"
e2e_installer=tools/build-windows

# wine_e2e_begin SETTINGS ZIP SETUP [SECONDS]: the shared start (X server, window manager,
# watchdog), then the case's Wine prefix. Sets zip, setup, loader and prefix.
wine_e2e_begin() {
    local settings=${1:?the Wine settings of the build} limit=${4:-120}
    zip=${2:?the zip} setup=${3:?the installer}
    # shellcheck source=/dev/null
    source "$settings"
    skip_without wineserver python3
    loader=$(wine_loader) || skip "no Wine (run $e2e_installer)"
    [ -f "$zip" ] && [ -f "$setup" ] || { echo "no packages at $zip, $setup" >&2; exit 1; }
    # The harness checks that the program it runs is there: here, Wine's loader.
    e2e_begin "$(command -v "$loader")" "$limit"
    trap wine_e2e_cleanup EXIT
    wine_e2e_prefix root
}

# wine_e2e_prefix OWNER: the case's Wine prefix, a copy of the build's (made by the fixture
# wine_prefix), owned by OWNER (root: the case's own user; user: the ordinary user, see
# use_ordinary_user), for the programs that this user runs. Sets prefix and the environment.
wine_e2e_prefix() {
    [ -n "${prefix:-}" ] && WINEPREFIX=$prefix wineserver --kill 2>/dev/null
    prefix=$e2e_work/wine-prefix-$1
    rm -rf "$prefix"
    cp -a "$wine_prefix" "$prefix" || fail "cannot copy the Wine prefix $wine_prefix"
    # Debian's Wine notes there the folder of the prefix's server, which is the build's.
    rm -f "$prefix"/*.lock "$prefix/wineserver"
    if [ "$1" = user ] && [ "$(id -u)" -eq 0 ]; then
        chown -R "$user_uid:$user_gid" "$prefix" || fail "cannot give the Wine prefix to the user"
    fi
    wine_env "$prefix"
    # What the zip holds is all the program may need: no DLLs or plugins from the build.
    unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
    # Wine's user folders follow the Linux user's name.
    windows_user=$(if [ "$1" = user ] && [ "$(id -u)" -eq 0 ]; then id -un "$user_uid"; else id -un; fi)
    appdata=$prefix/drive_c/users/$windows_user/AppData/Roaming
    program_files="$prefix/drive_c/Program Files"
}

# Ends every Windows program of the case's prefix as well, before the X server goes.
wine_e2e_cleanup() {
    local status=$? owner
    if [ -n "${prefix:-}" ] && [ -d "$prefix" ]; then
        owner=$(stat -c %u "$prefix")
        if [ "$owner" != "$(id -u)" ]; then
            setpriv --reuid="$owner" --regid="$(stat -c %g "$prefix")" --clear-groups -- \
                env WINEPREFIX="$prefix" timeout 10 wineserver --kill
        else
            WINEPREFIX=$prefix timeout 10 wineserver --kill
        fi
    fi >/dev/null 2>&1
    # The case's own status, which e2e_cleanup ends with.
    (exit "$status")
    e2e_cleanup
}

# new_program_dir NAME: the zip unpacked into a fresh folder; prints the folder of mirelo.exe.
new_program_dir() {
    local dir=$e2e_work/$1
    mkdir -p "$dir"
    python3 -m zipfile -e "$zip" "$dir" || fail "cannot unpack $zip"
    local top
    top=$(find "$dir" -mindepth 1 -maxdepth 1 -type d)
    [ "$(printf '%s\n' "$top" | wc -l)" -eq 1 ] && [ -f "$top/mirelo.exe" ] ||
        fail "the zip does not hold one folder with mirelo.exe"
    printf '%s\n' "$top"
}

# start_exe EXE LOGNAME [AS_USER]: starts the Windows program EXE (a Linux path) from another
# working folder (see start_in); with AS_USER, as the ordinary user (see start_as_user). Sets
# app_pid.
start_exe() {
    if [ -n "${3:-}" ]; then
        start_as_user "$2" "$loader" "$1"
    else
        start_in "$e2e_work/elsewhere" "$2" "$loader" "$1"
    fi
}

# start_program DIR RUNTIME LOGNAME: DIR/mirelo.exe (the runtime folder means nothing on Windows:
# the marker is a named mutex).
start_program() { start_exe "$1/mirelo.exe" "$3"; }

# program_processes DIR: the Wine processes that run DIR/mirelo.exe, one number a line.
program_processes() {
    local cmdline p
    for p in /proc/[0-9]*; do
        cmdline=$({ tr '\0' '\n' <"$p/cmdline"; } 2>/dev/null | head -n1) || continue
        [ "$cmdline" = "$1/mirelo.exe" ] && printf '%s\n' "${p#/proc/}"
    done
    return 0
}

# wait_files_gone WHAT PATH...: waits (bounded) until none of the paths exists.
wait_files_gone() {
    local what=$1 end=$((SECONDS + 20)) path left
    shift
    while :; do
        left=
        for path in "$@"; do [ -e "$path" ] && left+=" $path"; done
        [ -z "$left" ] && break
        ((SECONDS < end)) || fail "$what: still there:$left"
        sleep 0.2
    done
    e2e_log "ok: $what"
}

# start_other_program: another Windows program's window (Wine's notepad); sets other.
start_other_program() {
    (cd "$e2e_work" && exec "$loader" notepad) >"$e2e_work/notepad.log" 2>&1 &
    e2e_pids+=($!)
    # Wine names a window's X class after its program file.
    wait_for 20 "the other program's window" \
        xdotool search --onlyvisible --classname '^notepad\.exe$'
    other=$(xdotool search --onlyvisible --classname '^notepad\.exe$' | head -n1)
}

# in_front WINDOW: whether Wine's foreground window is the program's (Wine names it by its title
# alone). The X window manager need not follow when a Windows program brings another process's
# window to the front (openbox keeps the focus where it was), so Wine is asked.
in_front() {
    [ "$("$loader" "${WINE_FOREGROUND:?the foreground probe}" 2>/dev/null | tr -d '\r')" = Mirelo ]
}
in_front_means="Wine's foreground window"
