// SPDX-License-Identifier: MIT
#include "Document.h"

#include "Syntax.h"

#include <settings/text/Text.h>

#include <atomic>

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
    int i = 0;
    bool ignored = true;
    bool& stored = asStored ? *asStored : ignored;
    if (!small(s) && !keysIndexed(s) && !extrasOf(s))
        i = findInOrder(s, ListKey(listKey), n, found, stored);
    if (i == n)
        return;
    QString key = listKey.toString() + u'.';
    const qsizetype prefix = key.size();
    QString value;
    for (; i < n; ++i) {
        char buffer[12];
        char* const end = buffer + sizeof buffer;
        const char* digits = digitsOf(i, end);
        key.truncate(prefix);
        key += QLatin1StringView(digits, end - digits);
        const qint64 line = findKey(s, key);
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
    const quint32 index = appendLine(section, line);
    if (line.kind == Kind::Entry && (small(section) || keysIndexed(section)))
        indexKey(section, index);
}

void Document::setStored(QStringView section, QStringView key, QStringView stored) {
    int s = findSection(section);
    if (s < 0) {
        s = appendSection(section);
        sectionAdded(s);
        generation_ = nextGeneration();
    }
    const qint64 index = findKey(s, key);
    if (index < 0) {
        // Added lines go one after another after the section's last key.
        addLineTo(s, addText({key, u"=", stored}));
    } else {
        const Line& line = lines_[index];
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
        Line changed = addText({spelling, u"=", stored});
        changed.first = 1;
        replaceLine(quint32(index), changed);
    }
    changed_ = true;
    touch(s);
}

int Document::lastListIndex(QStringView section, QStringView listKey) const {
    const int s = findSection(section);
    if (s < 0)
        return -1;
    int last = -1;
    auto consider = [&](const Line& line) {
        if (line.kind != Kind::Entry || line.length <= quint32(listKey.size() + 1))
            return;
        const Name name = nameOf(line);
        settings::text::decodeInto(scratch2_, name.bytes, name.size, name.utf8);
        QStringView head;
        const qsizetype i = listIndexOf(scratch2_, &head);
        if (i > last && sameFolded(head, listKey))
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

} // namespace settings::ini
