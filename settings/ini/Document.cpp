// SPDX-License-Identifier: MIT
#include "Document.h"

#include "Syntax.h"

#include <settings/text/Text.h>

#include <atomic>
#include <climits>

namespace settings::ini {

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
        value = QString();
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
    const quint32 index = appendLine(section, line);
    if (line.kind == Kind::Entry && (small(section) || keysIndexed(section)))
        indexKey(section, index);
}

void Document::setStored(QStringView section, QStringView key, QStringView stored) {
    int s = findSection(section);
    if (s < 0) {
        s = appendSection(section);
        sectionAdded(s);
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
    const Line& line = lines_[index];
    // Stored text never has outer blanks (they would be quoted), so this is an exact test.
    const char* v = valueStart(line);
    qsizetype n = data(line) + line.length - v;
    trimAndUnquote(v, n, false);
    if (settings::text::readsAs(v, n, isUtf8(line), stored, scratch_))
        return;
    // The key keeps its spelling in the file.
    const Name name = nameOf(line);
    QString spelling;
    settings::text::decodeInto(spelling, name.bytes, name.size, name.utf8);
    Line changed = addText({spelling, u"=", stored});
    changed.first = 1;
    replaceLine(quint32(index), changed);
    changed_ = true;
    touch(s);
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
    const int s = findSection(section);
    if (s < 0)
        return generation_;
    return changedSections_.value(s, generation_);
}

} // namespace settings::ini
