// SPDX-License-Identifier: MIT
// The index of sections and keys is an open-addressing table over the lines (names are compared
// where the lines hold them, never copied), filled a few lines behind the parse so that a large
// file does not wait for each slot, with added lines written into large blocks and a cursor that
// answers reads in file order without a lookup. It was timed against the plainer first design,
// a QHash of folded names per section (bench_settings, BM_Text_*, median real time of 5 runs,
// five lists of N entries, 2 shared cores):
//
//                         N = 10      1,000      100,000
//   load, custom          0.018 ms    0.69 ms      186 ms
//   load, QHash           0.026 ms    3.62 ms     1000 ms   (5.4x)
//   load backwards, cust. 0.032 ms    3.72 ms      697 ms
//   load backwards, QHash 0.052 ms    4.94 ms     1480 ms   (2.1x)
//   save, custom          0.025 ms    2.32 ms      347 ms
//   save, QHash           0.060 ms    7.09 ms     2895 ms   (8.3x)
//
// The QHash design costs far more than the 20% that would pay for the simpler code at 100,000
// entries, in load and in save alike, so the custom table stays. (The QHash variant and its
// benchmark cases are in commit b9d5c2d, bench/plain, removed once the figures were in.)
//
// A list's entries (key.0, key.1, ... on consecutive lines, each exactly the line a write of its
// value makes) are held whole: their values go straight from the file into one string list,
// their text into blocks shared by many strings, and neither their lines nor their keys are kept.
// The store hands that list out shared and takes it back at the save, so a long list costs one
// string per entry to load and nothing to save unchanged. Any other use of an entry works as for
// any line; an entry that must become a line of its own turns the whole list back into lines.
#include "IniText.h"

#include "Cp932Table.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <sys/mman.h>

namespace initext {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

constexpr char16_t kEscapeBase = 0xDC00; // + the byte, for bytes 0x80..0xFF
// A section holds at most this many lists whole; a list is found by going through them.
constexpr size_t kListsPerSection = 32;
// A file of this size keeps its lists' text in one block of large pages.
constexpr qint64 kLargeFile = qint64(1) << 20;
constexpr qint64 kLargestOneBlock = qint64(128) << 20;
// Added lines go into blocks that double in size up to this one.
constexpr qsizetype kChunkSize = 1 << 20;

bool isEscape(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

template <class Unit> bool isBlank(Unit c) {
    return c == Unit(u' ') || c == Unit(u'\t');
}

char16_t folded(char16_t u) {
    return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
}

char16_t unit(char c) {
    return char16_t(static_cast<unsigned char>(c));
}

// ---- code page 932, from the constant tables

constexpr char16_t kNone = 0xFFFF;   // a noncharacter: never what a byte decodes to
constexpr quint16 kNoBytes = 0xFFFF; // 0xFF is no lead byte

char16_t pairOf(unsigned lead, unsigned trail) {
    const int row = cp932::kRow[lead];
    if (row < 0 || trail < 0x40 || trail > 0xFC)
        return kNone;
    return cp932::kPairs[row][trail - 0x40];
}

// Whether the bytes at i are one double-byte character.
bool isPair(const unsigned char* p, qsizetype i, qsizetype n) {
    return i + 1 < n && pairOf(p[i], p[i + 1]) != kNone;
}

// Writes at most one unit per byte; returns the number written.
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
        const char16_t u = cp932::kSingle[b];
        *o++ = u != kNone ? u : char16_t(kEscapeBase + b);
        ++i;
    }
    return o - out;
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

// Decodes bytes that are exactly what the encoder writes for their text: returns the number of
// units, or -1 (with out undefined) when a byte does not decode or another code reads as the same
// character.
// Only the rows of these lead bytes hold codes that read as a character some other code is
// written for (NEC's row 13 and the two sets of IBM extensions); every single byte and every
// other double-byte code is written back as itself.
bool mayHaveTwin(unsigned lead) {
    return lead == 0x87 || lead == 0xED || lead == 0xEE || lead == 0xFA;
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

// Writes at most two bytes per unit; returns the end, or nullptr when a character has no bytes
// in this code page. An undecodable byte's unit is written as that byte; *escapes tells whether
// there was one (the bytes may then read back otherwise).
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

// ---- UTF-8, with the same rule for bytes that do not decode

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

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

// Writes at most three bytes per unit; returns the end. A lone surrogate is written as its own
// three bytes; so is an undecodable byte's unit unless rawEscapes, which writes the byte itself
// and sets *escapes (the bytes may then read back otherwise, next to one another).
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

// Whether bytes read as exactly text.
bool readsBack(const char* bytes, qsizetype n, bool utf8, QStringView text, QString& scratch) {
    scratch.resize(n);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* o = reinterpret_cast<char16_t*>(scratch.data());
    scratch.truncate(utf8 ? decodeUtf8(p, n, o) : decodeCp932(p, n, o));
    return QStringView(scratch) == text;
}

// Writes bytes that read back as exactly text (room: three bytes per unit); returns the end, or
// nullptr when code page 932 has no such bytes. An undecodable byte's unit is written as the
// byte itself where it still reads back so, next to its neighbours; else UTF-8 writes the unit's
// three bytes and code page 932 has none.
char* encodeExact(QStringView text, char* o, bool utf8, QString& scratch) {
    bool escapes = false;
    if (!utf8) {
        char* end = encodeCp932(text, o, &escapes);
        if (end && escapes && !readsBack(o, end - o, false, text, scratch))
            return nullptr;
        return end;
    }
    char* end = encodeUtf8(text, o, true, &escapes);
    if (escapes && !readsBack(o, end - o, true, text, scratch))
        end = encodeUtf8(text, o, false, &escapes);
    return end;
}

// Where a line's name lies: the key of an entry line, or the name of a section line.
struct Shape {
    bool header = false;
    qint32 nameStart = 0;
    qint32 nameLength = -1; // -1: neither an entry nor a section line
    qint32 equals = -1;
    bool ascii = true;
};

// pairAt(i) tells whether a double-byte character starts at i, so that its second byte is never
// taken for a "]". "=" is never the second byte of one.
template <class PairAt> Shape shapeOf(const char* p, qsizetype n, PairAt pairAt) {
    Shape shape;
    qsizetype q = 0;
    while (q < n && isBlank(p[q]))
        ++q;
    if (q == n || p[q] == ';')
        return shape;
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
        name(q, shape.equals);
    }
    return shape;
}

// The bytes of the text after "=": blanks trimmed, then one pair of matching outer quotes
// removed. Blanks and quotes are never part of a double-byte character.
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

} // namespace

QString decodeCodePage932(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    out.truncate(decodeCp932(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             reinterpret_cast<char16_t*>(out.data())));
    return out;
}

QStringView trimBlanks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QStringView valueOf(QStringView stored) {
    QStringView v = trimBlanks(stored);
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
        v = v.mid(1, v.size() - 2);
    return v;
}

// ---- Document

const char* Document::data(const Line& line) const {
    const QByteArray& base = line.chunk >= 0 ? added_[size_t(line.chunk)].bytes : raw_;
    return base.constData() + line.start;
}

bool Document::isUtf8(const Line& line) const {
    return line.chunk >= 0 ? line.utf8 : utf8_;
}

// Whether the bytes read as exactly text; code page 932 is compared as it is read, with no copy.
bool Document::readsAs(const char* bytes, qsizetype n, bool utf8, QStringView text) const {
    if (utf8) {
        decodeInto(scratch_, bytes, n, true);
        return QStringView(scratch_) == text;
    }
    if (text.size() > n || text.size() * 2 < n)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const QChar* t = text.data();
    const QChar* const end = t + text.size();
    for (qsizetype i = 0; i < n; ++t) {
        if (t == end)
            return false;
        const unsigned b = p[i];
        char16_t u;
        if (b < 0x80) {
            u = char16_t(b);
            ++i;
        } else if (isPair(p, i, n)) {
            u = pairOf(b, p[i + 1]);
            i += 2;
        } else {
            u = cp932::kSingle[b] != kNone ? cp932::kSingle[b] : char16_t(kEscapeBase + b);
            ++i;
        }
        if (t->unicode() != u)
            return false;
    }
    return t == end;
}

void Document::decodeInto(QString& out, const char* bytes, qsizetype size, bool utf8) const {
    out.resize(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    out.truncate(utf8 ? decodeUtf8(p, size, o) : decodeCp932(p, size, o));
}

Document::Name Document::nameOf(const Line& line, QString& scratch) const {
    Name name;
    if (line.asciiKey) {
        name.bytes = data(line) + line.keyStart;
        name.size = line.keyLength;
    } else {
        decodeInto(scratch, data(line) + line.keyStart, line.keyLength, isUtf8(line));
        name.units = scratch.constData();
        name.size = scratch.size();
    }
    return name;
}

// Encodes the parts as one new line, in code page 932 when its bytes read back as the same text,
// else in UTF-8, whose bytes always do.
Document::Line Document::addText(std::initializer_list<QStringView> parts) {
    QString& text = lineScratch_;
    text.clear();
    for (QStringView part : parts)
        text += part;
    const qsizetype room = text.size() * 3;
    if (added_.empty() || added_.back().bytes.size() - added_.back().used < room) {
        Chunk chunk;
        const qsizetype last = added_.empty() ? 2048 : added_.back().bytes.size();
        chunk.bytes.resize(std::max(std::min(kChunkSize, last * 2), room));
        added_.push_back(std::move(chunk));
    }
    Chunk& chunk = added_.back();
    char* const begin = chunk.bytes.data() + chunk.used;
    Line line;
    line.chunk = qint32(added_.size() - 1);
    line.start = qint32(chunk.used);
    char* o = encodeExact(text, begin, false, scratch_);
    if (!o) {
        line.utf8 = true;
        o = encodeExact(text, begin, true, scratch_);
    }
    line.length = qint32(o - begin);
    chunk.used += line.length;
    const Shape shape = shapeOf(begin, line.length, [&](qsizetype i) {
        return !line.utf8 && isPair(reinterpret_cast<const unsigned char*>(begin), i, line.length);
    });
    line.keyStart = shape.nameStart;
    line.keyLength = shape.nameLength;
    line.equals = shape.equals;
    line.asciiKey = shape.ascii;
    return line;
}

const Document::Line& Document::entry(qint32 group, qint32 value) const {
    if (group < 0)
        return sections_[size_t(value)].header;
    return sections_[size_t(group)].lines[size_t(value)];
}

quint32 Document::hashOf(qint32 group, const Name& name) {
    quint32 h = 2166136261u ^ quint32(group);
    for (qsizetype i = 0; i < name.size; ++i) {
        h ^= folded(name.bytes ? unit(name.bytes[i]) : name.units[i].unicode());
        h *= 16777619u;
    }
    // Linear probing uses the low bits: spread the high ones down.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

// Names match ignoring the letter case of A to Z only.
bool Document::same(const Name& a, const Name& b) {
    if (a.size != b.size)
        return false;
    auto compare = [n = a.size](auto x, auto y) {
        for (qsizetype i = 0; i < n; ++i)
            if (x(i) != y(i) && folded(x(i)) != folded(y(i)))
                return false;
        return true;
    };
    auto bytes = [](const char* p) { return [p](qsizetype i) { return unit(p[i]); }; };
    auto units = [](const QChar* p) { return [p](qsizetype i) { return p[i].unicode(); }; };
    if (a.bytes)
        return b.bytes ? compare(bytes(a.bytes), bytes(b.bytes))
                       : compare(bytes(a.bytes), units(b.units));
    return b.bytes ? compare(units(a.units), bytes(b.bytes))
                   : compare(units(a.units), units(b.units));
}

Document::Name Document::textName(QStringView text) {
    Name name;
    name.units = text.data();
    name.size = text.size();
    return name;
}

int Document::lookup(qint32 group, QStringView name) const {
    const Name wanted = textName(name);
    const quint32 h = hashOf(group, wanted);
    const size_t mask = slots_.size() - 1;
    QString scratch;
    for (size_t i = h & mask; slots_[i].value >= 0; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.hash == h && slot.group == group &&
            same(nameOf(entry(group, slot.value), scratch), wanted))
            return slot.value;
    }
    return -1;
}

void Document::reserve(size_t names) {
    size_t capacity = slots_.size();
    while (capacity < names * 2 + 2)
        capacity *= 2;
    if (capacity == slots_.size())
        return;
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.value < 0)
            continue;
        size_t i = slot.hash & mask;
        while (slots_[i].value >= 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void Document::insertName(qint32 group, const Line& line, qint32 value) {
    if ((used_ + 1) * 2 > slots_.size())
        reserve(used_ + 1);
    QString scratch;
    const Name name = nameOf(line, scratch);
    insertHashed(group, value, hashOf(group, name), name);
}

void Document::insertHashed(qint32 group, qint32 value, quint32 h, const Name& name) {
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    QString other;
    for (; slots_[i].value >= 0; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.hash == h && slot.group == group &&
            same(nameOf(entry(group, slot.value), other), name))
            return; // the first one wins
    }
    slots_[i] = Slot{h, group, value};
    ++used_;
    if (group >= 0)
        sections_[size_t(group)].lines[size_t(value)].first = true;
}

void Document::addLine(int section, const Line& line) {
    Section& s = sections_[size_t(section)];
    const int index = int(s.lines.size());
    s.lines.push_back(line);
    if (line.equals < 0)
        return;
    s.lastKey = index;
    if (line.keyLength > 0)
        insertName(section, s.lines.back(), index);
}

namespace {

// Whether text is stored as itself: a write stores it bare and a read gives it back so.
bool storedBare(QStringView text) {
    return initext::valueOf(text) == text && text.indexOf(QChar(u'\r')) < 0 &&
           text.indexOf(QChar(u'\n')) < 0;
}

bool isAscii(const char* p, qsizetype n) {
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

bool bareBytes(const char* p, qsizetype n) {
    if (n == 0)
        return true;
    if (isBlank(p[0]) || isBlank(p[n - 1]))
        return false;
    return n < 2 || p[0] != p[n - 1] || (p[0] != '"' && p[0] != '\'');
}

// Whether code page 932 holds text so that it reads back the same.
bool storedFits(QStringView text, QString& scratch) {
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return true;
    static thread_local QByteArray bytes;
    bytes.resize(text.size() * 3);
    return encodeExact(text, bytes.data(), false, scratch) != nullptr;
}

bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The list key and index of key.i (i in decimal, no leading zeros), or -1.
qsizetype listIndexOf(QStringView key, QStringView* listKey) {
    const qsizetype dot = key.lastIndexOf(u'.');
    const qsizetype digits = key.size() - dot - 1;
    if (dot <= 0 || digits < 1 || digits > 10 || (digits > 1 && key[dot + 1] == u'0'))
        return -1;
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

// A key that a line holds exactly as spelled: printable ASCII, no blank, no "=", and not read
// as a section or a comment.
bool plainKey(QStringView key) {
    if (key.isEmpty() || key[0] == u'[' || key[0] == u';')
        return false;
    for (QChar c : key)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == u'=')
            return false;
    return true;
}

bool sameFolded(QStringView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (folded(a[i].unicode()) != folded(unit(b[i])))
            return false;
    return true;
}

// Decimal digits of value, ending at end; returns where they start.
char* decimalBytes(qsizetype value, char* end) {
    char* p = end;
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value);
    return p;
}

// Memory for many entries at once is asked for in large pages where the system allows: filled
// a small page at a time, most of a long list's load would go to making the pages.
void useLargePages(void* p, qsizetype size) {
    constexpr quintptr kLarge = quintptr(1) << 21;
    const quintptr from = (quintptr(p) + kLarge - 1) & ~(kLarge - 1);
    const quintptr to = (quintptr(p) + quintptr(size)) & ~(kLarge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// The entries of a list share large blocks of text, one allocation for many strings: each string
// holds a reference to its block, and a change to one copies it out, as for any shared string.
class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    ~TextBlocks() { release(); }

    // Room for n units; the next take() ends them.
    char16_t* room(qsizetype n) {
        if (!block_ || used_ + n + 1 > capacity_) {
            release();
            next_ = std::min(next_ * 2, kLargest);
            capacity_ = std::max(next_, n + 1);
            const auto [d, p] = Data::allocate(capacity_);
            block_ = d;
            data_ = p;
            used_ = 0;
        }
        return data_ + used_;
    }
    // The first n units of the room: a string sharing the block.
    QString take(qsizetype n) {
        char16_t* p = data_ + used_;
        p[n] = 0;
        used_ += n + 1;
        block_->ref();
        return QString(QString::DataPointer(block_, p, n));
    }
    // The next list starts with a small block again, unless all share one.
    void reset() {
        if (shared_)
            return;
        release();
        next_ = kSmallest;
    }
    // One block for the entries of every list: as many units as the file has bytes hold them
    // all, and only the pages written are ever made.
    void shareOne(qsizetype units) {
        release();
        shared_ = true;
        capacity_ = units + 1;
        const auto [d, p] = Data::allocate(capacity_);
        block_ = d;
        data_ = p;
        used_ = 0;
        useLargePages(p, capacity_ * qsizetype(sizeof(char16_t)));
    }

private:
    using Data = QTypedArrayData<char16_t>;
    static constexpr qsizetype kSmallest = 128;
    static constexpr qsizetype kLargest = qsizetype(1) << 20;
    void release() {
        if (block_ && !block_->deref())
            Data::deallocate(block_);
        block_ = nullptr;
    }
    Data* block_ = nullptr;
    char16_t* data_ = nullptr;
    qsizetype used_ = 0;
    qsizetype capacity_ = 0;
    qsizetype next_ = kSmallest;
    bool shared_ = false;
};

} // namespace

Document::Line Document::shapeLine(const char* bytes, qsizetype length) const {
    Line line;
    line.start = qint32(raw_.size());
    line.length = qint32(length);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const Shape shape =
        shapeOf(bytes, length, [&](qsizetype i) { return !utf8_ && isPair(b, i, length); });
    line.keyStart = shape.nameStart;
    line.keyLength = shape.nameLength;
    line.equals = shape.equals;
    line.asciiKey = shape.ascii;
    if (shape.header)
        line.equals = -2; // marks a section line until it is placed
    return line;
}

Document::Line Document::keepLine(const char* bytes, qsizetype length) {
    const Line line = shapeLine(bytes, length);
    raw_.append(bytes, length);
    raw_.append("\r\n", 2);
    return line;
}

Document Document::parse(QByteArrayView file) {
    Document d;
    qsizetype at = 0;
    read(
        &d,
        [&](char* into, qsizetype room) {
            const qsizetype n = std::min(room, file.size() - at);
            std::memcpy(into, file.data() + at, size_t(n));
            at += n;
            return n;
        },
        file.size());
    return d;
}

bool Document::read(Document* out, const Source& source, qint64 sizeHint) {
    Document d;
    QByteArray buffer(qsizetype(1) << 18, Qt::Uninitialized);
    qsizetype have = 0;    // bytes in buffer
    qsizetype at = 0;      // the first not yet handled
    qsizetype nl = -1;     // the next "\n" at or after at, have when none, -1 when not looked for
    qsizetype clean = 0;   // [at, clean) holds no line end: a long line is not searched again
    qsizetype spilled = 0; // bytes of the line being read that are already at the end of raw_
    bool end = false;
    // Bytes that cannot reach a list's entries: no count key reserves beyond them.
    const qint64 limit = std::max<qint64>(sizeHint, 0);
    auto fill = [&] {
        if (at > 0) {
            std::memmove(buffer.data(), buffer.constData() + at, size_t(have - at));
            have -= at;
            clean = std::max<qsizetype>(0, clean - at);
            at = 0;
        }
        if (have == buffer.size()) {
            // One line fills the buffer: what holds no line end moves to raw_.
            if (clean > 0) {
                d.raw_.append(buffer.constData(), clean);
                spilled += clean;
                std::memmove(buffer.data(), buffer.constData() + clean, size_t(have - clean));
                have -= clean;
                clean = 0;
            } else {
                buffer.resize(buffer.size() * 2);
            }
        }
        const qsizetype n = source(buffer.data() + have, buffer.size() - have);
        if (n < 0)
            return false;
        end = n == 0;
        have += n;
        nl = -1;
        return true;
    };

    // Room for every byte of the file at once: what is never written to is never touched, and
    // a long text is not copied each time it outgrows its room.
    d.raw_.reserve(qsizetype(limit) + 2);

    int current = 0;
    int openRun = -1; // the list whose next entry the next line may be
    TextBlocks blocks;
    if (limit >= kLargeFile && limit <= kLargestOneBlock)
        blocks.shareOne(qsizetype(limit));
    QByteArray bytes;
    // The value of a list entry, when the line is exactly what a write of it makes.
    auto bareValue = [&](const char* p, qsizetype n, QString* value) {
        if (!bareBytes(p, n))
            return false;
        char16_t* o = blocks.room(n);
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        if (isAscii(p, n)) {
            for (qsizetype i = 0; i < n; ++i)
                o[i] = b[i];
            *value = blocks.take(n);
            return true;
        }
        if (!d.utf8_) {
            const qsizetype units = decodeCanonicalCp932(b, n, o);
            if (units >= 0) {
                *value = blocks.take(units);
                return true;
            }
        }
        // Undecodable bytes, or UTF-8: the text must write back as these very bytes.
        const qsizetype units = d.utf8_ ? decodeUtf8(b, n, o) : decodeCp932(b, n, o);
        const QStringView text(o, units);
        bytes.resize(units * 3);
        const char* e = encodeExact(text, bytes.data(), d.utf8_, d.scratch_);
        if (!e || e - bytes.constData() != n || std::memcmp(bytes.constData(), p, size_t(n)))
            return false;
        *value = blocks.take(units);
        return true;
    };
    char digits[16];
    // The open list's entries go into room made for as many as its count key tells.
    QString* entries = nullptr;
    qsizetype filled = 0;
    auto closeRun = [&] {
        if (openRun >= 0)
            d.runs_[size_t(openRun)].values.resize(filled);
        openRun = -1;
        entries = nullptr;
    };
    auto extendRun = [&](const char* p, qsizetype n) {
        Run& run = d.runs_[size_t(openRun)];
        const qsizetype k = run.key.size();
        if (n <= k + 2 || p[k] != '.' || std::memcmp(p, run.key.constData(), size_t(k)) != 0)
            return false;
        const char* first = decimalBytes(filled, digits + sizeof digits);
        const qsizetype length = digits + sizeof digits - first;
        if (n < k + 1 + length + 1 || p[k + 1 + length] != '=' ||
            std::memcmp(p + k + 1, first, size_t(length)) != 0)
            return false;
        const qsizetype v = k + 2 + length;
        QString value;
        if (!bareValue(p + v, n - v, &value))
            return false;
        if (filled < run.values.size()) {
            entries[filled++] = std::move(value);
        } else {
            run.values.append(std::move(value));
            entries = run.values.data();
            ++filled;
        }
        return true;
    };
    // The count key just before a list's first entry tells how many entries to make room for.
    auto countBefore = [&](const Section& s, QByteArrayView key) -> qsizetype {
        if (s.lines.empty())
            return 0;
        const Line& line = s.lines.back();
        if (line.run >= 0 || line.equals < 0 || line.keyStart != 0 || line.chunk >= 0)
            return 0;
        const char* p = d.raw_.constData() + line.start;
        const QByteArrayView name(p, line.keyLength);
        if (name.size() != key.size() + 6 || !name.startsWith(key) ||
            qstrnicmp(name.data() + key.size(), 6, ".Count", 6) != 0)
            return 0;
        qint64 value = 0;
        for (qsizetype i = line.equals + 1; i < line.length && value < limit; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return 0;
            value = value * 10 + (p[i] - '0');
        }
        return qsizetype(std::min(value, limit / (key.size() + 4)));
    };
    auto startRun = [&](const char* p, qsizetype n, const Line& line) {
        const qsizetype k = line.keyLength - 2;
        if (current == 0 || line.keyStart != 0 || line.keyLength != line.equals || k < 1 ||
            !line.asciiKey || p[k] != '.' || p[k + 1] != '0')
            return false;
        const QByteArrayView key(p, k);
        const QString name = QLatin1StringView(p, k);
        if (d.sections_[size_t(current)].runLines.size() >= kListsPerSection || !plainKey(name) ||
            d.runLine(current, name) >= 0)
            return false;
        blocks.reset();
        QString value;
        if (!bareValue(p + k + 3, n - k - 3, &value))
            return false;
        Run run;
        run.key = key.toByteArray();
        const qsizetype room =
            std::max<qsizetype>(1, countBefore(d.sections_[size_t(current)], key));
        run.values.reserve(room);
        if (room * qsizetype(sizeof(QString)) >= kLargeFile)
            useLargePages(run.values.data(), room * qsizetype(sizeof(QString)));
        run.values.resize(room);
        entries = run.values.data();
        entries[0] = std::move(value);
        filled = 1;
        run.fits = d.utf8_ ? -1 : 1;
        d.runs_.push_back(std::move(run));
        Section& s = d.sections_[size_t(current)];
        Line whole;
        whole.run = qint32(d.runs_.size() - 1);
        s.runLines.push_back(qint32(s.lines.size()));
        s.lastKey = int(s.lines.size());
        s.lines.push_back(whole);
        openRun = whole.run;
        return true;
    };

    // Places a line that is neither a section nor a list held whole in the current section.
    auto place = [&](const Line& line) {
        Section& s = d.sections_[size_t(current)];
        // A line that is neither an entry nor a section (a blank line, a comment, anything else)
        // matters only as bytes to write back: a run of them is one record, however many lines
        // it holds, so that a file of empty lines costs no more than its bytes.
        if (line.keyLength < 0 && !s.lines.empty()) {
            Line& last = s.lines.back();
            if (last.keyLength < 0 && last.run < 0 && last.chunk < 0 && last.emptyAfter == 0 &&
                last.start + last.length + 2 == line.start) {
                last.length = line.start + line.length - last.start;
                return;
            }
        }
        // A long section is given room at once for as many lines as the file may hold: room
        // never used is never touched, and the lines are not moved again and again.
        if (s.lines.size() == 1024)
            s.lines.reserve(qsizetype(std::min<qint64>(limit / 8, qint64(1) << 24)));
        if (line.equals >= 0)
            s.lastKey = int(s.lines.size());
        s.lines.push_back(line);
    };
    // A line longer than the buffer goes, piece by piece, straight to the end of raw_, where a
    // line of the file is kept anyway: its bytes are copied once and held once.
    // The bytes of a line not kept after all (a list's entry) leave raw_, and so does the room
    // they took when that was large.
    auto unkeep = [&](qsizetype n) {
        d.raw_.chop(n);
        if (d.raw_.capacity() > 2 * d.raw_.size() + kLargeFile)
            d.raw_.squeeze();
    };
    // A line of the file; kept tells that its bytes are the last of raw_ already.
    auto handleLine = [&](const char* p, qsizetype n, bool kept) {
        if (openRun >= 0 && extendRun(p, n)) {
            if (kept)
                unkeep(n);
            return;
        }
        closeRun();
        Line line = d.shapeLine(p, n);
        if (kept)
            line.start -= qint32(n);
        if (line.equals >= 0 && startRun(p, n, line)) {
            if (kept)
                unkeep(n);
            return; // held as the list's values, not as bytes
        }
        if (!kept) {
            // Room for the line and its end at once: a long line is copied once, not twice.
            if (d.raw_.size() + n + 2 > d.raw_.capacity())
                d.raw_.reserve(std::max(d.raw_.size() + n + 2, 2 * d.raw_.capacity()));
            d.raw_.append(p, n);
        }
        d.raw_.append("\r\n", 2);
        if (line.equals == -2) {
            line.equals = -1;
            Section s;
            s.header = line;
            d.sections_.push_back(std::move(s));
            current = int(d.sections_.size()) - 1;
            return;
        }
        place(line);
    };
    auto handle = [&](const char* p, qsizetype n) {
        if (spilled == 0) {
            handleLine(p, n, false);
            return;
        }
        d.raw_.append(p, n);
        n += spilled;
        spilled = 0;
        handleLine(d.raw_.constData() + d.raw_.size() - n, n, true);
    };
    // Takes count empty lines at once, kept as a number: a file of nothing but line ends costs
    // neither memory nor time for each.
    auto emptyLines = [&](qsizetype count) {
        closeRun();
        Section& s = d.sections_[size_t(current)];
        if (!s.lines.empty()) {
            Line& last = s.lines.back();
            if (last.keyLength < 0 && last.run < 0 && last.chunk < 0) {
                last.emptyAfter =
                    qint32(std::min<qint64>(qint64(last.emptyAfter) + count, INT_MAX));
                return;
            }
        }
        Line line; // the first of them, with no bytes
        line.start = qint32(d.raw_.size());
        line.emptyAfter = qint32(std::min<qsizetype>(count - 1, INT_MAX));
        place(line);
    };

    bool ok = true;
    while (ok && !end && have < qsizetype(kByteOrderMark.size()))
        ok = fill();
    if (ok && have >= 3 && std::memcmp(buffer.constData(), kByteOrderMark.constData(), 3) == 0) {
        d.utf8_ = true;
        at = 3;
    }
    while (ok) {
        const char* p = buffer.constData();
        for (;;) {
            // Empty lines, as many as follow one another in the buffer.
            qsizetype empty = 0;
            while (spilled == 0 && at < have && (p[at] == '\n' || p[at] == '\r')) {
                if (p[at] == '\r' && at + 1 == have && !end)
                    break; // its "\n" may be in the next block
                at += p[at] == '\r' && at + 1 < have && p[at + 1] == '\n' ? 2 : 1;
                ++empty;
            }
            if (empty > 0) {
                emptyLines(empty);
                nl = -1;
            }
            const qsizetype from = std::max(at, clean);
            if (nl < at)
                nl = [&] {
                    const void* found = std::memchr(p + from, '\n', size_t(have - from));
                    return found ? static_cast<const char*>(found) - p : have;
                }();
            const void* cr = std::memchr(p + from, '\r', size_t(nl - from));
            const qsizetype e = cr ? static_cast<const char*>(cr) - p : nl;
            if (e == have || (p[e] == '\r' && e + 1 == have && !end)) {
                clean = e; // the line goes on, or its "\r" may be followed by "\n"
                break;
            }
            handle(p + at, e - at);
            at = e + 1;
            if (p[e] == '\r' && at < have && p[at] == '\n')
                ++at;
        }
        if (end) {
            if (at < have || spilled > 0)
                handle(p + at, have - at);
            break;
        }
        ok = fill();
    }
    closeRun();
    if (!ok) {
        *out = Document();
        return false;
    }
    // The index is made once every line is in: one table of the right size.
    d.rebuildIndex();
    // A line elsewhere in a section with the key of a list's entry: that list is lines again.
    QString text;
    for (int s = 1; s < int(d.sections_.size()); ++s) {
        for (bool again = !d.sections_[size_t(s)].runLines.empty(); again;) {
            again = false;
            const Section& sec = d.sections_[size_t(s)];
            for (const Line& line : sec.lines) {
                QStringView prefix;
                const qsizetype i = d.entryIndexOf(line, text, &prefix);
                if (i < 0)
                    continue;
                const int whole = d.runLine(s, prefix);
                if (whole >= 0 && i < d.runs_[size_t(sec.lines[size_t(whole)].run)].values.size()) {
                    d.expandRun(s, whole);
                    again = true;
                    break;
                }
            }
        }
    }
    *out = std::move(d);
    return true;
}

bool Document::rawFitsCodePage() const {
    if (!utf8_)
        return true;
    if (rawFits_ < 0) {
        rawFits_ = 1;
        QString text;
        QByteArray bytes;
        auto fits = [&](const Line& line) {
            if (line.chunk >= 0 || line.run >= 0)
                return true;
            const char* p = data(line);
            if (std::all_of(p, p + line.length, [](char c) { return uchar(c) < 0x80; }))
                return true;
            decodeInto(text, p, line.length, true);
            bytes.resize(text.size() * 2);
            return encodeExact(text, bytes.data(), false, scratch_) != nullptr;
        };
        for (size_t i = 0; i < sections_.size() && rawFits_; ++i) {
            if (i > 0 && !fits(sections_[i].header))
                rawFits_ = 0;
            for (const Line& line : sections_[i].lines)
                if (rawFits_ && !fits(line))
                    rawFits_ = 0;
        }
    }
    return rawFits_ != 0;
}

bool Document::write(const std::function<bool(const char* data, qsizetype size)>& sink) const {
    auto eachLine = [&](auto&& f) {
        for (size_t i = 0; i < sections_.size(); ++i) {
            if (i > 0 && !f(sections_[i].header))
                return false;
            for (const Line& line : sections_[i].lines)
                if (!f(line))
                    return false;
        }
        return true;
    };
    QString text;
    QByteArray converted;
    // The bytes of a line in the other encoding; they read back as the same text.
    auto convert = [&](const Line& line, bool toUtf8) {
        decodeInto(text, data(line), line.length, isUtf8(line));
        converted.resize(text.size() * 3);
        char* end = encodeExact(text, converted.data(), toUtf8, scratch_);
        converted.truncate(end ? end - converted.constData() : 0);
    };
    // Code page 932 unless some line would read back otherwise in it; and a code page 932 file
    // must not start with the bytes of a byte-order mark.
    bool utf8 = !rawFitsCodePage() || !eachLine([&](const Line& line) {
        return line.run >= 0 ? runFits(runs_[size_t(line.run)]) : line.chunk < 0 || !line.utf8;
    });
    if (!utf8) {
        const Line* first = nullptr;
        eachLine([&](const Line& line) {
            first = &line;
            return false;
        });
        if (first) {
            const char* p = data(*first);
            qsizetype n = first->length;
            if (isUtf8(*first)) {
                convert(*first, false);
                p = converted.constData();
                n = converted.size();
            }
            utf8 = n >= 3 && std::memcmp(p, kByteOrderMark.constData(), 3) == 0;
        }
    }

    qsizetype total = raw_.size() + 2 + (qsizetype(1) << 20) * qsizetype(runs_.size());
    for (const Chunk& chunk : added_)
        total += chunk.used;
    QByteArray buffer(std::min<qsizetype>(1 << 18, total + 4096), Qt::Uninitialized);
    qsizetype used = 0;
    auto flush = [&] {
        const bool ok = used == 0 || sink(buffer.constData(), used);
        used = 0;
        return ok;
    };
    auto put = [&](const char* bytes, qsizetype size) {
        if (used + size > buffer.size() && !flush())
            return false;
        if (size > buffer.size())
            return sink(bytes, size);
        std::memcpy(buffer.data() + used, bytes, size_t(size));
        used += size;
        return true;
    };
    // Lines of the file that follow one another there, each ended by CRLF, go out as one block.
    const char* block = nullptr;
    qsizetype runSize = 0;
    auto endRun = [&] {
        const bool ok = runSize == 0 || (flush() && sink(block, runSize));
        runSize = 0;
        return ok;
    };
    if (utf8 && !put(kByteOrderMark.constData(), kByteOrderMark.size()))
        return false;
    // Writes count empty lines, from a block of line ends.
    auto putEmpty = [&](qsizetype count) {
        static const QByteArray lineEnds = QByteArray("\r\n").repeated(2048);
        while (count > 0) {
            const qsizetype n = std::min<qsizetype>(count, lineEnds.size() / 2);
            if (!put(lineEnds.constData(), 2 * n))
                return false;
            count -= n;
        }
        return true;
    };
    QByteArray entry;
    auto putLine = [&](const Line& line) {
        if (line.run >= 0) {
            if (!endRun())
                return false;
            const Run& run = runs_[size_t(line.run)];
            for (qsizetype i = 0; i < run.values.size(); ++i) {
                entry.resize(0); // keeps its room: clear() would free it
                if (!encodeRunEntry(run, i, utf8, entry) || !put(entry.constData(), entry.size()))
                    return false;
            }
            return true;
        }
        if (line.chunk < 0 && utf8_ == utf8) {
            const char* p = raw_.constData() + line.start;
            const qsizetype end = qsizetype(line.start) + line.length;
            if (runSize > 0 && block + runSize == p) {
                runSize += line.length;
            } else {
                if (!endRun())
                    return false;
                block = p;
                runSize = line.length;
            }
            if (end + 1 < raw_.size() && raw_[end] == '\r' && raw_[end + 1] == '\n') {
                runSize += 2;
                return true;
            }
            return endRun() && put("\r\n", 2);
        }
        if (!endRun())
            return false;
        bool done;
        if (isUtf8(line) == utf8) {
            done = put(data(line), line.length);
        } else {
            convert(line, utf8);
            done = put(converted.constData(), converted.size());
        }
        return done && put("\r\n", 2);
    };
    const bool ok = eachLine([&](const Line& line) {
        return putLine(line) && (line.emptyAfter == 0 || (endRun() && putEmpty(line.emptyAfter)));
    });
    return ok && endRun() && flush();
}

int Document::sectionIndex(QStringView name) const {
    if (cursorSection_ > 0 && name == cursorSectionName_)
        return cursorSection_;
    const int s = lookup(-1, name);
    if (s >= 0) {
        cursorSection_ = s;
        cursorSectionName_ = name.toString();
        cursorLine_ = -1;
    }
    return s;
}

int Document::keyIndex(int section, QStringView key) const {
    const QList<Line>& lines = sections_[size_t(section)].lines;
    if (section == cursorSection_) {
        const size_t next = size_t(cursorLine_ + 1);
        QString scratch;
        if (next < size_t(lines.size()) && lines[qsizetype(next)].first &&
            same(nameOf(lines[next], scratch), textName(key))) {
            cursorLine_ = int(next);
            return cursorLine_;
        }
    }
    const int index = lookup(section, key);
    if (index >= 0) {
        cursorSection_ = section;
        cursorLine_ = index;
    }
    return index;
}

bool Document::find(QStringView section, QStringView key, QString* value) const {
    const int s = sectionIndex(section);
    if (s < 0)
        return false;
    const int index = keyIndex(s, key);
    if (index < 0) {
        int line;
        qsizetype i;
        if (!runEntry(s, key, &line, &i))
            return false;
        *value = runs_[size_t(sections_[size_t(s)].lines[size_t(line)].run)].values.at(i);
        return true;
    }
    const Line& line = sections_[size_t(s)].lines[size_t(index)];
    const char* p = data(line) + line.equals + 1;
    qsizetype n = line.length - line.equals - 1;
    trimAndUnquote(p, n, true);
    decodeInto(*value, p, n, isUtf8(line));
    return true;
}

void Document::setStored(QStringView section, QStringView key, QStringView stored) {
    int s = sectionIndex(section);
    if (s < 0) {
        s = addSection(section);
        addLine(s, addText({key, u"=", stored}));
        cursorSection_ = s;
        cursorSectionName_ = section.toString();
        cursorLine_ = 0;
        changed_ = true;
        return;
    }
    Section& sec = sections_[size_t(s)];
    const int index = keyIndex(s, key);
    int whole;
    qsizetype entry;
    if (index < 0 && runEntry(s, key, &whole, &entry)) {
        if (!storedBare(stored)) {
            expandRun(s, whole);
            setStored(section, key, stored);
            return;
        }
        Run& run = runs_[size_t(sec.lines[size_t(whole)].run)];
        if (run.values.at(entry) != stored) {
            setRunValue(run, entry, stored.toString());
            changed_ = true;
        }
        return;
    }
    if (index < 0 && sec.lastKey >= 0 && sec.lines[size_t(sec.lastKey)].run >= 0 &&
        storedBare(stored)) {
        // The next entry of the list held whole that ends the section's keys.
        Run& run = runs_[size_t(sec.lines[size_t(sec.lastKey)].run)];
        QStringView listKey;
        if (listIndexOf(key, &listKey) == run.values.size() &&
            listKey == QLatin1StringView(run.key)) {
            if (run.fits == 1 && !storedFits(stored, scratch_))
                run.fits = 0;
            run.values.append(stored.toString());
            changed_ = true;
            return;
        }
    }
    if (index >= 0) {
        Line& line = sec.lines[size_t(index)];
        // Stored text never has outer blanks (they would be quoted), so this is an exact test.
        const char* p = data(line) + line.equals + 1;
        qsizetype n = line.length - line.equals - 1;
        trimAndUnquote(p, n, false);
        if (readsAs(p, n, isUtf8(line), stored))
            return;
        // The key keeps its spelling in the file.
        QString spelling;
        const Name name = nameOf(line, spelling);
        if (name.bytes)
            spelling = QString::fromLatin1(name.bytes, name.size);
        line = addText({spelling, u"=", stored});
        line.first = true;
        changed_ = true;
        return;
    }
    // Only blank or comment lines follow the last key, so no key's index moves.
    const int at = sec.lastKey + 1;
    sec.lines.insert(at, addText({key, u"=", stored}));
    sec.lastKey = at;
    if (sec.lines[size_t(at)].keyLength > 0)
        insertName(s, sec.lines[size_t(at)], at);
    cursorSection_ = s;
    cursorLine_ = at;
    changed_ = true;
}

std::vector<std::pair<QString, QString>> Document::keys() const {
    std::vector<std::pair<QString, QString>> all;
    QString scratch;
    for (size_t i = 1; i < sections_.size(); ++i) {
        const Line& header = sections_[i].header;
        QString section;
        decodeInto(section, data(header) + header.keyStart, header.keyLength, isUtf8(header));
        if (lookup(-1, section) != int(i))
            continue; // a later section of the same name: reads never reach it
        for (const Line& line : sections_[i].lines) {
            if (line.run >= 0) {
                const Run& run = runs_[size_t(line.run)];
                for (qsizetype k = 0; k < run.values.size(); ++k)
                    all.emplace_back(section,
                                     QLatin1StringView(run.key) + u'.' + QString::number(k));
                continue;
            }
            if (!line.first)
                continue;
            QString key;
            decodeInto(key, data(line) + line.keyStart, line.keyLength, isUtf8(line));
            all.emplace_back(section, std::move(key));
        }
    }
    return all;
}

int Document::lastListIndex(QStringView section, QStringView listKey) const {
    const int s = sectionIndex(section);
    if (s < 0)
        return -1;
    int last = -1;
    QString scratch;
    const qsizetype prefix = listKey.size();
    for (const Line& line : sections_[size_t(s)].lines) {
        if (line.run >= 0) {
            const Run& run = runs_[size_t(line.run)];
            if (sameFolded(listKey, run.key))
                last = std::max(last, int(run.values.size()) - 1);
            continue;
        }
        if (line.equals < 0 || line.keyLength <= prefix + 1)
            continue;
        const Name name = nameOf(line, scratch);
        auto at = [&](qsizetype i) {
            return name.bytes ? unit(name.bytes[i]) : name.units[i].unicode();
        };
        if (name.size <= prefix + 1 || at(prefix) != u'.' ||
            !same(Name{name.bytes, name.units, prefix}, textName(listKey)))
            continue;
        const qsizetype digits = name.size - prefix - 1;
        if (digits > 10 || (digits > 1 && at(prefix + 1) == u'0'))
            continue;
        qint64 value = 0;
        bool ok = true;
        for (qsizetype i = prefix + 1; i < name.size && ok; ++i) {
            const char16_t c = at(i);
            ok = c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        if (ok && value <= INT_MAX && value > last)
            last = int(value);
    }
    return last;
}

// ---- lists held whole

bool Document::runFits(const Run& run) const {
    if (run.fits < 0) {
        run.fits = 1;
        for (const QString& value : run.values)
            if (!storedFits(value, scratch_)) {
                run.fits = 0;
                break;
            }
    }
    return run.fits != 0;
}

bool Document::encodeRunEntry(const Run& run, qsizetype index, bool utf8, QByteArray& out) const {
    const QString& value = run.values.at(index);
    const qsizetype from = out.size();
    out.resize(from + run.key.size() + 14 + value.size() * 3);
    char* o = out.data() + from;
    std::memcpy(o, run.key.constData(), size_t(run.key.size()));
    o += run.key.size();
    *o++ = '.';
    char digits[16];
    const char* first = decimalBytes(index, digits + sizeof digits);
    const qsizetype length = digits + sizeof digits - first;
    std::memcpy(o, first, size_t(length));
    o += length;
    *o++ = '=';
    o = encodeExact(value, o, utf8, scratch_);
    if (!o)
        return false;
    *o++ = '\r';
    *o++ = '\n';
    out.truncate(o - out.constData());
    return true;
}

int Document::runLine(int section, QStringView listKey) const {
    const Section& sec = sections_[size_t(section)];
    for (qint32 line : sec.runLines)
        if (sameFolded(listKey, runs_[size_t(sec.lines[size_t(line)].run)].key))
            return line;
    return -1;
}

bool Document::runEntry(int section, QStringView key, int* line, qsizetype* index) const {
    if (sections_[size_t(section)].runLines.empty())
        return false;
    QStringView listKey;
    const qsizetype i = listIndexOf(key, &listKey);
    if (i < 0)
        return false;
    const int found = runLine(section, listKey);
    if (found < 0 ||
        i >= runs_[size_t(sections_[size_t(section)].lines[size_t(found)].run)].values.size())
        return false;
    *line = found;
    *index = i;
    return true;
}

qsizetype Document::entryIndexOf(const Line& line, QString& text, QStringView* listKey) const {
    if (line.run >= 0 || line.equals < 0 || line.keyLength < 3)
        return -1;
    const Name name = nameOf(line, text);
    if (name.bytes) {
        text.resize(name.size);
        for (qsizetype i = 0; i < name.size; ++i)
            text[i] = QChar(unit(name.bytes[i]));
    }
    return listIndexOf(text, listKey);
}

bool Document::ordinaryEntryIn(int section, QStringView listKey, qsizetype from,
                               qsizetype to) const {
    if (from >= to)
        return false;
    QString text;
    for (const Line& line : sections_[size_t(section)].lines) {
        QStringView prefix;
        const qsizetype i = entryIndexOf(line, text, &prefix);
        if (i >= from && i < to && same(textName(prefix), textName(listKey)))
            return true;
    }
    return false;
}

void Document::setRunValue(Run& run, qsizetype index, const QString& value) {
    if (run.fits == 0)
        run.fits = -1;
    else if (run.fits == 1 && !storedFits(value, scratch_))
        run.fits = 0;
    run.values[index] = value;
}

int Document::addSection(QStringView name) {
    Section added;
    added.header = addText({u"[", name, u"]"});
    sections_.push_back(std::move(added));
    const int s = int(sections_.size()) - 1;
    insertName(-1, sections_.back().header, s);
    return s;
}

void Document::expandRun(int section, int line) {
    Section& sec = sections_[size_t(section)];
    Run run = std::move(runs_[size_t(sec.lines[size_t(line)].run)]);
    runs_[size_t(sec.lines[size_t(line)].run)] = Run{};
    QList<Line> lines;
    lines.reserve(sec.lines.size() + run.values.size());
    lines.append(sec.lines.mid(0, line));
    QByteArray bytes;
    for (qsizetype i = 0; i < run.values.size(); ++i) {
        bytes.resize(0);
        if (encodeRunEntry(run, i, utf8_, bytes)) {
            lines.push_back(keepLine(bytes.constData(), bytes.size() - 2));
        } else {
            const QString key = QString::fromLatin1(run.key);
            const QString index = QString::number(i);
            lines.push_back(addText({key, u".", index, u"=", run.values.at(i)}));
        }
    }
    lines.append(sec.lines.mid(line + 1));
    sec.lines = std::move(lines);
    rawFits_ = -1;
    rebuildIndex();
}

void Document::rebuildIndex() {
    size_t names = sections_.size();
    for (const Section& sec : sections_)
        names += sec.lines.size();
    slots_.assign(16, Slot{});
    used_ = 0;
    reserve(names);
    // A key goes into the index a few lines after its slot was fetched, so a large file does not
    // wait for each slot in turn. Keys still go in in file order: the first of two wins.
    struct Pending {
        quint32 hash;
        qint32 group;
        qint32 value;
    };
    constexpr size_t kAhead = 16;
    std::array<Pending, kAhead> pending{};
    size_t head = 0;
    size_t count = 0;
    QString scratch;
    const size_t mask = slots_.size() - 1;
    auto insertOldest = [&] {
        const Pending& k = pending[head];
        insertHashed(k.group, k.value, k.hash, nameOf(entry(k.group, k.value), scratch));
        head = (head + 1) % kAhead;
        --count;
    };
    auto add = [&](qint32 group, qint32 value) {
        const quint32 h = hashOf(group, nameOf(entry(group, value), scratch));
        __builtin_prefetch(&slots_[h & mask]);
        if (count == kAhead)
            insertOldest();
        pending[(head + count) % kAhead] = Pending{h, group, value};
        ++count;
    };
    for (size_t i = 1; i < sections_.size(); ++i)
        add(-1, qint32(i));
    for (size_t s = 0; s < sections_.size(); ++s) {
        Section& sec = sections_[s];
        sec.runLines.clear();
        sec.lastKey = -1;
        for (qsizetype i = 0; i < sec.lines.size(); ++i) {
            Line& line = sec.lines[i];
            line.first = false;
            if (line.run >= 0) {
                sec.runLines.push_back(qint32(i));
                sec.lastKey = int(i);
                continue;
            }
            if (line.equals < 0)
                continue;
            sec.lastKey = int(i);
            if (line.keyLength > 0)
                add(qint32(s), qint32(i));
        }
    }
    while (count > 0)
        insertOldest();
    cursorSection_ = -1;
    cursorLine_ = -1;
}

bool Document::findList(QStringView section, QStringView listKey, int n,
                        QStringList* values) const {
    const int s = sectionIndex(section);
    const int line = s >= 0 ? runLine(s, listKey) : -1;
    if (line < 0)
        return false;
    const QStringList& all = runs_[size_t(sections_[size_t(s)].lines[size_t(line)].run)].values;
    if (n < 0 || n > all.size())
        return false;
    *values = n == all.size() ? all : all.mid(0, n);
    return true;
}

bool Document::setList(QStringView section, QStringView listKey, const QStringList& values) {
    int s = sectionIndex(section);
    const int line = s >= 0 ? runLine(s, listKey) : -1;
    Run* run = line >= 0 ? &runs_[size_t(sections_[size_t(s)].lines[size_t(line)].run)] : nullptr;
    if (run && run->values.isSharedWith(values))
        return true;
    const qsizetype n = values.size();
    const qsizetype m = run ? run->values.size() : 0;
    const qsizetype common = std::min(n, m);
    bool differs = false;
    bool fits = true; // the values written that were not in the list before
    for (qsizetype i = 0; i < common; ++i) {
        if (sameText(values.at(i), run->values.at(i)))
            continue;
        if (!storedBare(values.at(i)))
            return false;
        differs = true;
        fits = fits && storedFits(values.at(i), scratch_);
    }
    for (qsizetype i = m; i < n; ++i) {
        if (!storedBare(values.at(i)))
            return false;
        fits = fits && (!run || storedFits(values.at(i), scratch_));
    }
    // What is known of the list's fit once the new values are in: it stays unknown, a list that
    // did not fit may now, one that did still does when every new value does.
    const qint8 fitAfter = run && run->fits == 1 && fits ? 1 : -1;
    if (n <= m && !differs)
        return true;
    changed_ = true;
    // The entries that exist take their new values; those beyond the new count keep theirs.
    if (run && differs) {
        if (n >= m) {
            run->values = values.mid(0, m);
        } else {
            QStringList kept = values;
            kept.reserve(m);
            kept.append(run->values.mid(n));
            run->values = std::move(kept);
        }
        run->fits = fitAfter;
    }
    if (n <= m)
        return true;
    // Entries beyond the list go after the section's last key, one after another: a list that
    // ends the section's keys takes them, or a new list where the section has none of its keys.
    const bool clash = s >= 0 && ordinaryEntryIn(s, listKey, m, n);
    if (!clash && run && line == sections_[size_t(s)].lastKey &&
        listKey == QLatin1StringView(run->key)) {
        run->values = values;
        run->fits = fitAfter;
        return true;
    }
    if (!clash && !run && plainKey(listKey) &&
        (s < 0 || sections_[size_t(s)].runLines.size() < kListsPerSection)) {
        if (s < 0)
            s = addSection(section);
        Section& sec = sections_[size_t(s)];
        Run added;
        added.key = listKey.toLatin1();
        added.values = values;
        runs_.push_back(std::move(added));
        Line whole;
        whole.run = qint32(runs_.size() - 1);
        const int at = sec.lastKey + 1;
        sec.lines.insert(at, whole);
        sec.lastKey = at;
        sec.runLines.insert(std::upper_bound(sec.runLines.begin(), sec.runLines.end(), at),
                            qint32(at));
        cursorSection_ = s;
        cursorSectionName_ = section.toString();
        cursorLine_ = at;
        return true;
    }
    QString key = listKey.toString() + u'.';
    const qsizetype prefix = key.size();
    for (qsizetype i = m; i < n; ++i) {
        key.truncate(prefix);
        key += QString::number(i);
        setStored(section, key, values.at(i));
    }
    return true;
}

} // namespace initext
