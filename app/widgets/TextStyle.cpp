// SPDX-License-Identifier: MIT
#include "TextStyle.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace style {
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
TextStyle withBold(TextStyle s) {
    s.bold = true;
    return s;
}
TextStyle withPixels(TextStyle s, int pixelSize) {
    s.pixelSize = pixelSize;
    return s;
}
} // namespace style

QFont windowFont() {
    QFont f;
    f.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                   QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP")});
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

void applyStyle(QWidget* w, const TextStyle& s) {
    w->setFont(fontFor(s));
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, s.color);
    w->setPalette(p);
}

void setBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
