// SPDX-License-Identifier: MIT
#pragma once
// The two encodings of the settings file, code page 932 and UTF-8, as plain functions over bytes
// and UTF-16 units. Bytes that do not decode read as U+DC80..U+DCFF, one unit per byte, and are
// kept: a text holding such units has bytes that read back as exactly that text wherever the
// encoding allows it.

#include <settings/generated/Cp932Table.h>

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace settings::text {

constexpr char16_t kEscapeBase = 0xDC00; // + the byte, for bytes 0x80..0xFF
constexpr char16_t kNone = 0xFFFF;       // a noncharacter: never what a byte decodes to

inline bool isEscape(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

// ---- code page 932 (Cp932.cpp)

// What a lead and a trail byte read as together, or kNone.
inline char16_t pairOf(unsigned lead, unsigned trail) {
    const int row = cp932::kRow[lead];
    if (row < 0 || trail < 0x40 || trail > 0xFC)
        return kNone;
    return cp932::kPairs[row][trail - 0x40];
}

// Whether the bytes at i are one double-byte character.
inline bool isPair(const unsigned char* p, qsizetype i, qsizetype n) {
    return i + 1 < n && pairOf(p[i], p[i + 1]) != kNone;
}

// What a byte reads as alone.
inline char16_t singleOf(unsigned byte) {
    const char16_t u = cp932::kSingle[byte];
    return u != kNone ? u : char16_t(kEscapeBase + byte);
}

// Writes at most one unit per byte; returns the number written.
qsizetype decodeCp932(const unsigned char* p, qsizetype n, char16_t* out);
// Writes at most two bytes per unit; returns the end, or nullptr when a character has no bytes
// in this code page. An undecodable byte's unit is written as that byte; *escapes tells whether
// there was one (the bytes may then read back otherwise).
char* encodeCp932(QStringView text, char* o, bool* escapes);

// ---- UTF-8 (Utf8.cpp)

// Writes at most one unit per byte; returns the number written. A surrogate's own three bytes
// read as that unit.
qsizetype decodeUtf8(const unsigned char* p, qsizetype n, char16_t* out);
// Writes at most three bytes per unit; returns the end. A lone surrogate is written as its own
// three bytes; so is an undecodable byte's unit unless rawEscapes, which writes the byte itself
// and sets *escapes (the bytes may then read back otherwise, next to one another).
char* encodeUtf8(QStringView text, char* o, bool rawEscapes, bool* escapes);

// ---- what reads back exactly (Exact.cpp)

// out becomes the text of the bytes in the encoding.
void decodeInto(QString& out, const char* bytes, qsizetype size, bool utf8);
// Whether bytes read as exactly text; code page 932 is compared as it is read, with no copy.
bool readsAs(const char* bytes, qsizetype n, bool utf8, QStringView text, QString& scratch);
// Writes bytes that read back as exactly text (room: three bytes per unit); returns the end, or
// nullptr when code page 932 has no such bytes. An undecodable byte's unit is written as the
// byte itself where it still reads back so, next to its neighbours; else UTF-8 writes the unit's
// three bytes and code page 932 has none.
char* encodeExact(QStringView text, char* o, bool utf8, QString& scratch);
// Whether code page 932 holds text so that it reads back the same.
bool fitsCodePage(QStringView text, QString& scratch);

} // namespace settings::text
