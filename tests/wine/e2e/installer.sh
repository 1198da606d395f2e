#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installer, silent (/S): the program in Program Files with a Start-menu entry and an entry in
# the list of installed programs; the installed program keeps its settings in %APPDATA%\Mirelo
# (even where it could write beside itself, as Wine lets it); the uninstaller removes everything
# the installer put there, and leaves the user's settings.
source "$(dirname "$0")/lib.sh"
wine_e2e_begin "$@"

install_dir="$program_files/Mirelo"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Mirelo.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirelo'
registered() { "$loader" reg query "$uninstall_key" >/dev/null 2>&1; }

"$loader" "$setup" /S >"$e2e_work/setup.log" 2>&1 || fail "the installer failed"
# Everything of the zip, and the uninstaller.
unpacked=$(new_program_dir unpacked)
expected=$( (cd "$unpacked" && find . -type f; echo ./uninstall.exe) | sort)
actual=$( (cd "$install_dir" && find . -type f) 2>/dev/null | sort)
expect_eq "the installed files" "$expected" "$actual"
[ -f "$shortcut" ] || fail "no Start-menu entry"
e2e_log "ok: the Start-menu entry"
registered || fail "not in the list of installed programs"
e2e_log "ok: in the list of installed programs"

tag='<font size=4 ><b>見本だよ♪</b></font>'
start_exe "$install_dir/mirelo.exe" installed
pid=$app_pid
wait_window "$pid"
typical_request
close_program "$pid"
ini=$appdata/Mirelo/Mirelo.ini
expect_ini "$ini" Font UserTag.0 "$tag"
[ -e "$install_dir/Mirelo.ini" ] && fail "the installed program wrote Mirelo.ini beside itself"
e2e_log "ok: the settings in %APPDATA%\\Mirelo"

"$loader" "$install_dir/uninstall.exe" /S >"$e2e_work/uninstall.log" 2>&1 ||
    fail "the uninstaller failed"
# The uninstaller runs on from a copy of its own, and returns at once.
wait_files_gone "the uninstall removed the program and the Start-menu entry" \
    "$install_dir" "$shortcut"
registered && fail "still in the list of installed programs"
e2e_log "ok: out of the list of installed programs"
[ -f "$ini" ] || fail "the uninstall removed the user's settings"
e2e_log "passed"
