#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A start on a system without any font for the window's texts: the window opens all the same, and
# the program says once, on standard error and in its log, which package to install. With a font,
# it says nothing of fonts.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# Fontconfig shown one empty folder: no font at all.
mkdir -p "$e2e_work/no-fonts"
cat >"$e2e_work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$e2e_work/no-fonts</dir><cachedir>$e2e_work/font-cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE=$e2e_work/fonts.conf
start_fresh_copy
close_program "$pid"
unset FONTCONFIG_FILE
log=$e2e_work/mirelo.log
expect_eq "the line naming the package, once" 1 \
    "$(grep -c '^mirelo: no installed font can show the window.s Japanese text; install fonts-ipafont-gothic' "$log")"
expect_eq "the log's line, once" 1 "$(grep -c 'mirelo.window: no font for' "$log")"

rm -rf "$dir" "$e2e_work/runtime"
start_fresh_copy
close_program "$pid"
expect_eq "with a font, nothing is said of fonts" 0 "$(grep -c -i 'font' "$e2e_work/mirelo.log")"
e2e_log "passed"
