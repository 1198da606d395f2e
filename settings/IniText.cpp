#include "IniText.h"

#include <QtGlobal>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iconv.h>

namespace initext {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
const char* const kUtf16 = "UTF-16LE";
#else
const char* const kUtf16 = "UTF-16BE";
#endif

const char* const kCodePage = "CP932";
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

constexpr char16_t kEscapeBase = 0xDC00; // + the byte, for bytes 0x80..0xFF

bool isEscape(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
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
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

} // namespace

QString decode(const QByteArray& bytes, const char* charset) {
    QString out;
    if (bytes.isEmpty())
        return out;
    // Every input byte gives at most one UTF-16 unit (four-byte UTF-8 gives two), so the
    // buffer never runs short.
    out.resize(bytes.size() + 8);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* const begin = reinterpret_cast<char*>(out.data());
    char* o = begin;
    auto put = [&](char16_t u) {
        std::memcpy(o, &u, 2);
        o += 2;
        ++in;
        --inLeft;
    };
    Converter cv(kUtf16, charset);
    if (!cv.ok()) {
        // Without the converter only ASCII is certain; the rest is kept byte for byte.
        while (inLeft > 0) {
            const auto b = static_cast<unsigned char>(*in);
            put(b < 0x80 ? char16_t(b) : char16_t(kEscapeBase + b));
        }
    }
    while (inLeft > 0) {
        size_t outLeft = size_t(out.size()) * 2 - size_t(o - begin);
        if (iconv(cv.get(), &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        put(char16_t(kEscapeBase + static_cast<unsigned char>(*in)));
        cv.reset();
    }
    out.resize((o - begin) / 2);
    return out;
}

bool encode(const QString& text, const char* charset, QByteArray* out) {
    out->clear();
    if (text.isEmpty())
        return true;
    Converter cv(charset, kUtf16);
    if (!cv.ok())
        return false;
    // Code page 932 needs at most two bytes and UTF-8 at most three for each UTF-16 unit.
    out->resize(text.size() * 3 + 8);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = size_t(text.size()) * 2;
    char* const begin = out->data();
    char* o = begin;
    size_t outLeft = size_t(out->size());
    while (inLeft > 0) {
        if (iconv(cv.get(), &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            return false;
        char16_t u;
        std::memcpy(&u, in, 2);
        if (!isEscape(u))
            return false;
        *o++ = char(u - kEscapeBase);
        --outLeft;
        in += 2;
        inLeft -= 2;
        cv.reset();
    }
    out->resize(o - begin);
    return true;
}

QString decodeFile(const QByteArray& bytes) {
    if (bytes.startsWith(kByteOrderMark))
        return decode(bytes.mid(kByteOrderMark.size()), "UTF-8");
    return decode(bytes, kCodePage);
}

QByteArray encodeFile(const QString& text) {
    QByteArray bytes;
    // Some characters map onto a code-page character that reads back as another one; those
    // must not be changed silently either.
    if (encode(text, kCodePage, &bytes) && decode(bytes, kCodePage) == text)
        return bytes;
    if (!encode(text, "UTF-8", &bytes)) {
        // Only a lone surrogate that is no kept byte gets here.
        QString clean = text;
        for (QChar& c : clean)
            if (c.isSurrogate() && !isEscape(c.unicode()))
                c = QChar::ReplacementCharacter;
        encode(clean, "UTF-8", &bytes);
    }
    return kByteOrderMark + bytes;
}

QString foldCase(const QString& name) {
    qsizetype i = 0;
    const qsizetype n = name.size();
    const QChar* p = name.constData();
    while (i < n && !(p[i] >= u'A' && p[i] <= u'Z'))
        ++i;
    if (i == n)
        return name;
    QString folded = name;
    QChar* q = folded.data();
    for (; i < n; ++i)
        if (q[i] >= u'A' && q[i] <= u'Z')
            q[i] = QChar(q[i].unicode() + (u'a' - u'A'));
    return folded;
}

QString valueOf(const QString& stored) {
    QStringView v = trimBlanks(stored);
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
        v = v.mid(1, v.size() - 2);
    return v.toString();
}

// ---- Document

int Document::keyEnd(const QString& line) {
    qsizetype p = 0;
    while (p < line.size() && isBlank(line[p]))
        ++p;
    // Comments and section lines (a broken one too) are never entries.
    if (p == line.size() || line[p] == u';' || line[p] == u'[')
        return -1;
    return int(line.indexOf(u'=', p));
}

void Document::addLine(Section& s, const QString& line) {
    const int index = int(s.lines.size());
    s.lines.push_back(line);
    const int e = keyEnd(line);
    if (e < 0)
        return;
    s.lastKey = index;
    const QStringView key = trimBlanks(QStringView(line).left(e));
    if (key.isEmpty())
        return;
    const QString folded = foldCase(key.toString());
    if (!s.keys.contains(folded))
        s.keys.insert(folded, index);
}

Document Document::parse(const QString& text) {
    Document d;
    int current = 0;
    auto handle = [&](QString line) {
        qsizetype p = 0;
        while (p < line.size() && isBlank(line[p]))
            ++p;
        if (p < line.size() && line[p] == u'[') {
            const qsizetype close = line.indexOf(u']', p + 1);
            if (close >= 0) {
                const QString name =
                    foldCase(trimBlanks(QStringView(line).mid(p + 1, close - p - 1)).toString());
                Section s;
                s.header = std::move(line);
                d.sections_.push_back(std::move(s));
                current = int(d.sections_.size()) - 1;
                if (!d.index_.contains(name))
                    d.index_.insert(name, current);
                return;
            }
        }
        d.addLine(d.sections_[size_t(current)], line);
    };
    const qsizetype n = text.size();
    const QChar* p = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != u'\r' && p[i] != u'\n')
            continue;
        handle(text.mid(start, i - start));
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        handle(text.mid(start));
    return d;
}

QString Document::text() const {
    qsizetype size = 0;
    for (const Section& s : sections_) {
        size += s.header.size() + 2;
        for (const QString& line : s.lines)
            size += line.size() + 2;
    }
    QString out;
    out.reserve(size);
    for (const Section& s : sections_) {
        if (!s.header.isEmpty()) {
            out += s.header;
            out += u"\r\n";
        }
        for (const QString& line : s.lines) {
            out += line;
            out += u"\r\n";
        }
    }
    return out;
}

Document::Section* Document::sectionFor(const QString& section) {
    const auto it = index_.constFind(foldCase(section));
    return it == index_.cend() ? nullptr : &sections_[size_t(*it)];
}

const Document::Section* Document::sectionFor(const QString& section) const {
    const auto it = index_.constFind(foldCase(section));
    return it == index_.cend() ? nullptr : &sections_[size_t(*it)];
}

bool Document::find(const QString& section, const QString& key, QString* value) const {
    const Section* s = sectionFor(section);
    if (!s)
        return false;
    const auto it = s->keys.constFind(foldCase(key));
    if (it == s->keys.cend())
        return false;
    const QString& line = s->lines[size_t(*it)];
    *value = valueOf(line.mid(keyEnd(line) + 1));
    return true;
}

void Document::setStored(const QString& section, const QString& key, const QString& stored) {
    Section* s = sectionFor(section);
    if (!s) {
        Section added;
        added.header = u'[' + section + u']';
        addLine(added, key + u'=' + stored);
        index_.insert(foldCase(section), int(sections_.size()));
        sections_.push_back(std::move(added));
        changed_ = true;
        return;
    }
    const QString folded = foldCase(key);
    const auto it = s->keys.constFind(folded);
    if (it != s->keys.cend()) {
        QString& line = s->lines[size_t(*it)];
        const int e = keyEnd(line);
        // Stored text never has outer blanks (they would be quoted), so this is an exact test.
        if (trimBlanks(QStringView(line).mid(e + 1)) == stored)
            return;
        // The key keeps its spelling in the file.
        line = trimBlanks(QStringView(line).left(e)).toString() + u'=' + stored;
        changed_ = true;
        return;
    }
    // Only blank or comment lines follow the last key, so no key's index moves.
    const int at = s->lastKey + 1;
    s->lines.insert(s->lines.begin() + at, key + u'=' + stored);
    s->keys.insert(folded, at);
    s->lastKey = at;
    changed_ = true;
}

int Document::lastListIndex(const QString& section, const QString& listKey) const {
    const Section* s = sectionFor(section);
    if (!s)
        return -1;
    const QString prefix = foldCase(listKey) + u'.';
    int last = -1;
    for (auto it = s->keys.cbegin(); it != s->keys.cend(); ++it) {
        const QString& k = it.key();
        if (!k.startsWith(prefix))
            continue;
        const QStringView digits = QStringView(k).mid(prefix.size());
        if (digits.isEmpty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == u'0'))
            continue;
        qint64 value = 0;
        bool ok = true;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9') {
                ok = false;
                break;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        if (ok && value <= INT_MAX && value > last)
            last = int(value);
    }
    return last;
}

} // namespace initext
