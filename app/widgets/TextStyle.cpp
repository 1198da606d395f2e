// SPDX-License-Identifier: MIT
#include "TextStyle.h"

#include <QFontDatabase>
#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace style {
// Turns TextStyle values into fonts and palettes on widgets. The style functions build a value,
// fontFor lays it over the window font, and applyStyle gives a widget both font and colour.
const QColor navy(0, 0, 128);
const QColor blue(0, 0, 255);
const QColor aqua(0, 255, 255);
TextStyle black() {
    return {};
}
TextStyle heading() {
    TextStyle s;
    s.color = blue;
    s.pixelSize = 15;
    s.bold = true;
    return s;
}
TextStyle navyText() {
    TextStyle s;
    s.color = navy;
    return s;
}
TextStyle blueText() {
    TextStyle s;
    s.color = blue;
    return s;
}
// Changes its own copy, so calls nest: withBold(withPixels(blueText(), 15)) is blue, 15 px and
// bold.
TextStyle withBold(TextStyle s) {
    s.bold = true;
    return s;
}
TextStyle withPixels(TextStyle s, int pixelSize) {
    s.pixelSize = pixelSize;
    return s;
}
} // namespace style

QStringList windowFontFamilies() {
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
            QStringLiteral("IPAexGothic"),     QStringLiteral("VL PGothic"),
            QStringLiteral("TakaoPGothic"),    QStringLiteral("Noto Sans CJK JP")};
}

namespace {
// A family asked for that is not installed sends every new size or weight through the font
// database's fallback search again: the first installed one of ours is chosen once.
const QStringList& windowFamilies() {
    static const QStringList families = [] {
        // The designed face first, then the proportional Japanese gothics Debian ships; a face of
        // its own for Latin too, so Qt never pairs a Latin face with a fixed-width Japanese one.
        const QStringList wanted = windowFontFamilies();
        const QStringList installed = QFontDatabase::families();
        for (const QString& family : wanted)
            if (installed.contains(family, Qt::CaseInsensitive))
                return QStringList{family};
        return wanted;
    }();
    return families;
}
} // namespace

QFont windowFont() {
    QFont f;
    f.setFamilies(windowFamilies());
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12);
    return f;
}

QFont fontFor(const TextStyle& s) {
    QFont f = windowFont();
    f.setPixelSize(s.pixelSize);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setUnderline(s.underline);
    f.setStrikeOut(s.strikeOut);
    return f;
}

QPalette lightPalette() {
    // Qt's own light colours for its Fusion look, which the window was laid out and coloured in;
    // under a dark desktop Qt would hand out the dark set instead.
    const QColor windowText = Qt::black;
    const QColor background(239, 239, 239);
    const QColor light = background.lighter(150);
    const QColor mid = background.darker(130);
    const QColor dark = background.darker(150);
    const QColor text = Qt::black;
    const QColor disabledText(190, 190, 190);
    const QColor highlight(48, 140, 198);
    const QColor shadow = dark.darker(135);
    QColor placeholder = text;
    placeholder.setAlpha(128);

    QPalette p(windowText, background, light, dark, mid, text, Qt::white);
    p.setBrush(QPalette::Midlight, mid.lighter(110));
    p.setBrush(QPalette::Button, background);
    p.setBrush(QPalette::Shadow, shadow);
    p.setBrush(QPalette::HighlightedText, Qt::white);
    p.setBrush(QPalette::Disabled, QPalette::Text, disabledText);
    p.setBrush(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setBrush(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setBrush(QPalette::Disabled, QPalette::Base, background);
    p.setBrush(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
    p.setBrush(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
    p.setBrush(QPalette::Active, QPalette::Highlight, highlight);
    p.setBrush(QPalette::Inactive, QPalette::Highlight, highlight);
    p.setBrush(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    p.setBrush(QPalette::PlaceholderText, placeholder);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Qt 6.6 gives Fusion an accent colour: its highlight.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setBrush(group, QPalette::Accent, p.brush(group, QPalette::Highlight));
#endif
    return p;
}

void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, color);
    w->setPalette(p);
}

void setBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    // Input fields fill with Base, most other widgets with Window.
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    // Without this a plain child widget leaves its background to its parent.
    w->setAutoFillBackground(true);
}
