// SPDX-License-Identifier: MIT
#include "Document.h"

#include "Syntax.h"

#include <settings/text/Text.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace settings::ini {

Document::Name Document::farNameOf(const Line& line) const {
    const char* p = data(line);
    const bool utf8 = isUtf8(line);
    const Shape shape = shapeOf(p, line.length, utf8);
    return Name{p + shape.nameStart, std::max<qsizetype>(shape.nameLength, 0), utf8, shape.ascii};
}

// Encodes the parts as one new line, in code page 932 when its bytes read back as the same text,
// else in UTF-8, whose bytes always do.
Document::Line Document::addText(std::initializer_list<QStringView> parts) {
    qsizetype units = 0;
    for (QStringView part : parts)
        units += part.size();
    const qsizetype from = added_.size();
    added_.resize(from + units * 3);
    char* const begin = added_.data() + from;
    Line line;
    line.added = 1;
    line.start = quint32(from);
    // Part by part while no byte that does not decode is among them: such a byte may read back
    // otherwise next to its neighbours, and the whole line is looked at then.
    bool escapes = false;
    char* o = begin;
    for (QStringView part : parts)
        if (o)
            o = settings::text::encodeCp932(part, o, &escapes);
    if (!o || escapes) {
        QString& text = lineScratch_;
        text.resize(0); // keeps its room: clear() would free it
        for (QStringView part : parts)
            text += part;
        o = settings::text::encodeExact(text, begin, false, scratch_);
        if (!o) {
            line.utf8 = 1;
            o = settings::text::encodeExact(text, begin, true, scratch_);
        }
    }
    line.length = quint32(o - begin);
    added_.resize(from + line.length);
    setShape(line, shapeOf(begin, line.length, line.utf8));
    return line;
}

// The first "=" follows the key and the blanks after it.
const char* Document::valueStart(const Line& line) const {
    const Name name = nameOf(line);
    const char* p = name.bytes + name.size;
    if (name.size == 0 || *p != '=')
        p = static_cast<const char*>(std::memchr(data(line), '=', line.length));
    return p + 1;
}

quint32 Document::fileEnd(int section) const {
    if (section >= fileSections_)
        return 0;
    return section + 1 < fileSections_ ? sections_[section + 1].begin : fileLines_;
}

quint32 Document::insertionPoint(int section) const {
    const quint32 begin = sections_[section].begin;
    quint32 at = fileEnd(section);
    while (at > begin && lines_[at - 1].kind != Kind::Entry)
        --at;
    return at;
}

bool Document::find(QStringView section, QStringView key, QString* value) const {
    const int s = findSection(section);
    if (s < 0)
        return false;
    const qint64 index = findKey(s, key);
    if (index < 0)
        return false;
    valueAt(lines_[index], value);
    return true;
}

bool Document::valueAt(const Line& line, QString* value) const {
    const char* p = valueStart(line);
    qsizetype n = data(line) + line.length - p;
    trimAndUnquote(p, n, false);
    const qsizetype trimmed = n;
    trimAndUnquote(p, n, true);
    // Code page 932 reads ASCII as fast as Latin-1 does: one pass over the bytes, not two.
    if (isUtf8(line) && isAscii(p, n))
        *value = QLatin1StringView(p, n);
    else
        settings::text::decodeInto(*value, p, n, isUtf8(line));
    return n == trimmed;
}

Document::ListKey::ListKey(QStringView key) : text(key) {
    bool ascii = true;
    for (QChar c : key)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        own = key.toLatin1();
        bytes = own;
    }
}

namespace {

// Short names compare faster in a loop than through a call.
bool sameBytes(const char* a, const char* b, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

bool Document::startsWithKey(const Name& name, const ListKey& key) const {
    const qsizetype k = key.text.size();
    if (!key.bytes.isEmpty() && sameBytes(name.bytes, key.bytes.data(), k))
        return true;
    return sameName(Name{name.bytes, k, name.utf8, true}, key.text);
}

bool Document::isEntry(const Line& line, const ListKey& key, const char* digits,
                       qsizetype n) const {
    const qsizetype k = key.text.size();
    if (line.kind != Kind::Entry || !line.asciiName || line.nameLength != quint32(k + 1 + n))
        return false;
    const Name name = nameOf(line);
    return name.bytes[k] == '.' && sameBytes(name.bytes + k + 1, digits, n) &&
           startsWithKey(name, key);
}

namespace {

// The decimal digits of i, ending at end; returns where they start.
char* digitsOf(int i, char* end) {
    char* digits = end;
    for (unsigned v = unsigned(i);; v /= 10) {
        *--digits = char('0' + v % 10);
        if (v < 10)
            break;
    }
    return digits;
}

} // namespace

bool Document::mayBeListEntry(const Line& line, const ListKey& key) const {
    if (!line.asciiName)
        return true;
    const qsizetype k = key.text.size();
    if (line.nameLength <= quint32(k + 1))
        return false;
    const Name name = nameOf(line);
    if (name.bytes[k] != '.')
        return false;
    for (qsizetype i = k + 1; i < name.size; ++i)
        if (name.bytes[i] < '0' || name.bytes[i] > '9')
            return false;
    return startsWithKey(name, key);
}

// Each entry found is the first of its key: the lines before it are either the list's entries
// found before it, or lines no key of the list can be on.
int Document::findInOrder(int section, const ListKey& key, int n, const Found& found,
                          bool& asStored) const {
    quint32 at = sections_[section].begin;
    const quint32 end = fileEnd(section);
    QString value;
    // The digits of i, counted up in place (5 of the 38 ms five lists of 100,000 entries took
    // to be found and decoded, against dividing each i anew).
    char buffer[12] = "0";
    char* const digitsEnd = buffer + sizeof buffer;
    char* digits = digitsEnd - 1;
    *digits = '0';
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            char* d = digitsEnd - 1;
            while (d >= digits && *d == '9')
                *d-- = '0';
            if (d < digits)
                *(digits = d) = '1';
            else
                ++*d;
        }
        for (;; ++at) {
            if (at == end)
                return n; // no later line holds a key of the list
            const Line& line = lines_[at];
            if (line.kind != Kind::Entry || line.nameLength == 0)
                continue;
            if (isEntry(line, key, digits, digitsEnd - digits))
                break;
            if (mayBeListEntry(line, key))
                return i; // out of order, or a name that must be decoded to be told
        }
        lastFound_ = at;
        asStored &= valueAt(lines_[at], &value);
        found(i, value);
        ++at;
    }
    return n;
}

void Document::findEach(QStringView section, QStringView listKey, int n, const Found& found,
                        bool* asStored) const {
    const int s = findSection(section);
    if (s < 0)
        return;
    const ListKey list(listKey);
    int i = 0;
    bool ignored = true;
    bool& stored = asStored ? *asStored : ignored;
    if (!small(s) && !keysIndexed(s) && !extrasOf(s))
        i = findInOrder(s, list, n, found, stored);
    if (i == n)
        return;
    QString key = listKey.toString() + u'.';
    const qsizetype prefix = key.size();
    QString value;
    for (; i < n; ++i) {
        char buffer[12];
        char* const end = buffer + sizeof buffer;
        const char* digits = digitsOf(i, end);
        const quint32 next = lastFound_ + 1;
        qint64 line;
        if (next != 0 && next < quint32(lines_.size()) && lines_[next].first &&
            inSection(next, s) && isEntry(lines_[next], list, digits, end - digits)) {
            line = next;
            lastFound_ = next;
        } else {
            key.truncate(prefix);
            key += QLatin1StringView(digits, end - digits);
            line = findKey(s, key);
        }
        if (line < 0)
            continue;
        stored &= valueAt(lines_[line], &value);
        found(i, value);
    }
}

bool Document::has(QStringView section, QStringView key) const {
    const int s = findSection(section);
    if (s < 0)
        return false;
    // Whether a key is there needs no first line of it: a list's last entry, asked for before the
    // list is read, most often ends its section, and is found so without the index.
    if (!small(s) && !keysIndexed(s)) {
        quint32 last = fileEnd(s);
        while (last > sections_[s].begin && lines_[last - 1].kind != Kind::Entry)
            --last;
        if (last > sections_[s].begin && sameName(nameOf(lines_[last - 1]), key))
            return true;
    }
    return findKey(s, key) >= 0;
}

void Document::addLineTo(int section, const Line& line) {
    const quint32 index = quint32(lines_.size());
    lines_.push_back(line);
    addedOwner_.push_back(section);
    extras_[section].push_back(index);
    if (line.kind == Kind::Entry && (small(section) || keysIndexed(section)))
        indexKey(section, index);
}

void Document::setStored(QStringView section, QStringView key, QStringView stored) {
    int s = findSection(section);
    if (s < 0) {
        s = addSection(section);
        addLineTo(s, addText({key, u"=", stored}));
        changed_ = true;
        generation_ = nextGeneration();
        touch(s);
        return;
    }
    const qint64 index = findKey(s, key);
    if (index < 0) {
        // Added lines go one after another after the section's last key.
        addLineTo(s, addText({key, u"=", stored}));
        changed_ = true;
        touch(s);
        return;
    }
    Line& line = lines_[index];
    // Stored text never has outer blanks (they would be quoted), so this is an exact test.
    const char* v = valueStart(line);
    qsizetype n = data(line) + line.length - v;
    trimAndUnquote(v, n, false);
    if (settings::text::readsAs(v, n, isUtf8(line), stored, scratch_))
        return;
    // The key keeps its spelling in the file.
    const Name name = nameOf(line);
    QString& spelling = scratch2_; // its room, used again for each entry of a list
    settings::text::decodeInto(spelling, name.bytes, name.size, name.utf8);
    if (line.added)
        unused_ += line.length;
    line = addText({spelling, u"=", stored});
    line.first = 1;
    changed_ = true;
    touch(s);
    // Each save of a changed list leaves its old lines' bytes behind: they go once they are most.
    if (unused_ > (qsizetype(1) << 20) && unused_ > added_.size() / 2)
        compactAdded();
}

int Document::lastListIndex(QStringView section, QStringView listKey) const {
    const int s = findSection(section);
    if (s < 0)
        return -1;
    int last = -1;
    const qsizetype prefix = listKey.size();
    const ListKey list(listKey);
    auto consider = [&](const Line& line) {
        if (line.kind != Kind::Entry || line.length <= quint32(prefix + 1))
            return;
        const Name name = nameOf(line);
        if (name.size <= prefix + 1)
            return;
        QStringView text;
        if (name.ascii) {
            // The digits and the dot are ASCII: a name of other bytes is never one of these.
            const char* b = name.bytes;
            if (b[prefix] != '.' || !startsWithKey(name, list))
                return;
            const qsizetype digits = name.size - prefix - 1;
            if (digits > 10 || (digits > 1 && b[prefix + 1] == '0'))
                return;
            qint64 value = 0;
            for (qsizetype i = prefix + 1; i < name.size; ++i) {
                if (b[i] < '0' || b[i] > '9')
                    return;
                value = value * 10 + (b[i] - '0');
            }
            if (value <= INT_MAX && value > last)
                last = int(value);
            return;
        }
        settings::text::decodeInto(scratch2_, name.bytes, name.size, name.utf8);
        text = scratch2_;
        QStringView head;
        const qsizetype i = listIndexOf(text, &head);
        if (i >= 0 && sameFolded(head, listKey) && i > last)
            last = int(i);
    };
    const Section& sec = sections_[s];
    for (quint32 i = sec.begin, end = fileEnd(s); i < end; ++i)
        consider(lines_[i]);
    if (const std::vector<quint32>* extra = extrasOf(s))
        for (quint32 i : *extra)
            consider(lines_[i]);
    return last;
}

quint64 Document::nextGeneration() {
    static std::atomic<quint64> last{0};
    return ++last;
}

quint64 Document::generation(QStringView section) const {
    generationSeen_ = true;
    const int s = findSection(section);
    if (s < 0)
        return generation_;
    return changedSections_.value(s, generation_);
}

void Document::takeFile(PodArray<char>&& bytes, bool utf8) {
    generation_ = nextGeneration();
    changedSections_.clear();
    lastTouched_ = -1;
    bytes_ = std::move(bytes);
    utf8_ = utf8;
    sections_.push_back(Section{});
    fileSections_ = 1;
}

void Document::addOtherFileLine(qsizetype start, qsizetype length, const Shape& shape) {
    const Kind kind = shape.header ? Kind::Header : shape.equals >= 0 ? Kind::Entry : Kind::Other;
    if (kind == Kind::Header) {
        Section s;
        s.header.start = quint32(start);
        s.header.length = quint32(length);
        setShape(s.header, shape);
        s.begin = quint32(lines_.size());
        sections_.push_back(s);
        fileSections_ = qint32(sections_.size());
        return;
    }
    // A run of lines that are neither entries nor sections is one record, however many lines it
    // holds, so that a file of empty lines costs no more than its bytes.
    if (kind == Kind::Other && quint32(lines_.size()) > sections_[fileSections_ - 1].begin) {
        Line& last = lines_[lines_.size() - 1];
        if (last.kind == Kind::Other && qsizetype(last.start) + last.length == start) {
            last.length += quint32(length);
            return;
        }
    }
    Line line;
    line.start = quint32(start);
    line.length = quint32(length);
    setShape(line, shape);
    lines_.push_back(line);
}

void Document::endFile() {
    fileLines_ = quint32(lines_.size());
    lines_.squeeze();
    sections_.squeeze();
    rebuildIndex();
}

// In place, so that the pages the buffer has are used again rather than new ones made.
void Document::compactAdded() {
    std::vector<Line*> live;
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (lines_[i].added)
            live.push_back(&lines_[i]);
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (sections_[i].header.added)
            live.push_back(&sections_[i].header);
    // By where their bytes are, merging the runs in which they are so already: lines changed in
    // order, as a list is, make a few long runs.
    auto earlier = [](const Line* a, const Line* b) { return a->start < b->start; };
    std::vector<size_t> runs{0};
    for (size_t i = 1; i < live.size(); ++i)
        if (live[i]->start < live[i - 1]->start)
            runs.push_back(i);
    runs.push_back(live.size());
    while (runs.size() > 2) {
        std::vector<size_t> merged{0};
        for (size_t j = 0; j + 1 < runs.size(); j += 2) {
            const size_t end = j + 2 < runs.size() ? runs[j + 2] : runs[j + 1];
            std::inplace_merge(live.begin() + qsizetype(runs[j]),
                               live.begin() + qsizetype(runs[j + 1]), live.begin() + qsizetype(end),
                               earlier);
            merged.push_back(end);
        }
        runs = std::move(merged);
    }
    quint32 at = 0;
    for (Line* line : live) {
        if (line->start != at)
            std::memmove(added_.data() + at, added_.data() + line->start, line->length);
        line->start = at;
        at += line->length;
    }
    added_.resize(at);
    unused_ = 0;
}

int Document::addSection(QStringView name) {
    if (sections_.empty())
        sections_.push_back(Section{});
    Section added;
    added.header = addText({u"[", name, u"]"});
    added.header.kind = Kind::Header;
    sections_.push_back(added);
    const int s = int(sections_.size()) - 1;
    if (sectionsIndexed_)
        indexSection(s);
    // A section asked for and not found may be this one now.
    for (Recent& recent : recent_)
        recent = Recent{};
    return s;
}

} // namespace settings::ini
