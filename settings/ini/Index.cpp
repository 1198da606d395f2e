// SPDX-License-Identifier: MIT
// The index of sections and keys: a QHash of the sections' names, and one of its keys' names in
// each section, by the name with A to Z lowered. It replaced an open-addressing table over the
// lines (names compared where the lines hold them, filled a few lines behind the parse with the
// slots prefetched) that paid when every list entry was a line; now that a list is held whole,
// the hash costs 0.4 % more in a load of five lists of 100,000 entries and the same in a save
// (bench_settings BM_Store_Load/100000, BM_Store_Save/100000 and BM_Store_Close/100000/1 under
// valgrind --tool=callgrind: 741.9 M instructions against 738.9 M; 2,635.0 M and 1,912.1 M
// against 2,635.0 M and 1,912.1 M).
#include "Document.h"

#include "Syntax.h"

namespace ini {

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

// The name as the index holds it: A to Z lowered, as names compare.
QString Document::keyOf(const Name& name) {
    QString key(name.size, Qt::Uninitialized);
    QChar* o = key.data();
    for (qsizetype i = 0; i < name.size; ++i)
        o[i] = QChar(folded(name.bytes ? unit(name.bytes[i]) : name.units[i].unicode()));
    return key;
}

int Document::lookup(qint32 group, QStringView name) const {
    const QHash<QString, qint32>& names =
        group < 0 ? sectionNames_ : sections_[size_t(group)].names;
    return names.value(keyOf(textName(name)), -1);
}

void Document::insertName(qint32 group, const Line& line, qint32 value) {
    QString scratch;
    QHash<QString, qint32>& names = group < 0 ? sectionNames_ : sections_[size_t(group)].names;
    const QString key = keyOf(nameOf(line, scratch));
    if (names.contains(key))
        return; // the first one wins
    names.insert(key, value);
    if (group >= 0)
        sections_[size_t(group)].lines[size_t(value)].first = true;
}

void Document::rebuildIndex() {
    sectionNames_.clear();
    for (size_t i = 1; i < sections_.size(); ++i)
        insertName(-1, sections_[i].header, qint32(i));
    for (size_t s = 0; s < sections_.size(); ++s) {
        Section& sec = sections_[s];
        sec.names.clear();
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
                insertName(qint32(s), line, qint32(i));
        }
    }
}

} // namespace ini
