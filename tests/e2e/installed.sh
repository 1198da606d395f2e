#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program as its Debian package installs it: unpacked into a private root and started from
# that root's usr/bin by an ordinary user with a fresh home, it opens its window with the class
# its desktop entry names, a second start ends by itself, the About box opens, and the close keeps
# the settings in the user's configuration folder, never beside the program. --version and
# --help answer on standard output without a display, without settings and without a
# running-copy marker. The home-page button opens the documentation the package installs.
#
# The package comes from ctest's package_build fixture (MIRELO_DEB). When the suite runs as root,
# the program runs as nobody, as an ordinary user would start it.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

package=${MIRELO_DEB:?the Debian package to test}
[ -f "$package" ] || fail "no package at $package"
for tool in dpkg-deb setpriv; do
    command -v "$tool" >/dev/null 2>&1 || skip "missing $tool"
done

use_ordinary_user

root=$e2e_work/root
dpkg-deb -x "$package" "$root" || fail "dpkg-deb -x $package"
# The unpacked system folder, like /usr/bin, is not the user's to write (when the user unpacked
# it, it gets the folder back before the work folder is removed).
chmod a-w "$root/usr/bin"
trap 'status=$?; chmod u+w "$root/usr/bin" 2>/dev/null; (exit "$status"); e2e_cleanup' EXIT
program=$root/usr/bin/mirelo
[ -x "$program" ] || fail "the package holds no usr/bin/mirelo"
version=$(dpkg-deb -f "$package" Version)

# The user's session: only the display, a fresh home and a runtime folder of its own, and the
# accessibility bus, on which the About button is found by name.
home=$(user_dir user-home 755) || exit 1
runtime=$(user_dir user-runtime 700) || exit 1
if [ "$(id -u)" -eq 0 ]; then
    e2e_atspi_as=(setpriv --reuid="$user_uid" --regid="$user_gid" --clear-groups --)
fi
accessibility=$(user_dir user-accessibility 700) || exit 1
start_accessibility_bus "$accessibility"

# start_installed LOGNAME: starts the installed program as the user; sets app_pid.
start_installed() {
    (
        cd "$home" &&
            as_user env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home" \
                XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb "$program"
    ) >"$e2e_work/$1.log" 2>&1 &
    app_pid=$!
    e2e_pids+=("$app_pid")
}

# The default browser, as the desktop finds it (xdg-open): a stand-in that notes what it was
# asked to open.
opener=$(user_dir user-opener 755) || exit 1
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$opener" >"$opener/xdg-open"
chmod 755 "$opener/xdg-open"
export PATH=$opener:$PATH

start_installed installed
pid=$app_pid
wait_window "$pid"
e2e_log "ok: the installed program shows its window"
main=$window

desktop=$(find "$root/usr/share/applications" -name '*.desktop' | head -n1)
[ -n "$desktop" ] || fail "the package holds no desktop entry"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
expect_eq "the window's class, as the desktop entry names it" \
    "WM_CLASS(STRING) = \"mirelo\", \"$wm_class\"" "$(xprop -id "$window" WM_CLASS)"

# A second start ends by itself, without a window, as from build/.
start_installed second
second=$app_pid
wait_exit "$second" 15
expect_eq "a second copy ends normally" 0 "$exit_status"

# The About box, from the settings page.
keys ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab
click_control "$pid" "バージョン情報" --role "push button"
wait_dialog "$pid" "$main" "Mirelo Ver 1.10"
e2e_log "ok: the About box"
keys Return
wait_gone "$window"
window=$main

# The home page: without a web page of the build's, the user's documentation that the package
# installed, found from the program's own folder.
click_control "$pid" "Dax HomePage" --role "push button"
wait_for 10 "the browser to be asked for the home page" test -s "$opener/opened"
docs=$(realpath "$root/usr/share/doc/mirelo/html/index.html") || fail "no documentation installed"
expect_eq "the home page opened" "file://$docs" "$(head -n1 "$opener/opened")"
grep -qF "What Mirelo does" "$docs" || fail "the documentation lacks its English part"

close_program "$pid"
expect_ini "$home/.config/Mirelo.ini" Form Position.X 190
expect_eq "the settings file's owner" "$user_uid" "$(stat -c %u "$home/.config/Mirelo.ini")"
expect_eq "files beside the installed program" mirelo "$(ls -A "$root/usr/bin")"

# answer OPTION: runs the program with OPTION as the user, without any display or session
# folder; sets answer, errors and status.
answer() {
    local home runtime
    home=$(user_dir "user-home$1" 755) || exit 1
    runtime=$(user_dir "user-runtime$1" 700) || exit 1
    answer=$(
        cd "$home" &&
            as_user env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME \
                HOME="$home" XDG_RUNTIME_DIR="$runtime" "$program" "$1" 2>"$e2e_work/errors$1"
    )
    status=$?
    errors=$(cat "$e2e_work/errors$1")
    expect_eq "$1: files left in the home and runtime folders" "" \
        "$(find "$home" "$runtime" -mindepth 1)"
}

answer --version
expect_eq "--version: exit status" 0 "$status"
expect_eq "--version: the answer" "Mirelo $version" "$answer"
expect_eq "--version: standard error" "" "$errors"

answer --help
expect_eq "--help: exit status" 0 "$status"
expect_eq "--help: standard error" "" "$errors"
expect_eq "--help: the first line" "Usage: mirelo [--help | --version]" "${answer%%$'\n'*}"
[[ "$answer" == *--version* ]] || fail "--help does not name --version"

# An answer that cannot be written is a failure.
"$program" --version >/dev/full 2>/dev/null
expect_eq "--version to a full disk: exit status" 1 "$?"

e2e_log "passed"
