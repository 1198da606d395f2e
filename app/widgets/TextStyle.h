// SPDX-License-Identifier: MIT
#pragma once
// How a control writes its text: the window font with a few changes, in one colour. Sizes are in
// pixels, as the window was designed.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

class QWidget;

struct TextStyle {
    QColor color = Qt::black;
    int pixelSize = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const TextStyle& o) const {
        return color == o.color && pixelSize == o.pixelSize && bold == o.bold &&
               italic == o.italic && underline == o.underline && strikeOut == o.strikeOut;
    }
};

namespace style {
extern const QColor navy;
extern const QColor blue;
extern const QColor aqua;
// The window font in black; the window's own font looks the same.
TextStyle black();
// The caption of the large group boxes that frame a page's contents: blue, 15 px, bold.
TextStyle heading();
TextStyle navyText();
TextStyle blueText();
TextStyle withBold(TextStyle s);
TextStyle withPixels(TextStyle s, int pixelSize);
} // namespace style

// The faces the window font is taken from, the first installed one: "ＭＳ Ｐゴシック", else a
// proportional Japanese gothic.
QStringList windowFontFamilies();
// The window font: "ＭＳ Ｐゴシック" where it exists, else a proportional Japanese gothic.
QFont windowFont();
// The light colours the window was designed in, whatever the desktop's colour scheme.
QPalette lightPalette();
// Every attribute is set explicitly so that nothing is inherited from a styled container.
QFont fontFor(const TextStyle& s);
// A control's text colour, for every kind of control.
void setTextColor(QWidget* w, const QColor& c);
void setBackground(QWidget* w, const QColor& c);
