// SPDX-License-Identifier: MIT
#include "FontTag.h"

#include <array>

namespace compose {

namespace {
// Builds an HTML font tag from text pieces. sizeAttribute and colorAttribute format attribute
// texts, firstLine cuts a text at its first break, and decorationFor looks a code up in a constant
// table. fontTag joins the pieces and calls only decorationFor itself, so its other inputs must
// arrive ready-made. No state changes between calls.
struct Row {
    int code;
    FontStyle style;
};

// Opening tags stand in the order bold, italic, underline, strike-out; closing ones reversed.
constexpr std::array<Row, 15> rows{{
    {1, {true, false, false, false}},
    {2, {false, true, false, false}},
    {3, {true, true, false, false}},
    {4, {false, false, true, false}},
    {5, {true, false, true, false}},
    {6, {false, true, true, false}},
    {7, {true, true, true, false}},
    {10, {false, false, false, true}},
    {11, {true, false, false, true}},
    {12, {false, true, false, true}},
    {13, {true, true, false, true}},
    {14, {false, false, true, true}},
    {15, {true, false, true, true}},
    {16, {false, true, true, true}},
    {17, {true, true, true, true}},
}};
} // namespace

Decoration decorationFor(const QString& code) {
    for (const Row& row : rows) {
        // Compares text, not numbers: "03" or " 3" matches no row and ends up undecorated.
        if (code != QString::number(row.code))
            continue;
        Decoration d;
        d.style = row.style;
        const std::array<std::pair<bool, const char*>, 4> tags{{{row.style.bold, "b"},
                                                                {row.style.italic, "i"},
                                                                {row.style.underline, "u"},
                                                                {row.style.strikeOut, "s"}}};
        // Appending to open while prepending to close keeps the tags nested: code 13 gives
        // "<b><i><s>" and "</s></i></b>".
        for (const auto& [on, name] : tags) {
            if (!on)
                continue;
            const QString tag = QString::fromLatin1(name);
            d.open += QLatin1Char('<') + tag + QLatin1Char('>');
            d.close.prepend(QStringLiteral("</") + tag + QLatin1Char('>'));
        }
        return d;
    }
    return {};
}

QString sizeAttribute(int selectedIndex, const QString& itemText) {
    // The trailing space separates this attribute from a colour that may follow in fontTag. An
    // index above 7 also falls back to size 3.
    if (selectedIndex >= 1 && selectedIndex <= 7)
        return QStringLiteral("size=") + itemText + QLatin1Char(' ');
    return QStringLiteral("size=3 ");
}

int previewPointSize(int selectedIndex) {
    // Index 0 shares its 14 points with index 3, matching the size 3 that sizeAttribute writes for
    // it.
    static constexpr std::array<int, 8> points{14, 8, 11, 14, 18, 22, 28, 36};
    if (selectedIndex < 0 || selectedIndex >= int(points.size()))
        return 14;
    return points[std::size_t(selectedIndex)];
}

QString colorAttribute(int red, int green, int blue) {
    // Only the low eight bits count, so 256 becomes 00. Padding keeps two digits per channel: 10
    // gives 0A.
    const QString hex = QStringLiteral("%1%2%3")
                            .arg(red & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg(green & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg(blue & 0xFF, 2, 16, QLatin1Char('0'));
    return QStringLiteral("color=#") + hex.toUpper();
}

QString firstLine(const QString& text) {
    qsizetype end = text.size();
    // The earliest separator of any kind wins, so "a\r\nb" gives "a"; a text that starts with one
    // gives an empty line.
    for (QChar sep : {QChar(u'\n'), QChar(u'\r'), QChar(0x2029), QChar(0x2028)}) {
        const qsizetype at = text.indexOf(sep);
        if (at >= 0 && at < end)
            end = at;
    }
    return text.left(end);
}

QString fontTag(const FontTagInput& in) {
    QString out = QStringLiteral("<font ");
    out += in.sizeText;
    if (!in.colorText.isEmpty())
        out += in.colorText;
    out += QLatin1Char('>');
    const Decoration d = decorationFor(in.decorationCode);
    out += d.open + in.sample + d.close;
    out += QStringLiteral("</font>");
    return out;
}

} // namespace compose
