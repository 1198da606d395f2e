// SPDX-License-Identifier: MIT
#pragma once
// The syntax of one line of an INI file, read the way the Windows profile functions read it, as
// plain functions over its bytes or its text: a section line "[name]", an entry "key=value",
// and anything else (a comment, a blank line) kept only as bytes to write back.

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstring>

namespace settings::ini {

// What starts a UTF-8 file.
inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
inline constexpr qsizetype kByteOrderMarkSize = 3;

// Blanks are spaces and tabs.
template <class Unit> bool isBlank(Unit c) {
    return c == Unit(u' ') || c == Unit(u'\t');
}
// Names compare ignoring the letter case of A to Z only.
inline char16_t folded(char16_t u) {
    return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
}
inline char16_t unit(char c) {
    return char16_t(static_cast<unsigned char>(c));
}

// What a read gives for the text after "=": blanks trimmed, then one pair of matching outer
// quotes removed.
QStringView valueOf(QStringView stored);
// The bytes of the text after "=": blanks trimmed, then, if unquote, one pair of matching outer
// quotes removed. Blanks and quotes are never part of a double-byte character.
void trimAndUnquote(const char*& p, qsizetype& n, bool unquote);

// Where a line's name lies: the key of an entry line, or the name of a section line.
struct Shape {
    bool header = false;
    qint32 nameStart = 0;
    qint32 nameLength = -1; // -1: neither an entry nor a section line
    qint32 equals = -1;
    bool ascii = true; // the name's bytes are ASCII
};
// The shape of a line in the file's encoding: in code page 932 the second byte of a double-byte
// character is never taken for a "]" ("=" is never the second byte of one).
Shape shapeOf(const char* p, qsizetype n, bool utf8);

inline bool isAscii(const char* p, qsizetype n) {
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    for (; i < n; ++i)
        high |= uchar(p[i]);
    return (high & 0x8080808080808080ull) == 0;
}

// The list key and index of key.i (i in decimal, no leading zeros), or -1.
qsizetype listIndexOf(QStringView key, QStringView* listKey);
// Whether a and b are the same name.
inline bool sameFolded(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (folded(a[i].unicode()) != folded(b[i].unicode()))
            return false;
    return true;
}
} // namespace settings::ini
