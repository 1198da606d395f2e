// SPDX-License-Identifier: MIT
#pragma once
// The font tag of the font page: "<font " + size + colour + ">" + decorated sample + "</font>".

#include <QString>

namespace compose {

// Weights of the four decoration boxes; strike-out weighs ten, so codes 8 and 9 never occur.
enum DecorationWeight { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 10 };

struct FontStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const FontStyle& o) const {
        return bold == o.bold && italic == o.italic && underline == o.underline &&
               strikeOut == o.strikeOut;
    }
};

struct Decoration {
    QString open;
    QString close;
    FontStyle style;
};

// The decoration for a code text; the empty text, "0" and any text that is not a code give none.
Decoration decorationFor(const QString& code);

// The size attribute for a choice in the size list: index 1 to 7 takes the item's text, index 0
// ("なし") and no selection (-1) give size 3.
QString sizeAttribute(int selectedIndex, const QString& itemText);

// The preview's point size for the size list's selected index.
int previewPointSize(int selectedIndex);

// "color=#RRGGBB" in upper-case hexadecimal.
QString colorAttribute(int red, int green, int blue);

// The first line of a multi-line text: the sample of the font tag.
QString firstLine(const QString& text);

struct FontTagInput {
    QString sizeText;       // empty or "size=N "
    QString colorText;      // empty or "color=#RRGGBB"
    QString decorationCode; // empty, or "0" to "7", "10" to "17"
    QString sample;
};

QString fontTag(const FontTagInput& in);

} // namespace compose
