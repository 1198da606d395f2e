// SPDX-License-Identifier: MIT
// UTF-8 that keeps what does not decode: such a byte reads as U+DC80..U+DCFF, and any unit,
// a lone surrogate too, has bytes that read back as it.
#include "Text.h"

namespace settings::text {

namespace {

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

} // namespace

qsizetype decodeUtf8(const unsigned char* p, qsizetype n, char16_t* out) {
    char16_t* o = out;
    for (qsizetype i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            *o++ = char16_t(b);
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && continuation(p[i + 1])) {
            *o++ = char16_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && continuation(p[i + 1]) &&
                   continuation(p[i + 2]) && (b != 0xE0 || p[i + 1] >= 0xA0)) {
            // ED A0..BF is a surrogate's own three bytes: it reads as that unit, so that any
            // text, undecodable bytes included, has bytes that read back as it.
            *o++ = char16_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && continuation(p[i + 1]) &&
                   continuation(p[i + 2]) && continuation(p[i + 3]) &&
                   (b != 0xF0 || p[i + 1] >= 0x90) && (b != 0xF4 || p[i + 1] <= 0x8F)) {
            const char32_t c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) |
                               ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            *o++ = QChar::highSurrogate(c);
            *o++ = QChar::lowSurrogate(c);
            i += 4;
        } else {
            *o++ = char16_t(kEscapeBase + b);
            ++i;
        }
    }
    return o - out;
}

char* encodeUtf8(QStringView text, char* o, bool rawEscapes, bool* escapes) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
            ++i;
        } else if (rawEscapes && isEscape(u)) {
            *escapes = true;
            *o++ = char(u - kEscapeBase);
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    return o;
}

} // namespace settings::text
