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
#include "IniText.h"

#include "Cp932Table.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace initext {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

constexpr char16_t kEscapeBase = 0xDC00; // + the byte, for bytes 0x80..0xFF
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

Document Document::parse(QByteArray file) {
    Document d;
    qsizetype base = 0;
    if (file.startsWith(kByteOrderMark)) {
        d.utf8_ = true;
        base = kByteOrderMark.size();
    }
    // Offsets are 32-bit; the store never hands over a file anywhere near that large.
    if (file.size() > qsizetype(INT_MAX))
        file.truncate(INT_MAX);
    d.raw_ = std::move(file);
    const char* p = d.raw_.constData();
    const qsizetype n = d.raw_.size();
    // Room for every line from the start: neither the index nor a section's lines grow while
    // the file is read. A line that starts with "[" is taken to open a section here; the count
    // is only a guess at the sizes.
    std::vector<qint32> perSection{0};
    {
        const char separator = std::memchr(p + base, '\n', size_t(n - base)) ? '\n' : '\r';
        for (qsizetype at = base; at < n;) {
            qsizetype q = at;
            while (q < n && isBlank(p[q]))
                ++q;
            if (q < n && p[q] == '[')
                perSection.push_back(0);
            ++perSection.back();
            const void* end = std::memchr(p + at, separator, size_t(n - at));
            at = end ? static_cast<const char*>(end) - p + 1 : n;
        }
    }
    qsizetype lines = 0;
    for (qint32 count : perSection)
        lines += count;
    d.reserve(size_t(lines) + 1);
    d.sections_.reserve(perSection.size());
    d.sections_[0].lines.reserve(size_t(perSection[0]));
    const size_t mask = d.slots_.size() - 1;

    // A key goes into the index a few lines after its slot was fetched, so a large file does
    // not wait for each slot in turn. Keys still go in in file order: the first of two wins.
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
    auto insertOldest = [&] {
        const Pending& k = pending[head];
        d.insertHashed(k.group, k.value, k.hash, d.nameOf(d.entry(k.group, k.value), scratch));
        head = (head + 1) % kAhead;
        --count;
    };

    int current = 0;
    auto handle = [&](qsizetype start, qsizetype length) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(p + start);
        const Shape shape = shapeOf(
            p + start, length, [&](qsizetype i) { return !d.utf8_ && isPair(bytes, i, length); });
        Line line;
        line.start = qint32(start);
        line.length = qint32(length);
        line.keyStart = shape.nameStart;
        line.keyLength = shape.nameLength;
        line.equals = shape.equals;
        line.asciiKey = shape.ascii;
        if (shape.header) {
            Section s;
            s.header = line;
            const size_t guess = d.sections_.size();
            if (guess < perSection.size())
                s.lines.reserve(size_t(perSection[guess]));
            d.sections_.push_back(std::move(s));
            current = int(d.sections_.size()) - 1;
            d.insertName(-1, d.sections_.back().header, current);
            return;
        }
        Section& s = d.sections_[size_t(current)];
        const int index = int(s.lines.size());
        s.lines.push_back(line);
        if (line.equals < 0)
            return;
        s.lastKey = index;
        if (line.keyLength <= 0)
            return;
        const quint32 h = hashOf(current, d.nameOf(line, scratch));
        __builtin_prefetch(&d.slots_[h & mask]);
        if (count == kAhead)
            insertOldest();
        pending[(head + count) % kAhead] = Pending{h, current, index};
        ++count;
    };
    qsizetype start = base;
    for (qsizetype i = base; i < n; ++i) {
        if (p[i] != '\r' && p[i] != '\n')
            continue;
        handle(start, i - start);
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        handle(start, n - start);
    while (count > 0)
        insertOldest();
    return d;
}

bool Document::rawFitsCodePage() const {
    if (!utf8_)
        return true;
    if (rawFits_ < 0) {
        rawFits_ = 1;
        QString text;
        QByteArray bytes;
        auto fits = [&](const Line& line) {
            if (line.chunk >= 0)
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
    bool utf8 = !rawFitsCodePage() ||
                !eachLine([&](const Line& line) { return line.chunk < 0 || !line.utf8; });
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

    qsizetype total = raw_.size() + 2;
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
    const char* run = nullptr;
    qsizetype runSize = 0;
    auto endRun = [&] {
        const bool ok = runSize == 0 || (flush() && sink(run, runSize));
        runSize = 0;
        return ok;
    };
    if (utf8 && !put(kByteOrderMark.constData(), kByteOrderMark.size()))
        return false;
    const bool ok = eachLine([&](const Line& line) {
        if (line.chunk < 0 && utf8_ == utf8) {
            const char* p = raw_.constData() + line.start;
            const qsizetype end = qsizetype(line.start) + line.length;
            if (runSize > 0 && run + runSize == p) {
                runSize += line.length;
            } else {
                if (!endRun())
                    return false;
                run = p;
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
    const std::vector<Line>& lines = sections_[size_t(section)].lines;
    if (section == cursorSection_) {
        const size_t next = size_t(cursorLine_ + 1);
        QString scratch;
        if (next < lines.size() && lines[next].first &&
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
    if (index < 0)
        return false;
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
        Section added;
        added.header = addText({u"[", section, u"]"});
        sections_.push_back(std::move(added));
        s = int(sections_.size()) - 1;
        insertName(-1, sections_.back().header, s);
        addLine(s, addText({key, u"=", stored}));
        cursorSection_ = s;
        cursorSectionName_ = section.toString();
        cursorLine_ = 0;
        changed_ = true;
        return;
    }
    Section& sec = sections_[size_t(s)];
    const int index = keyIndex(s, key);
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
    sec.lines.insert(sec.lines.begin() + at, addText({key, u"=", stored}));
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

} // namespace initext
