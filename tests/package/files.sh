#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the package installs, as the desktop and Debian's tools see it: its control fields, its
# file list, the desktop entry and the AppStream metadata under their own validators, one id
# naming them and the icon, icons of the sizes their folders claim, the manual pages (English, and
# Japanese) as man shows them, without a troff warning, the user's documentation as HTML, and a
# copyright file that carries the licence of LICENSE.
set -uo pipefail
export LC_ALL=C.UTF-8
package=${1:?the Debian package to check}
licence=${2:?the LICENSE file of the source}
for tool in dpkg-deb dpkg-architecture objdump desktop-file-validate appstreamcli identify compare \
    rsvg-convert man; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: missing $tool (run tools/build)" >&2; exit 77; }
done
[ -f "$package" ] || { echo "FAIL: no package at $package" >&2; exit 1; }

failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}
# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
    if [ "$2" == "$3" ]; then
        printf 'ok: %s\n' "$1"
    else
        fail "$1: expected [$2], got [$3]"
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/mirelo-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$package" "$root" || { echo "FAIL: dpkg-deb -x $package" >&2; exit 1; }
field() { dpkg-deb -f "$package" "$1"; }

# Control fields.
version=$(field Version)
arch=$(field Architecture)
expect_eq "Package" mirelo "$(field Package)"
expect_eq "the file's name" "mirelo_${version}_${arch}.deb" "$(basename "$package")"
expect_eq "Architecture" "$(dpkg --print-architecture)" "$arch"
expect_eq "Section" utils "$(field Section)"
expect_eq "Recommends" "qt6-translations-l10n, qt6-wayland" "$(field Recommends)"
# Depends names, for every shared library the program links, the package that ships that library
# here (whatever this release calls it: libqt6core6 or libqt6core6t64), and the platform plugins.
depends=$(field Depends)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
needed=(qt6-qpa-plugins)
for soname in $(objdump -p "$root/usr/bin/mirelo" | awk '$1 == "NEEDED" { print $2 }'); do
    owner=$(dpkg-query -S "*/$multiarch/$soname" 2>/dev/null | grep -v '^diversion' | head -n1)
    [ -n "$owner" ] || { fail "no installed package ships $soname"; continue; }
    needed+=("${owner%%[:,]*}")
done
((${#needed[@]} > 1)) || fail "the program links no shared library"
# The names in Depends, alternatives included, without their versions.
named=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for dependency in "${needed[@]}"; do
    grep -qxF -- "$dependency" <<<"$named" || fail "Depends lacks $dependency: [$depends]"
done
# A Japanese font, whichever gothic one the system prefers, never merely recommended.
grep -qE '(^|, )fonts-ipafont-gothic \| fonts-japanese-gothic(,|$)' <<<"$depends" ||
    fail "Depends lacks a Japanese font: [$depends]"
printf 'ok: Depends: %s\n' "$depends"
[ "$(field Description | wc -l)" -gt 2 ] || fail "the description has no long text"

# One id names the desktop entry, the metadata, the icon and the launchable.
desktop=$(cd "$root/usr/share/applications" 2>/dev/null && ls -- *.desktop)
id=${desktop%.desktop}

# Every file, and nothing else.
expected=$(
    printf '%s\n' usr/bin/mirelo "usr/share/applications/$id.desktop" \
        "usr/share/metainfo/$id.metainfo.xml" usr/share/man/man1/mirelo.1.gz \
        usr/share/man/ja/man1/mirelo.1.gz \
        usr/share/doc/mirelo/copyright usr/share/doc/mirelo/changelog.gz \
        usr/share/doc/mirelo/html/index.html usr/share/doc-base/mirelo \
        "usr/share/icons/hicolor/scalable/apps/$id.svg"
    for size in 16 32 48 64 128 256; do
        printf 'usr/share/icons/hicolor/%sx%s/apps/%s.png\n' "$size" "$size" "$id"
    done
    for page in page1-font page2-format page3-image page4-link page5-settings; do
        printf 'usr/share/doc/mirelo/html/docs/%s.png\n' "$page"
    done
)
expect_eq "the package's files" "$(sort <<<"$expected")" \
    "$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)"

# The desktop entry and the metadata, as the desktop's own tools check them.
entry=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ]; then
    printf 'ok: desktop-file-validate\n'
else
    fail "desktop-file-validate: $out"
fi
# The warnings taken say only that the project holds no domain: the ids are not reverse-DNS
# (AppStream 1.0, Debian 13, says so of the developer's too), and, without a web page of its own,
# there is no home page to name.
out=$(appstreamcli validate --no-net "$metainfo" 2>&1)
accepted='cid-desktopapp-is-not-rdns|developer-id-invalid'
[ -n "$(field Homepage)" ] || accepted+='|url-homepage-missing'
refused=$(grep -E '^[EW]: ' <<<"$out" | grep -vE "^W: [^ ]* ($accepted)( |$)")
if [ -z "$refused" ] && grep -qE '^(✔|✘) Validation' <<<"$out"; then
    printf 'ok: appstreamcli validate --no-net\n%s\n' "$out"
else
    fail "appstreamcli validate --no-net: $out"
fi
expect_eq "the entry's icon" "$id" "$(sed -n 's/^Icon=//p' "$entry")"
expect_eq "the entry's program" mirelo "$(sed -n 's/^Exec=//p' "$entry")"
expect_eq "the metadata's id" "<id>$id</id>" "$(grep -o '<id>[^<]*</id>' "$metainfo")"
# The home page: a web page of the build's, named alike by the metadata and the package, or none
# in either (they take only web pages; the program then opens its documentation).
homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$metainfo")
expect_eq "the package's home page" "$homepage" "$(field Homepage)"
if [ -n "$homepage" ]; then
    [[ "$homepage" =~ ^https?://[^/]+ ]] || fail "the home page is not a web address: $homepage"
fi
# The id names no domain (the project holds none): it is the program's own name.
expect_eq "the id" "$(field Package)" "$id"
# The developer as AppStream 1.0 (Debian 13) names it, <developer id=...><name>: its validator
# reports the older <developer_name> as deprecated; Debian 12's passes both.
expect_eq "the metadata's developer id" "$id" \
    "$(sed -n 's|.*<developer id="\([^"]*\)">.*|\1|p' "$metainfo")"
expect_eq "the metadata's developer name" "Mirelo Project" \
    "$(sed -n '/<developer /,/<\/developer>/s|.*<name>\(.*\)</name>.*|\1|p' "$metainfo")"
grep -q '<developer_name>' "$metainfo" && fail "the metadata names its developer the deprecated way"
expect_eq "the metadata's launchable" "$id.desktop" \
    "$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"

# Icons: each of the size its folder names.
for size in 16 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    expect_eq "the ${size} px icon's size and format" "PNG ${size}x${size}" \
        "$(identify -format '%m %wx%h' "$icon" 2>&1)"
done
# The scalable icon, drawn by the desktop's SVG renderer, is the same picture pixel for pixel.
svg=$root/usr/share/icons/hicolor/scalable/apps/$id.svg
for size in 32 256; do
    rsvg-convert -w "$size" -h "$size" -o "$work/svg$size.png" "$svg" ||
        fail "rsvg-convert cannot draw the scalable icon"
    expect_eq "the scalable icon at $size px, pixels unlike the PNG icon" 0 \
        "$(compare -metric AE "$work/svg$size.png" \
            "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" null: 2>&1)"
done

# The manual pages, as man finds and shows them from the package's folders: the English page in
# an ASCII and in a UTF-8 locale, the Japanese one for a reader who asks for Japanese (in
# C.UTF-8, which every system has, rather than ja_JP.UTF-8, which many lack).
expect_eq "the manual page's title" ".TH MIRELO 1" \
    "$(gzip -dc "$root/usr/share/man/man1/mirelo.1.gz" | grep -o '^\.TH MIRELO 1')"
expect_eq "the Japanese manual page's title" ".TH MIRELO 1" \
    "$(gzip -dc "$root/usr/share/man/ja/man1/mirelo.1.gz" | grep -o '^\.TH MIRELO 1')"
# show_page WHAT LOCALE [MAN OPTIONS]: the page as man shows it; fails on any troff warning.
show_page() {
    local what=$1 locale=$2
    shift 2
    LC_ALL=$locale MANPATH=$root/usr/share/man MANWIDTH=80 \
        man --warnings "$@" mirelo >"$work/page" 2>"$work/warnings" ||
        fail "$what: man fails: $(cat "$work/warnings")"
    expect_eq "$what: troff warnings" "" "$(cat "$work/warnings")"
}
# shown TEXT: whether the page last shown holds TEXT, wherever its lines break.
shown() { tr -s ' \n' '  ' <"$work/page" | grep -qF -- "$1"; }
show_page "the English page in the C locale" C
shown 'the button "to the clipboard" copies it' ||
    fail "the English page in the C locale: no button caption it can show"
show_page "the English page in a UTF-8 locale" C.UTF-8
shown 'the button “クリップボードへ” (to the clipboard) copies it' ||
    fail "the English page in a UTF-8 locale: not the button's own caption"
show_page "the Japanese page" C.UTF-8 -L ja_JP.UTF-8
shown 'mirelo - 掲示板への書き込みに使うHTMLタグを作る' ||
    fail "the Japanese page: not its name line"
# Both pages name the home page: the web page, or else the documentation the package installs.
docs=file:///usr/share/doc/mirelo/html/index.html
for page in man1 ja/man1; do
    named=$(gzip -dc "$root/usr/share/man/$page/mirelo.1.gz" | sed -n 's/^\.UR //p')
    expect_eq "the home page in the $page page" "${homepage:-$docs}" "$named"
done

# The documentation: the README's user part in both languages, with its pictures beside it.
index=$root/usr/share/doc/mirelo/html/index.html
for heading in "Mirelo でできること" "What Mirelo does" "インストールと起動" "Install and start"; do
    grep -qF -- "$heading" "$index" || fail "the documentation lacks the section [$heading]"
done
grep -qF 'Set-up' "$index" && fail "the documentation holds the developer's part of the README"
for picture in $(grep -o '<img src="[^"]*"' "$index" | sed 's/<img src="//; s/"$//'); do
    [ -f "$root/usr/share/doc/mirelo/html/$picture" ] ||
        fail "the documentation's picture $picture is not in the package"
done
expect_eq "the documentation's pictures" 5 "$(grep -o '<img src=' "$index" | wc -l)"

# The copyright file: the licence of LICENSE, from its permission notice on, in Debian's form.
copyright=$root/usr/share/doc/mirelo/copyright
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
stated=$(awk '/^License: Expat$/ { n++ } n == 2 && /^ / { print }' "$copyright" |
    sed 's/^ //; s/^\.$//')
expect_eq "the licence text" "$(sed -n '/^Permission is hereby granted/,$p' "$licence")" "$stated"

((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
echo passed
