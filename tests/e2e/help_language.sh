#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# --help speaks the language that the locale for messages asks for: LC_ALL, LC_MESSAGES and LANG,
# the first that is set and not empty, as every program reads them. Japanese there gives the
# Japanese answer, anything else the English one; either comes without a display, on standard
# output, with nothing on standard error.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

dir=$(new_program_dir app)
japanese="使い方: mirelo [--help | --version]"
english="Usage: mirelo [--help | --version]"

# help_in FIRST_LINE VARIABLE=VALUE...: runs --help with only these locale variables set.
help_in() {
    local expected=$1 what answer errors status
    shift
    what="--help with $*"
    answer=$(env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE -u DISPLAY -u WAYLAND_DISPLAY "$@" \
        "$dir/mirelo" --help 2>"$e2e_work/errors")
    status=$?
    errors=$(cat "$e2e_work/errors")
    expect_eq "$what: exit status" 0 "$status"
    expect_eq "$what: standard error" "" "$errors"
    expect_eq "$what: the first line" "$expected" "${answer%%$'\n'*}"
    iconv -f UTF-8 -t UTF-8 <<<"$answer" >/dev/null 2>&1 || fail "$what: the answer is not UTF-8"
    [[ "$answer" == *--version* ]] || fail "$what: the answer does not name --version"
}

help_in "$japanese" LC_ALL=ja_JP.UTF-8
help_in "$japanese" LANG=ja_JP.UTF-8
help_in "$japanese" LC_MESSAGES=ja_JP.UTF-8 LANG=C
help_in "$japanese" LC_ALL= LANG=ja_JP.UTF-8
help_in "$english" LC_ALL=C LANG=ja_JP.UTF-8
help_in "$english" LC_MESSAGES=C LANG=ja_JP.UTF-8
help_in "$english" LC_ALL=C
help_in "$english" LANG=C.UTF-8
help_in "$english" LANG=en_US.UTF-8
help_in "$english"
[ -e "$dir/Mirelo.ini" ] && fail "--help wrote a settings file"
e2e_log "passed"
