// SPDX-License-Identifier: MIT
#pragma once
// The text of the store's values, as plain functions: the fences a string is wrapped in, the
// integers and their decimal text, and values kept to one line. What a list's write does for each
// entry (OneLine, decimal, the common case of StoredText) is inline: out of line it cost a close
// with five lists of 100,000 entries 5-10 % more time (bench_settings BM_Store_Close).

#include <settings/Choices.h>
#include <settings/ini/Syntax.h>

#include <QString>
#include <QStringView>
#include <cstring>

namespace settings {

// A line break inside a value, section or key would end the line and corrupt the file's
// structure; each one (CRLF, CR or LF) is stored as one blank instead. Holds a view of the text
// itself when it has no break, which is nearly always.
class OneLine {
public:
    explicit OneLine(QStringView text) : view_(text) {
        if (mayBreak(text))
            fix();
    }
    OneLine(const OneLine&) = delete;
    OneLine& operator=(const OneLine&) = delete;
    QStringView view() const { return view_; }

private:
    // Whether the text may hold a CR or an LF: only when it has a unit below U+000E. Four units
    // at a time, in one pass: a search for each made the save of five lists of 1,000 entries, all
    // changed, 14.35 M instructions where it is 13.27 M (callgrind, as bench_settings
    // BM_Store_Save/1000 saves).
    static bool mayBreak(QStringView text) {
        const char16_t* p = text.utf16();
        const qsizetype n = text.size();
        constexpr quint64 kOnes = 0x0001000100010001ull;
        constexpr quint64 kHighs = 0x8000800080008000ull;
        qsizetype i = 0;
        quint64 below = 0;
        for (; i + 4 <= n; i += 4) {
            quint64 w;
            std::memcpy(&w, p + i, sizeof w);
            below |= (w - kOnes * 0x000E) & ~w & kHighs;
        }
        for (; i < n; ++i)
            below |= p[i] < 0x000E;
        return below != 0;
    }
    void fix();

    QString fixed_;
    QStringView view_;
};

QString oneLine(QStringView text);

// Decimal digits of value, written into buffer (at least 11 units); returns the text.
inline QStringView decimal(int value, char16_t* buffer) {
    char16_t* end = buffer + 11;
    char16_t* p = end;
    quint32 magnitude = value < 0 ? 0u - quint32(value) : quint32(value);
    do {
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = u'-';
    return QStringView(p, end - p);
}

// Leading spaces, then a signed decimal or "$" with hexadecimal digits ("0x" counting as "$"
// when more follows); the whole text must be used and the value must fit in 32 bits
// (hexadecimal as a bit pattern). Anything else gives def.
int toInteger(QStringView text, int def);

// text between the fence's pair: double quotes, or "｢" and "｣" (fnParenthesis and fnVer11Mode).
QString wrap(QStringView text, TIniStoreFence fence);
// At most one pair removed: quotes under fnDoubleQuote or fnVer11Mode, "｢" and "｣" under
// fnParenthesis or fnVer11Mode. The tests are on characters, so a double-byte character is never
// taken for a bracket.
QStringView unwrap(QStringView text, TIniStoreFence fence);

// The text a value is stored as after "=", so that a read gives it back: on one line, wrapped in
// the fence, and in double quotes where the reader would otherwise trim or unquote it (outer
// blanks, or a value that itself starts and ends with a matching quote). A view of the value
// itself in the common case, with no fence and nothing to protect.
class StoredText {
public:
    StoredText(QStringView value, TIniStoreFence fence) : line_(value), view_(line_.view()) {
        if (fence != fnNone || settings::ini::valueOf(view_) != view_)
            protect(fence);
    }
    StoredText(const StoredText&) = delete;
    StoredText& operator=(const StoredText&) = delete;
    QStringView view() const { return view_; }

private:
    void protect(TIniStoreFence fence);

    OneLine line_;
    QString fenced_;
    QStringView view_;
};

} // namespace settings
