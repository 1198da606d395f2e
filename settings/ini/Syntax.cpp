// SPDX-License-Identifier: MIT
#include "Syntax.h"

#include <settings/text/Text.h>

#include <climits>
#include <cstring>

namespace settings::ini {

QStringView valueOf(QStringView stored) {
    qsizetype b = 0;
    qsizetype e = stored.size();
    while (b < e && isBlank(stored[b]))
        ++b;
    while (e > b && isBlank(stored[e - 1]))
        --e;
    QStringView v = stored.mid(b, e - b);
    // The size check keeps a lone quote as it is, since it would match itself as both front and
    // back. Blanks inside the quotes stay.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
        v = v.mid(1, v.size() - 2);
    return v;
}

// Narrows p and n in place, so p still points into the caller's bytes. Lines::valueAt calls it
// twice and tells from a second drop in n that quotes were removed.
void trimAndUnquote(const char*& p, qsizetype& n, bool unquote) {
    while (n > 0 && isBlank(p[0])) {
        ++p;
        --n;
    }
    while (n > 0 && isBlank(p[n - 1]))
        --n;
    if (unquote && n >= 2 && p[0] == p[n - 1] && (p[0] == '"' || p[0] == '\'')) {
        ++p;
        n -= 2;
    }
}

Shape shapeOf(const char* p, qsizetype n, bool utf8) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    auto pairAt = [&](qsizetype i) { return !utf8 && settings::text::isPair(b, i, n); };
    Shape shape;
    qsizetype q = 0;
    while (q < n && isBlank(p[q]))
        ++q;
    // The default Shape, with equals and nameLength at -1, makes a blank line or a comment an
    // Other line.
    if (q == n || p[q] == ';')
        return shape;
    // Offsets count from p, the line's start, not from q.
    auto name = [&](qsizetype from, qsizetype to) {
        while (from < to && isBlank(p[from]))
            ++from;
        while (to > from && isBlank(p[to - 1]))
            --to;
        shape.nameStart = qint32(from);
        shape.nameLength = qint32(to - from);
        for (qsizetype i = from; i < to; ++i)
            if (static_cast<unsigned char>(p[i]) >= 0x80)
                shape.ascii = false;
    };
    if (p[q] == '[') {
        // A section line; one without "]" is neither section nor entry.
        for (qsizetype i = q + 1; i < n; i += pairAt(i) ? 2 : 1) {
            if (p[i] == ']') {
                shape.header = true;
                name(q + 1, i);
                break;
            }
        }
        return shape;
    }
    const void* equals = std::memchr(p + q, '=', size_t(n - q));
    if (equals) {
        shape.equals = qint32(static_cast<const char*>(equals) - p);
        // A line such as "=x" gets equals 0 and nameLength 0: still an entry, with an empty key.
        name(q, shape.equals);
    }
    return shape;
}

qsizetype listIndexOf(QStringView key, QStringView* listKey) {
    const qsizetype dot = key.lastIndexOf(u'.');
    const qsizetype digits = key.size() - dot - 1;
    // For "a.b.12", dot is 3 and digits is 2. "a.0" passes but "a.01" does not, so each index has
    // one spelling.
    if (dot <= 0 || digits < 1 || digits > 10 || (digits > 1 && key[dot + 1] == u'0'))
        return -1;
    // Ten digits reach at most 9999999999, which qint64 holds, so the INT_MAX check can wait until
    // after the loop.
    qint64 value = 0;
    for (qsizetype i = dot + 1; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    if (value > INT_MAX)
        return -1;
    *listKey = key.left(dot);
    return qsizetype(value);
}

} // namespace settings::ini
