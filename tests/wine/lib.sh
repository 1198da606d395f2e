# SPDX-License-Identifier: MIT
# Wine for the Windows tests: the environment of a Windows program in the build's prefix, and the
# making of that prefix. Sourced by run and prefix, and by the whole-program cases, after the
# settings file that CMake writes (wine_prefix, wine_dll_dirs, wine_qt_plugins).

# shellcheck source=../../tools/lib/xserver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib/xserver.sh"

# The Wine loader for 64-bit programs (Debian keeps it out of PATH).
wine_loader() {
    local loader
    for loader in wine64 /usr/lib/wine/wine64 wine; do
        command -v "$loader" >/dev/null 2>&1 && { printf '%s\n' "$loader"; return 0; }
    done
    return 1
}

# windows_path PATH: a Linux path as Wine's drive Z: shows it.
windows_path() { local p=${1//\//\\}; printf 'Z:%s\n' "$p"; }

# wine_env [PREFIX]: the environment of a Windows program: a Japanese system (code page 932), the
# DLLs and Qt's plugins found where this build has them, and no Wine debugging noise.
wine_env() {
    export WINEPREFIX=${1:-$wine_prefix} WINEARCH=win64 WINEDEBUG=-all
    # Neither the .NET nor the HTML engine installers: the tests need neither, and they ask.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export LANG=ja_JP.UTF-8
    unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE
    local dir path=
    local IFS=:
    for dir in $wine_dll_dirs; do
        path+="${path:+;}$(windows_path "$dir")"
    done
    export WINEPATH=$path
    QT_PLUGIN_PATH=$(windows_path "$wine_qt_plugins")
    export QT_PLUGIN_PATH
}

# japanese_locale_present: whether the system has the locale that makes Wine's code page 932.
japanese_locale_present() { locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; }

# make_prefix: makes the prefix in WINEPREFIX (wine_env first) where it is missing; several
# tests may ask at once, so one makes it while the others wait.
make_prefix() {
    japanese_locale_present || {
        echo "no ja_JP.UTF-8 locale: Wine's code page would not be 932 (run tools/build-windows)" >&2
        return 1
    }
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        [ -f "$WINEPREFIX/system.reg" ] && exit 0
        rm -rf "$WINEPREFIX.new"
        WINEPREFIX=$WINEPREFIX.new "$(wine_loader)" wineboot --init >/dev/null 2>&1 &&
            WINEPREFIX=$WINEPREFIX.new wineserver --wait &&
            mv "$WINEPREFIX.new" "$WINEPREFIX"
    ) 9>"$WINEPREFIX.lock"
    [ -f "$WINEPREFIX/system.reg" ] || { echo "could not make the Wine prefix $WINEPREFIX" >&2; return 1; }
}

# The run's X server (see prefix): its display and process, one a line.
display_file() { printf '%s\n' "$WINEPREFIX.display"; }

# start_test_display: starts the run's X server, which outlives the fixture that starts it, and
# exports DISPLAY; its output goes to the prefix's xvfb.log.
start_test_display() {
    stop_test_display
    command -v Xvfb >/dev/null 2>&1 || { echo "no Xvfb (run tools/build-windows)" >&2; return 1; }
    : >"$WINEPREFIX.xvfb.log"
    xserver_detach=1 xserver_start "$WINEPREFIX.xvfb.log" || return 1
    printf '%s\n%s\n' "$DISPLAY" "$xserver_pid" >"$(display_file)"
}

stop_test_display() {
    local file pid
    file=$(display_file)
    [ -f "$file" ] || return 0
    pid=$(sed -n 2p "$file")
    [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && kill "$pid" 2>/dev/null
    rm -f "$file"
}

# use_test_display: the run's X server, where the fixture started one; else no display at all.
use_test_display() {
    local file
    file=$(display_file)
    if [ -f "$file" ]; then
        DISPLAY=$(head -n1 "$file")
        export DISPLAY
    else
        unset DISPLAY
    fi
}
