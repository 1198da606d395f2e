// SPDX-License-Identifier: MIT
// What reads back exactly: a text is written only as bytes that read as that very text again.
#include "Text.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace settings::text {

namespace {

// Whether bytes read as exactly text.
bool readsBack(const char* bytes, qsizetype n, bool utf8, QStringView text, QString& scratch) {
    // The decoders write at most one unit per byte, so n units are room enough; the truncation
    // then cuts to what was really written.
    scratch.resize(n);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* o = reinterpret_cast<char16_t*>(scratch.data());
    scratch.truncate(utf8 ? decodeUtf8(p, n, o) : decodeCp932(p, n, o));
    return QStringView(scratch) == text;
}

} // namespace

void decodeInto(QString& out, const char* bytes, qsizetype size, bool utf8) {
    if (out.isNull())
        out = QString(size, Qt::Uninitialized); // room at once, without the room to grow
    else
        out.resize(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    out.truncate(utf8 ? decodeUtf8(p, size, o) : decodeCp932(p, size, o));
}

bool readsAs(const char* bytes, qsizetype n, bool utf8, QStringView text, QString& scratch) {
    if (utf8) {
        decodeInto(scratch, bytes, n, true);
        return QStringView(scratch) == text;
    }
    // Each unit here comes from one or two bytes, so 5 bytes can only read as 3 to 5 units; other
    // lengths fail without decoding.
    if (text.size() > n || text.size() * 2 < n)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const QChar* t = text.data();
    const QChar* const end = t + text.size();
    // The ASCII bytes that read as their own units, eight at a time.
    qsizetype same = 0;
    while (same + 8 <= n && end - t >= same + 8) {
        quint64 word;
        std::memcpy(&word, p + same, 8);
        if (word & 0x8080808080808080ull)
            break;
        bool all = true;
        for (int k = 0; k < 8; ++k)
            all &= t[same + k].unicode() == p[same + k];
        if (!all)
            break;
        same += 8;
    }
    // Only whole runs of ASCII were skipped, so the slower loop starts between characters, never
    // at the trail byte of a pair.
    t += same;
    for (qsizetype i = same; i < n; ++t) {
        if (t == end)
            return false;
        const unsigned b = p[i];
        char16_t u;
        if (b < 0x80 && t->unicode() == b) {
            ++i;
            continue;
        }
        if (b < 0x80) {
            u = char16_t(b);
            ++i;
        } else if (isPair(p, i, n)) {
            u = pairOf(b, p[i + 1]);
            i += 2;
        } else {
            u = singleOf(b);
            ++i;
        }
        if (t->unicode() != u)
            return false;
    }
    // Units left over mean that the bytes read as only the start of the text.
    return t == end;
}

char* encodeExact(QStringView text, char* o, bool utf8, QString& scratch) {
    bool escapes = false;
    if (!utf8) {
        char* end = encodeCp932(text, o, &escapes);
        // Only units written back as raw bytes call for the check: such a byte may be a lead byte
        // and join the next one as a pair.
        if (end && escapes && !readsBack(o, end - o, false, text, scratch))
            return nullptr;
        return end;
    }
    char* end = encodeUtf8(text, o, true, &escapes);
    // Raw bytes can form a valid sequence: U+DCC3 U+DCA9 goes out as C3 A9, which reads as U+00E9.
    // The text is then written again from the start of o, every such unit as three bytes.
    if (escapes && !readsBack(o, end - o, true, text, scratch))
        end = encodeUtf8(text, o, false, &escapes);
    return end;
}

bool fitsCodePage(QStringView text, QString& scratch) {
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return true;
    // Kept between calls, one for each thread; only whether the encoding succeeds matters, and the
    // bytes are not used.
    static thread_local QByteArray bytes;
    bytes.resize(text.size() * 3);
    return encodeExact(text, bytes.data(), false, scratch) != nullptr;
}

} // namespace settings::text
