// SPDX-License-Identifier: MIT
// Reads a file into a Document: its bytes once, into room made for the size the file had when
// opened, then its lines, each a small record over those bytes.
#include "Document.h"

#include "Syntax.h"

#include <algorithm>
#include <cstring>

namespace settings::ini {

namespace {

bool readAll(const Document::Source& source, qint64 sizeHint, PodArray<char>& bytes) {
    // One byte more than the size, so that the end is seen without growing the room.
    bytes.reserve(qsizetype(std::max<qint64>(sizeHint, 0)) + 1);
    for (;;) {
        if (bytes.size() == bytes.capacity())
            bytes.reserve(bytes.capacity() * 2 + (qsizetype(1) << 16));
        const qsizetype from = bytes.size();
        const qsizetype room = bytes.capacity() - from;
        bytes.resize(from + room);
        const qsizetype n = source(bytes.data() + from, room);
        bytes.resize(from + std::max<qsizetype>(n, 0));
        if (n <= 0)
            return n == 0;
    }
}

// Splits the bytes into lines: a line ends at CR, LF or CRLF, and the last may have no end.
void addLines(Document& d, const char* p, qsizetype from, qsizetype end, bool utf8) {
    // The next LF and CR at or after the line's start: each search goes past a byte once, so a
    // file of lone CRs is not searched again and again for an LF.
    qsizetype nl = -1;
    qsizetype cr = -1;
    for (qsizetype at = from; at < end;) {
        if (nl < at) {
            const void* found = std::memchr(p + at, '\n', size_t(end - at));
            nl = found ? static_cast<const char*>(found) - p : end;
        }
        if (cr < at) {
            const void* found = std::memchr(p + at, '\r', size_t(end - at));
            cr = found ? static_cast<const char*>(found) - p : end;
        }
        const qsizetype e = std::min(nl, cr);
        const qsizetype ending = e == end                                            ? 0
                                 : (p[e] == '\r' && e + 1 < end && p[e + 1] == '\n') ? 2
                                                                                     : 1;
        if (e == at) {
            // Empty lines, as many as follow one another, at once: they are one record anyway.
            qsizetype to = at;
            while (to < end && (p[to] == '\r' || p[to] == '\n'))
                ++to;
            d.addFileLine(at, to - at, Shape{});
            at = to;
            continue;
        }
        const Shape shape = shapeOf(p + at, e - at, utf8);
        const bool other = !shape.header && shape.equals < 0;
        d.addFileLine(at, other ? e - at + ending : e - at, other ? Shape{} : shape);
        at = e + ending;
    }
}

} // namespace

bool Document::read(Document* out, const Source& source, qint64 sizeHint) {
    PodArray<char> bytes;
    if (!readAll(source, sizeHint, bytes)) {
        *out = Document();
        return false;
    }
    bytes.squeeze();
    const bool utf8 = bytes.size() >= kByteOrderMarkSize &&
                      std::memcmp(bytes.data(), kByteOrderMark, kByteOrderMarkSize) == 0;
    const char* p = bytes.data();
    const qsizetype size = bytes.size();
    Document d;
    d.takeFile(std::move(bytes), utf8);
    addLines(d, p, utf8 ? kByteOrderMarkSize : 0, size, utf8);
    d.endFile();
    *out = std::move(d);
    return true;
}

} // namespace settings::ini
