// SPDX-License-Identifier: MIT
// The plain variant kept for the side-by-side timing: a QHash of folded names per section.
#include "IniTextPlain.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iconv.h>

namespace initext_plain {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The byte order is named in full because the tables are filled by letting iconv write straight
// into a char16_t. A plain "UTF-16" may put a byte order mark in front, and then a result would no
// longer be the single unit the constructor of CodePage932 asks for.
const char* const kUtf16 = "UTF-16LE";
#else
const char* const kUtf16 = "UTF-16BE";
#endif

const char* const kCodePage = "CP932";
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

constexpr char16_t kEscapeBase = 0xDC00; // + the byte, for bytes 0x80..0xFF

// The escapes lie in the low surrogate range, which no valid byte sequence decodes to on its own,
// so an escape cannot be mistaken for a decoded character. Byte 0x85 becomes 0xDC85, and the
// encoders subtract the base again to get 0x85 back.
bool isEscape(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

template <class Unit> bool isBlank(Unit c) {
    return c == Unit(u' ') || c == Unit(u'\t');
}

// Folds ASCII letters only, so names differing in the case of any other letter stay different.
// Both the stored names and the names asked for go through this, and they must keep using the same
// rule or lookups miss.
char16_t folded(char16_t u) {
    return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
}

// Owns one iconv descriptor. Copying is deleted because two owners would close it twice. A failed
// iconv_open gives (iconv_t)-1, so check ok() before using get() or reset().
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    // With null buffers iconv only returns to its initial state. That drops what a failed or
    // incomplete sequence left behind, so one probe cannot influence the next.
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

// Both directions of the code page as flat tables, filled once through iconv and only read
// afterwards. A byte that does not decode is carried through the text as an escape unit and comes
// out as the same byte, so damaged input survives a round trip.
class CodePage932 {
public:
    static const CodePage932& get() {
        static const CodePage932 table;
        return table;
    }

    // Writes at most one unit per byte; returns the number written.
    qsizetype decode(const unsigned char* p, qsizetype n, char16_t* out) const {
        char16_t* o = out;
        for (qsizetype i = 0; i < n;) {
            const unsigned b = p[i];
            // The short way for ASCII is taken only when the constructor found that these bytes
            // read as themselves, or when there is no converter and decode_ is empty.
            if (b < 0x80 && ascii_) {
                *o++ = char16_t(b);
                ++i;
                continue;
            }
            if (isPair(p, i, n)) {
                *o++ = decode_[(b << 8) | p[i + 1]];
                i += 2;
                continue;
            }
            // Reached by single-byte characters and by a lead byte without a valid second byte.
            // The latter has no entry of its own, so it is escaped alone and the next byte is read
            // afresh: 0x82 0x20 gives 0xDC82 and a space.
            const char16_t u = decode_[b];
            *o++ = u != kNone ? u : char16_t(kEscapeBase + b);
            ++i;
        }
        return o - out;
    }

    // Whether the bytes at i are one double-byte character.
    bool isPair(const unsigned char* p, qsizetype i, qsizetype n) const {
        // The bound is tested before the second byte is read, so a lead byte at the end of the
        // range is no pair. n must therefore be the end of the line or value, not of the whole
        // file.
        return lead_[p[i]] && i + 1 < n && decode_[(unsigned(p[i]) << 8) | p[i + 1]] != kNone;
    }

    // Accepts exactly the texts for which encode does not return nullptr. write relies on this to
    // settle the encoding of the file before the first byte goes out.
    bool fits(QStringView text) const {
        for (QChar c : text)
            if (encode_[c.unicode()] == kNoBytes && !isEscape(c.unicode()))
                return false;
        return true;
    }

    // Writes at most two bytes per unit; returns the end, or nullptr when a character has no
    // bytes in this code page.
    char* encode(QStringView text, char* o) const {
        // Works unit by unit, so both halves of a surrogate pair are looked up separately. When
        // nullptr is returned, the buffer already holds the part before the failing character, and
        // the caller has to start over.
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const quint16 bytes = encode_[u];
            if (bytes == kNoBytes) {
                if (!isEscape(u))
                    return nullptr;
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

private:
    static constexpr char16_t kNone = 0xFFFF;   // a noncharacter: never what a byte decodes to
    static constexpr quint16 kNoBytes = 0xFFFF; // 0xFF is no lead byte

    // Asks iconv about every single byte, then about every second byte after each lead byte, and
    // finally inverts the result. Pairs are stored at lead * 256 + trail, clear of the single
    // bytes at 0 to 255: 0x82 0xA0 sits at 0x82A0 and holds U+3042.
    CodePage932() : decode_(65536, kNone), encode_(65536, kNoBytes) {
        Converter in(kUtf16, kCodePage);
        if (!in.ok()) {
            // No converter: ASCII reads as itself, every other byte is kept as it is.
            ascii_ = true;
            for (unsigned b = 0; b < 0x80; ++b)
                encode_[b] = quint16(b);
            return;
        }
        // Converts one candidate sequence and succeeds only if all its bytes are used up and
        // exactly one UTF-16 unit comes out. EINVAL is how iconv reports input that stops in the
        // middle of a character; for a single byte this marks it as a lead byte.
        auto one = [&](const char* bytes, size_t n, char16_t* u, bool* incomplete) {
            in.reset();
            char* ip = const_cast<char*>(bytes);
            char* op = reinterpret_cast<char*>(u);
            size_t il = n;
            size_t ol = 2;
            const bool ok = iconv(in.get(), &ip, &il, &op, &ol) != size_t(-1);
            *incomplete = !ok && errno == EINVAL;
            return ok && il == 0 && ol == 0;
        };
        char16_t u;
        bool incomplete;
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = char(b);
            if (one(&byte, 1, &u, &incomplete))
                decode_[b] = u;
            lead_[b] = incomplete;
        }
        for (unsigned b = 0; b < 256; ++b) {
            if (!lead_[b])
                continue;
            for (unsigned t = 0; t < 256; ++t) {
                const char pair[2] = {char(b), char(t)};
                if (one(pair, 2, &u, &incomplete))
                    decode_[(b << 8) | t] = u;
            }
        }
        // The inverse; where several byte sequences read as one character (the duplicated
        // extension characters), the system's own encoder picks, as Windows does.
        std::vector<char16_t> duplicated;
        // Runs upwards, so single bytes are entered before pairs and the lowest sequence holds the
        // place for now. If the encoder below cannot be opened or gives no usable answer, that
        // choice stands.
        for (unsigned i = 0; i < 65536; ++i) {
            const char16_t c = decode_[i];
            if (c == kNone)
                continue;
            if (encode_[c] == kNoBytes)
                encode_[c] = quint16(i);
            else
                duplicated.push_back(c);
        }
        ascii_ = true;
        for (unsigned b = 0; b < 0x80; ++b)
            ascii_ = ascii_ && decode_[b] == b;
        Converter out(kCodePage, kUtf16);
        if (!out.ok())
            return;
        // A character may be in this list more than once; the later rounds just repeat the same
        // answer.
        for (char16_t c : duplicated) {
            out.reset();
            char buffer[4];
            char* ip = reinterpret_cast<char*>(&c);
            char* op = buffer;
            size_t il = 2;
            size_t ol = sizeof buffer;
            if (iconv(out.get(), &ip, &il, &op, &ol) == size_t(-1))
                continue;
            const size_t n = sizeof buffer - ol;
            // A result of neither one nor two bytes becomes 65536, which the range test below
            // rejects before decode_ is read. The second half of that test takes the encoder's
            // choice only if it decodes to the same character again.
            const unsigned index = n == 1   ? static_cast<unsigned char>(buffer[0])
                                   : n == 2 ? (static_cast<unsigned char>(buffer[0]) << 8) |
                                                  static_cast<unsigned char>(buffer[1])
                                            : 65536;
            if (index < 65536 && decode_[index] == c)
                encode_[c] = quint16(index);
        }
    }

    std::array<bool, 256> lead_{};
    bool ascii_ = false;           // bytes below 0x80 read as themselves
    std::vector<char16_t> decode_; // by byte, or by lead byte * 256 + trail byte
    std::vector<quint16> encode_;  // by UTF-16 unit: a byte, or lead byte * 256 + trail byte
};

// ---- UTF-8, with the same rule for bytes that do not decode

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Writes at most one unit per byte, since even a four-byte sequence gives only two units;
// decodeInto sizes its buffer by that. The extra limits on the second byte turn away overlong
// forms (after 0xE0 and 0xF0), surrogates (after 0xED) and values above U+10FFFF (after 0xF4).
// Rejected bytes are escaped one at a time, so decoding picks up again at the next byte.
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
                   continuation(p[i + 2]) && (b != 0xE0 || p[i + 1] >= 0xA0) &&
                   (b != 0xED || p[i + 1] <= 0x9F)) {
            *o++ = char16_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && continuation(p[i + 1]) &&
                   continuation(p[i + 2]) && continuation(p[i + 3]) &&
                   (b != 0xF0 || p[i + 1] >= 0x90) && (b != 0xF4 || p[i + 1] <= 0x8F)) {
            // F0 9F 98 80 gives U+1F600, stored as the pair D83D DE00.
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

// Writes at most three bytes per unit; returns the end.
char* encodeUtf8(QStringView text, char* o) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // A pair makes four bytes out of two units, so the bound of three bytes per unit
            // holds. The index moves past the low half here, or it would be written a second time.
            const char32_t c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
            ++i;
        } else if (isEscape(u)) {
            *o++ = char(u - kEscapeBase);
        } else {
            // A lone surrogate cannot be written; the replacement character stands for it.
            const char16_t w = QChar::isSurrogate(u) ? char16_t(0xFFFD) : u;
            *o++ = char(0xE0 | (w >> 12));
            *o++ = char(0x80 | ((w >> 6) & 0x3F));
            *o++ = char(0x80 | (w & 0x3F));
        }
    }
    return o;
}

// Where a line's name lies: the key of an entry line, or the name of a section line.
struct Shape {
    bool header = false;
    // Counted from the start of the line, not of the file, as is equals. Line takes these over and
    // data() adds the start of the line.
    qint32 nameStart = 0;
    qint32 nameLength = -1; // -1: neither an entry nor a section line
    qint32 equals = -1;
    bool ascii = true;
};

// pairAt(i) tells whether a double-byte character starts at i, so that its second byte is never
// taken for a "]". "=" is never the second byte of one.
template <class PairAt> Shape shapeOf(const char* p, qsizetype n, PairAt pairAt) {
    // Works on bytes, before any decoding. Comments, blank lines and lines without "=" come back
    // with nameLength and equals at -1; the caller still keeps them so that they are written out
    // again.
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
        // The name may be empty, as in "=5". Its length is then 0 and not -1: the line counts as
        // an entry for its place in the section, but is not entered in the key table.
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
    // A single quote character alone stays, as n must be at least 2. Blanks inside the quotes are
    // kept, because trimming is already over: '" a "' gives " a ".
    if (unquote && n >= 2 && p[0] == p[n - 1] && (p[0] == '"' || p[0] == '\'')) {
        ++p;
        n -= 2;
    }
}

} // namespace

QStringView trimBlanks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// The same rule as trimAndUnquote, for text already decoded; the two have to change together. The
// result is a view into the caller's text and must not outlive it.
QStringView valueOf(QStringView stored) {
    QStringView v = trimBlanks(stored);
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
        v = v.mid(1, v.size() - 2);
    return v;
}

// ---- Document

const char* Document::data(const Line& line) const {
    const QByteArray& base = line.chunk >= 0 ? added_[size_t(line.chunk)] : raw_;
    return base.constData() + line.start;
}

// Lines from the file share its one encoding; each added line remembers its own. A document can
// therefore hold both encodings at once, and every decoding of a line has to ask here first.
bool Document::isUtf8(const Line& line) const {
    return line.chunk >= 0 ? line.utf8 : utf8_;
}

void Document::decodeInto(QString& out, const char* bytes, qsizetype size, bool utf8) const {
    // One unit per byte is the most either decoder writes, so the text is made that large first
    // and cut to the real length afterwards.
    out.resize(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    out.truncate(utf8 ? decodeUtf8(p, size, o) : CodePage932::get().decode(p, size, o));
}

namespace {
QString fold(QString s) {
    for (QChar& c : s)
        c = QChar(folded(c.unicode()));
    return s;
}
} // namespace

QString Document::foldedName(const Line& line) const {
    QString name;
    decodeInto(name, data(line) + line.keyStart, line.keyLength, isUtf8(line));
    return fold(std::move(name));
}

// Joins the parts into one new line with a buffer of its own, in code page 932 if possible and
// otherwise as UTF-8. The line is not placed in a section; the caller does that. The name and "="
// are then searched in the finished bytes, just as for a line read from the file.
Document::Line Document::addText(std::initializer_list<QStringView> parts) {
    qsizetype units = 0;
    for (QStringView part : parts)
        units += part.size();
    // Three bytes per unit cover both encodings, so the second attempt can reuse the buffer.
    QByteArray bytes(units * 3, Qt::Uninitialized);
    const CodePage932& cp = CodePage932::get();
    Line line;
    char* o = bytes.data();
    for (QStringView part : parts)
        if (o)
            o = cp.encode(part, o);
    // Some character has no bytes in the code page. All parts are written again from the
    // beginning, since a line must not mix the two encodings.
    if (!o) {
        line.utf8 = true;
        o = bytes.data();
        for (QStringView part : parts)
            o = encodeUtf8(part, o);
    }
    bytes.truncate(o - bytes.constData());
    line.length = qint32(bytes.size());
    const char* begin = bytes.constData();
    const Shape shape = shapeOf(begin, line.length, [&](qsizetype i) {
        return !line.utf8 &&
               cp.isPair(reinterpret_cast<const unsigned char*>(begin), i, line.length);
    });
    line.keyStart = shape.nameStart;
    line.keyLength = shape.nameLength;
    line.equals = shape.equals;
    line.chunk = qint32(added_.size());
    added_.push_back(std::move(bytes));
    return line;
}

void Document::addLine(int section, const Line& line) {
    Section& s = sections_[size_t(section)];
    const int index = int(s.lines.size());
    s.lines.push_back(line);
    if (line.equals < 0)
        return;
    s.lastKey = index;
    if (line.keyLength > 0)
        s.keys.insert(foldedName(line), index); // QHash::insert replaces: keep the first
}

// Splits the file into lines without copying them: a Line only notes where its bytes and its name
// lie in raw_. Lines before the first section header go to section 0, which has no header to
// write. The file counts as UTF-8 only if it starts with the byte order mark.
Document Document::parse(QByteArray file) {
    Document d;
    qsizetype base = 0;
    if (file.startsWith(kByteOrderMark)) {
        d.utf8_ = true;
        base = kByteOrderMark.size();
    }
    // Offsets and lengths are kept as qint32, so anything beyond INT_MAX bytes is cut off before
    // the casts below.
    if (file.size() > qsizetype(INT_MAX))
        file.truncate(INT_MAX);
    d.raw_ = std::move(file);
    const char* p = d.raw_.constData();
    const qsizetype n = d.raw_.size();
    const CodePage932& cp = CodePage932::get();
    int current = 0;
    auto handle = [&](qsizetype start, qsizetype length) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(p + start);
        const Shape shape = shapeOf(p + start, length, [&](qsizetype i) {
            return !d.utf8_ && cp.isPair(bytes, i, length);
        });
        Line line;
        line.start = qint32(start);
        line.length = qint32(length);
        line.keyStart = shape.nameStart;
        line.keyLength = shape.nameLength;
        line.equals = shape.equals;
        if (shape.header) {
            Section s;
            s.header = line;
            d.sections_.push_back(std::move(s));
            current = int(d.sections_.size()) - 1;
            const QString name = d.foldedName(line);
            // The first section of a name is the one lookups find. A later one of the same name is
            // still kept with its lines and written back in its place; repeated keys within a
            // section are treated the same way.
            if (!d.sectionIndex_.contains(name))
                d.sectionIndex_.insert(name, current);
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
        const QString name = d.foldedName(line);
        if (!s.keys.contains(name))
            s.keys.insert(name, index);
    };
    qsizetype start = base;
    for (qsizetype i = base; i < n; ++i) {
        if (p[i] != '\r' && p[i] != '\n')
            continue;
        handle(start, i - start);
        // CR LF is one line end, a lone CR or LF is one too. In "a=1\r\n\r\nb=2" this gives lines
        // at 0, 5 and 7, the middle one empty; without the step over LF there would be further
        // empty lines.
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Only a last line without a line end is left here. A file that ends with one gets no extra
    // empty line.
    if (start < n)
        handle(start, n - start);
    return d;
}

// Goes over the lines twice: first to choose one encoding for the whole file, then to write. False
// means the sink refused a piece; earlier pieces may already have been handed to it by then.
bool Document::write(const std::function<bool(const char* data, qsizetype size)>& sink) const {
    const CodePage932& cp = CodePage932::get();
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
    // Code page 932 unless some line cannot be written in it.
    QString text;
    // eachLine stops at the first false, which here means a line that needs UTF-8. An added line
    // is UTF-8 only because the code page failed, so it decides at once; a line from a UTF-8 file
    // is tested. A UTF-8 file whose text all fits is thus written in code page 932, without the
    // mark.
    const bool utf8 = !eachLine([&](const Line& line) {
        if (!isUtf8(line))
            return true;
        if (line.chunk >= 0)
            return false;
        decodeInto(text, data(line), line.length, true);
        return cp.fits(text);
    });

    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qsizetype used = 0;
    auto flush = [&] {
        const bool ok = used == 0 || sink(buffer.constData(), used);
        used = 0;
        return ok;
    };
    auto put = [&](const char* bytes, qsizetype size) {
        if (used + size > buffer.size() && !flush())
            return false;
        // Too large for the buffer even when empty. The flush above has already sent what was
        // waiting, so the order of the output is kept.
        if (size > buffer.size())
            return sink(bytes, size);
        std::memcpy(buffer.data() + used, bytes, size_t(size));
        used += size;
        return true;
    };
    if (utf8 && !put(kByteOrderMark.constData(), kByteOrderMark.size()))
        return false;
    QByteArray converted;
    const bool ok = eachLine([&](const Line& line) {
        bool done;
        // Lines already in the chosen encoding are copied byte for byte, including spacing and
        // damaged bytes. The others go through text; encode cannot return nullptr here, because
        // the first pass has tested those lines.
        if (isUtf8(line) == utf8) {
            done = put(data(line), line.length);
        } else {
            decodeInto(text, data(line), line.length, isUtf8(line));
            converted.resize(text.size() * 3);
            char* end =
                utf8 ? encodeUtf8(text, converted.data()) : cp.encode(text, converted.data());
            done = put(converted.constData(), end - converted.constData());
        }
        // Line ends are not stored, so each line gets CR LF, whatever the file had, and so does
        // the last one.
        return done && put("\r\n", 2);
    });
    return ok && flush();
}

int Document::sectionIndex(QStringView name) const {
    return sectionIndex_.value(fold(name.toString()), -1);
}

int Document::keyIndex(int section, QStringView key) const {
    return sections_[size_t(section)].keys.value(fold(key.toString()), -1);
}

// Decodes only the value, and only when asked. The table holds nothing but entry lines, so equals
// is a real position here. On false, *value is left untouched.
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

// Changes or adds one entry. The stored text is written as given; quotes, if wanted, must already
// be in it. An unchanged value leaves both the line and changed_ alone, so its spacing survives.
void Document::setStored(QStringView section, QStringView key, QStringView stored) {
    int s = sectionIndex(section);
    if (s < 0) {
        Section added;
        added.header = addText({u"[", section, u"]"});
        sections_.push_back(std::move(added));
        s = int(sections_.size()) - 1;
        sectionIndex_.insert(fold(section.toString()), s);
        addLine(s, addText({key, u"=", stored}));
        changed_ = true;
        return;
    }
    Section& sec = sections_[size_t(s)];
    const int index = keyIndex(s, key);
    if (index >= 0) {
        Line& line = sec.lines[size_t(index)];
        const char* p = data(line) + line.equals + 1;
        qsizetype n = line.length - line.equals - 1;
        // Quotes stay on for the comparison: replacing "a" in quotes by a bare a is a change of
        // the stored text, though find would give the same value for both.
        trimAndUnquote(p, n, false);
        QString old;
        decodeInto(old, p, n, isUtf8(line));
        if (old == stored)
            return;
        // The key keeps the spelling it has in the file, not the one of the caller. The new line
        // takes the same index, so the key table and lastKey remain right; the old bytes simply
        // stay in their buffer.
        QString spelling;
        decodeInto(spelling, data(line) + line.keyStart, line.keyLength, isUtf8(line));
        line = addText({spelling, u"=", stored});
        changed_ = true;
        return;
    }
    // Right behind the last entry, ahead of any blank lines or comments that close the section.
    // Since no entry lies beyond lastKey, the insertion shifts no index held in the key table.
    const int at = sec.lastKey + 1;
    sec.lines.insert(sec.lines.begin() + at, addText({key, u"=", stored}));
    sec.lastKey = at;
    if (sec.lines[size_t(at)].keyLength > 0)
        sec.keys.insert(fold(key.toString()), at);
    changed_ = true;
}

// Finds the highest n among keys of the form listKey.n, or -1 if there is none. The hash has no
// order, so the whole section is searched. With "Tags.0", "Tags.12" and "Tags.Count" the result is
// 12.
int Document::lastListIndex(QStringView section, QStringView listKey) const {
    const int s = sectionIndex(section);
    if (s < 0)
        return -1;
    int last = -1;
    const QString prefix = fold(listKey.toString()) + u'.';
    for (auto it = sections_[size_t(s)].keys.cbegin(); it != sections_[size_t(s)].keys.cend();
         ++it) {
        const QString& name = it.key();
        if (name.size() <= prefix.size() || !name.startsWith(prefix))
            continue;
        const QStringView digits = QStringView(name).mid(prefix.size());
        // A number with a leading zero is passed over, so "Tags.07" does not count as 7, while
        // "Tags.0" does. Ten digits are enough for INT_MAX and keep the sum well within qint64;
        // the range is tested after the loop, before the cast to int.
        if (digits.size() > 10 || (digits.size() > 1 && digits[0] == u'0'))
            continue;
        qint64 value = 0;
        bool ok = true;
        for (QChar c : digits) {
            ok = ok && c >= u'0' && c <= u'9';
            value = value * 10 + (c.unicode() - u'0');
        }
        if (ok && value <= INT_MAX && value > last)
            last = int(value);
    }
    return last;
}

} // namespace initext_plain
