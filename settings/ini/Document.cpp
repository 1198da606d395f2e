// SPDX-License-Identifier: MIT
#include "Document.h"

#include "Reader.h"
#include "Syntax.h"

#include <settings/text/Text.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ini {

namespace {

// Added lines go into blocks that double in size up to this one.
constexpr qsizetype kChunkSize = 1 << 20;

} // namespace

// A line holds offsets, not pointers: start counts from the beginning of raw_ for a line from the
// file, or of its chunk for an added one, and keyStart and equals count from start. So raw_ may
// grow and move without touching the lines, but a pointer into it must not be kept across such
// growth.
const char* Document::data(const Line& line) const {
    const QByteArray& base = line.chunk >= 0 ? added_[size_t(line.chunk)].bytes : raw_;
    return base.constData() + line.start;
}

// Lines from the file share one encoding, while each added line carries its own, so a single
// document can hold both.
bool Document::isUtf8(const Line& line) const {
    return line.chunk >= 0 ? line.utf8 : utf8_;
}

// Whether the bytes read as exactly text; code page 932 is compared as it is read, with no copy.
Document::Name Document::nameOf(const Line& line, QString& scratch) const {
    Name name;
    // An ASCII key is pointed at where it lies; any other is decoded into scratch, and the Name is
    // then good only until scratch changes.
    if (line.asciiKey) {
        name.bytes = data(line) + line.keyStart;
        name.size = line.keyLength;
    } else {
        initext::decodeInto(scratch, data(line) + line.keyStart, line.keyLength, isUtf8(line));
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
    // The worst case: a UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes
    // four for two units) and at most two in code page 932. For "a=1" that is 9 bytes, though only
    // the 3 used are counted below.
    const qsizetype room = text.size() * 3;
    if (added_.empty() || added_.back().bytes.size() - added_.back().used < room) {
        Chunk chunk;
        // The first chunk gets 4096 bytes, the next 8192, and so on up to kChunkSize; a line that
        // needs more room gets a chunk of just that size.
        const qsizetype last = added_.empty() ? 2048 : added_.back().bytes.size();
        chunk.bytes.resize(std::max(std::min(kChunkSize, last * 2), room));
        added_.push_back(std::move(chunk));
    }
    Chunk& chunk = added_.back();
    char* const begin = chunk.bytes.data() + chunk.used;
    Line line;
    line.chunk = qint32(added_.size() - 1);
    line.start = qint32(chunk.used);
    char* o = initext::encodeExact(text, begin, false, scratch_);
    if (!o) {
        line.utf8 = true;
        o = initext::encodeExact(text, begin, true, scratch_);
    }
    line.length = qint32(o - begin);
    chunk.used += line.length;
    const Shape shape = shapeOf(begin, line.length, line.utf8);
    line.keyStart = shape.nameStart;
    line.keyLength = shape.nameLength;
    line.equals = shape.equals;
    line.asciiKey = shape.ascii;
    return line;
}

// A line without an equals sign keeps its place but is not indexed. One with an empty name, such
// as "=5", still moves lastKey, so later keys go below it, but it cannot be looked up.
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

// start is the present end of raw_, so the offsets hold only if these bytes are the next ones
// appended there.
Document::Line Document::shapeLine(const char* bytes, qsizetype length) const {
    Line line;
    line.start = qint32(raw_.size());
    line.length = qint32(length);
    const Shape shape = shapeOf(bytes, length, utf8_);
    line.keyStart = shape.nameStart;
    line.keyLength = shape.nameLength;
    line.equals = shape.equals;
    line.asciiKey = shape.ascii;
    if (shape.header)
        line.equals = -2; // marks a section line until it is placed
    return line;
}

// The shape is taken before the append because it reads raw_.size() as the start. With 10 bytes in
// raw_, "a=1" gets start 10 and length 3, and raw_ grows to 15: the line end is stored but not
// counted in length.
Document::Line Document::keepLine(const char* bytes, qsizetype length) {
    const Line line = shapeLine(bytes, length);
    raw_.append(bytes, length);
    raw_.append("\r\n", 2);
    return line;
}

// Feeds the bytes in memory through the same read() as any other source; each call copies what
// fits, and returns 0 once all are handed over.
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

// Scope -1 looks up section names, a section's index its keys. Keys with a line of their own come
// first, then entries of lists held whole; *value is left alone when neither has the key.
bool Document::find(QStringView section, QStringView key, QString* value) const {
    const int s = lookup(-1, section);
    if (s < 0)
        return false;
    const int index = lookup(s, key);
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
    initext::decodeInto(*value, p, n, isUtf8(line));
    return true;
}

// stored is the value as it stands in the file, quotes included. The cases are tried in order: new
// section, entry of a list held whole, next entry of such a list, existing line, new line.
// changed_ is set only when something differs.
void Document::setStored(QStringView section, QStringView key, QStringView stored) {
    int s = lookup(-1, section);
    if (s < 0) {
        s = addSection(section);
        addLine(s, addText({key, u"=", stored}));
        changed_ = true;
        return;
    }
    Section& sec = sections_[size_t(s)];
    const int index = lookup(s, key);
    int whole;
    qsizetype entry;
    if (index < 0 && runEntry(s, key, &whole, &entry)) {
        // A run holds only values that need no quoting, which is why find returns them as they
        // are. For any other value the list is expanded and the call starts anew, since the
        // positions found above may no longer hold.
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
        // With three values held, .0 to .2, only index 3 extends the run; index 5 would leave a
        // gap and gets a line of its own. The list key must also match in exact spelling.
        if (listIndexOf(key, &listKey) == run.values.size() &&
            listKey == QLatin1StringView(run.key)) {
            if (run.fits == 1 && !initext::fitsCodePage(stored, scratch_))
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
        // The quotes stay on here, unlike in find, because stored has them too.
        trimAndUnquote(p, n, false);
        if (initext::readsAs(p, n, isUtf8(line), stored, scratch_))
            return;
        // The key keeps its spelling in the file.
        QString spelling;
        const Name name = nameOf(line, spelling);
        // A name that is not ASCII was already decoded into spelling by nameOf.
        if (name.bytes)
            spelling = QString::fromLatin1(name.bytes, name.size);
        line = addText({spelling, u"=", stored});
        // addText returns a fresh line with this mark unset. The lookup found this line, so it
        // must stay the one keys() lists; its position is unchanged, so the index needs no update.
        line.first = true;
        changed_ = true;
        return;
    }
    // Only blank or comment lines follow the last key, so no key's index moves.
    const int at = sec.lastKey + 1;
    // With no key yet, lastKey is -1 and the line goes to the top of the section; blank lines and
    // comments after the last key stay below the new one.
    sec.lines.insert(at, addText({key, u"=", stored}));
    sec.lastKey = at;
    if (sec.lines[size_t(at)].keyLength > 0)
        insertName(s, sec.lines[size_t(at)], at);
    changed_ = true;
}

std::vector<std::pair<QString, QString>> Document::keys() const {
    std::vector<std::pair<QString, QString>> all;
    QString scratch;
    for (size_t i = 1; i < sections_.size(); ++i) {
        const Line& header = sections_[i].header;
        QString section;
        initext::decodeInto(section, data(header) + header.keyStart, header.keyLength,
                            isUtf8(header));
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
            // A line without the mark is skipped.
            if (!line.first)
                continue;
            QString key;
            initext::decodeInto(key, data(line) + line.keyStart, line.keyLength, isUtf8(line));
            all.emplace_back(section, std::move(key));
        }
    }
    return all;
}

// The greatest n among keys of the form listKey.n, or -1 when there is none. Gaps do not matter:
// list.0 and list.7 give 7.
int Document::lastListIndex(QStringView section, QStringView listKey) const {
    const int s = lookup(-1, section);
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
        // A cheap test before any decoding: a key has at least as many bytes as UTF-16 units, so
        // no match is lost. The exact length is tested again below.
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
        // INT_MAX has ten digits, so longer numbers are out and value cannot overflow. A leading
        // zero is refused too: list.0 counts, list.07 does not.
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

// Everything is built in a local document, so *out never holds half a file; a failed read leaves
// it empty, not with its former content.
bool Document::read(Document* out, const Source& source, qint64 sizeHint) {
    Document d;
    if (!Reader(d, source, sizeHint).run()) {
        *out = Document();
        return false;
    }
    // The index is made once every line is in.
    d.rebuildIndex();
    d.expandClashingRuns();
    *out = std::move(d);
    return true;
}

// The caller has to look the name up first: a second section of the same name would not be reached
// by reads. The push may move sections_, so references to a Section taken before this call must
// not be used after it.
int Document::addSection(QStringView name) {
    Section added;
    added.header = addText({u"[", name, u"]"});
    sections_.push_back(std::move(added));
    const int s = int(sections_.size()) - 1;
    insertName(-1, sections_.back().header, s);
    return s;
}

} // namespace ini
