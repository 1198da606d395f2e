// SPDX-License-Identifier: MIT
// Code page 932 from the constant tables: every ASCII byte reads as itself, a lead byte and a
// trail byte as one character, and a byte that reads as nothing as U+DC80..U+DCFF.
#include "Text.h"

#include <vector>

namespace initext {

namespace {

constexpr quint16 kNoBytes = 0xFFFF; // 0xFF is no lead byte

// The inverse of the tables, built on the first write: a byte, or lead byte * 256 + trail
// byte, by UTF-16 unit. Where several codes read as one character, the first one in code order
// is written, or the one the system's own encoder picks.
const std::vector<quint16>& cp932Encoder() {
    static const std::vector<quint16> table = [] {
        std::vector<quint16> t(65536, kNoBytes);
        for (unsigned b = 0; b < 256; ++b)
            if (cp932::kSingle[b] != kNone && t[cp932::kSingle[b]] == kNoBytes)
                t[cp932::kSingle[b]] = quint16(b);
        for (unsigned lead = 0; lead < 256; ++lead) {
            if (cp932::kRow[lead] < 0)
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const char16_t c = pairOf(lead, trail);
                if (c != kNone && t[c] == kNoBytes)
                    t[c] = quint16((lead << 8) | trail);
            }
        }
        for (int i = 0; i < cp932::kPreferredCount; ++i)
            t[cp932::kPreferred[i].character] = cp932::kPreferred[i].bytes;
        return t;
    }();
    return table;
}

// Only the rows of these lead bytes hold codes that read as a character some other code is
// written for (NEC's row 13 and the two sets of IBM extensions); every single byte and every
// other double-byte code is written back as itself.
bool mayHaveTwin(unsigned lead) {
    return lead == 0x87 || lead == 0xED || lead == 0xEE || lead == 0xFA;
}

} // namespace

qsizetype decodeCp932(const unsigned char* p, qsizetype n, char16_t* out) {
    char16_t* o = out;
    for (qsizetype i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            *o++ = char16_t(b); // the tables read every ASCII byte as itself
            ++i;
            continue;
        }
        if (isPair(p, i, n)) {
            *o++ = pairOf(b, p[i + 1]);
            i += 2;
            continue;
        }
        *o++ = singleOf(b);
        ++i;
    }
    return o - out;
}

qsizetype decodeCanonicalCp932(const unsigned char* p, qsizetype n, char16_t* out) {
    char16_t* o = out;
    for (qsizetype i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            *o++ = char16_t(b);
            ++i;
            continue;
        }
        if (i + 1 < n) {
            const char16_t u = pairOf(b, p[i + 1]);
            if (u != kNone) {
                if (mayHaveTwin(b) && cp932Encoder()[u] != ((b << 8) | p[i + 1]))
                    return -1;
                *o++ = u;
                i += 2;
                continue;
            }
        }
        const char16_t u = cp932::kSingle[b];
        if (u == kNone)
            return -1;
        *o++ = u;
        ++i;
    }
    return o - out;
}

char* encodeCp932(QStringView text, char* o, bool* escapes) {
    const std::vector<quint16>& table = cp932Encoder();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const quint16 bytes = table[u];
        if (bytes == kNoBytes) {
            if (!isEscape(u))
                return nullptr;
            *escapes = true;
            *o++ = char(u - kEscapeBase);
        } else if (bytes < 0x100) {
            *o++ = char(bytes);
        } else {
            *o++ = char(bytes >> 8);
            *o++ = char(bytes & 0xFF);
        }
    }
    return o;
}

QString decodeCodePage932(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    out.truncate(decodeCp932(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             reinterpret_cast<char16_t*>(out.data())));
    return out;
}

} // namespace initext
