// SPDX-License-Identifier: MIT
// Code page 932 from the constant tables: every ASCII byte reads as itself, a lead byte and a
// trail byte as one character, and a byte that reads as nothing as U+DC80..U+DCFF.
#include "Text.h"

#include <cstring>
#include <vector>

namespace settings::text {

namespace {

constexpr quint16 kNoBytes = 0xFFFF; // 0xFF is no lead byte

// N ASCII bytes as N UTF-16 units, through fixed-size copies the compiler widens in registers.
template <int N> void widen(const unsigned char* from, char16_t* to) {
    unsigned char in[N];
    char16_t units[N];
    std::memcpy(in, from, sizeof in);
    for (int k = 0; k < N; ++k)
        units[k] = in[k];
    std::memcpy(to, units, sizeof units);
}

// Whether N units are ASCII, and the N bytes they are, through fixed-size copies as in widen().
template <int N> bool isAscii(const char16_t* from) {
    quint64 words[N / 4];
    std::memcpy(words, from, sizeof words);
    quint64 any = 0;
    for (int k = 0; k < N / 4; ++k)
        any |= words[k];
    return (any & 0xFF80FF80FF80FF80ull) == 0;
}

template <int N> void narrow(const char16_t* from, char* to) {
    char16_t units[N];
    char out[N];
    std::memcpy(units, from, sizeof units);
    for (int k = 0; k < N; ++k)
        out[k] = char(units[k]);
    std::memcpy(to, out, sizeof out);
}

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

} // namespace

qsizetype decodeCp932(const unsigned char* p, qsizetype n, char16_t* out) {
    char16_t* o = out;
    for (qsizetype i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            // The tables read every ASCII byte as itself: sixteen at a time while they are
            // ASCII (a loop the compiler widens in vector registers), then eight: half the time
            // of eight at a time for the values of five lists of 100,000 entries.
            quint64 word[2];
            while (i + 16 <= n && (std::memcpy(word, p + i, 16),
                                   ((word[0] | word[1]) & 0x8080808080808080ull) == 0)) {
                widen<16>(p + i, o);
                o += 16;
                i += 16;
            }
            if (i + 8 <= n &&
                (std::memcpy(word, p + i, 8), (word[0] & 0x8080808080808080ull) == 0)) {
                widen<8>(p + i, o);
                o += 8;
                i += 8;
            }
            while (i < n && p[i] < 0x80)
                *o++ = char16_t(p[i++]);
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

char* encodeCp932(QStringView text, char* o, bool* escapes) {
    const std::vector<quint16>& table = cp932Encoder();
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        // Every ASCII character is its own byte: sixteen at a time while they are ASCII, then
        // eight (eight alone: 59.1 M instructions of a save of five lists of 1,000 entries, all
        // changed, where it is 51.4 M, callgrind as bench_settings BM_Store_Save/1000 saves).
        while (end - p >= 16 && isAscii<16>(p)) {
            narrow<16>(p, o);
            o += 16;
            p += 16;
        }
        if (end - p >= 8 && isAscii<8>(p)) {
            narrow<8>(p, o);
            o += 8;
            p += 8;
        }
        if (p == end)
            break;
        const char16_t u = *p++;
        if (u < 0x80) {
            *o++ = char(u);
            continue;
        }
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

} // namespace settings::text
