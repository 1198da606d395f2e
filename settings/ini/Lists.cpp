// SPDX-License-Identifier: MIT
// A list's entries (key.0, key.1, ... on consecutive lines, each exactly the line a write of its
// value makes) are held whole: their values go straight from the file into one string list,
// their text into blocks shared by many strings, and neither their lines nor their keys are kept.
// The store hands that list out shared and takes it back at the save, so a long list costs one
// string per entry to load and nothing to save unchanged. Any other use of an entry works as for
// any line; an entry that must become a line of its own turns the whole list back into lines.
#include "Document.h"

#include "Syntax.h"

#include <settings/text/Text.h>

#include <algorithm>
#include <cstring>

namespace ini {

namespace {

bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

bool Document::runFits(const Run& run) const {
    if (run.fits < 0) {
        run.fits = 1;
        for (const QString& value : run.values)
            if (!initext::fitsCodePage(value, scratch_)) {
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
    o = initext::encodeExact(value, o, utf8, scratch_);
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
    else if (run.fits == 1 && !initext::fitsCodePage(value, scratch_))
        run.fits = 0;
    run.values[index] = value;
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

bool Document::findList(QStringView section, QStringView listKey, int n,
                        QStringList* values) const {
    const int s = lookup(-1, section);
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
    int s = lookup(-1, section);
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
        fits = fits && initext::fitsCodePage(values.at(i), scratch_);
    }
    for (qsizetype i = m; i < n; ++i) {
        if (!storedBare(values.at(i)))
            return false;
        fits = fits && (!run || initext::fitsCodePage(values.at(i), scratch_));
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

void Document::expandClashingRuns() {
    QString text;
    for (int s = 1; s < int(sections_.size()); ++s) {
        for (bool again = !sections_[size_t(s)].runLines.empty(); again;) {
            again = false;
            const Section& sec = sections_[size_t(s)];
            for (const Line& line : sec.lines) {
                QStringView prefix;
                const qsizetype i = entryIndexOf(line, text, &prefix);
                if (i < 0)
                    continue;
                const int whole = runLine(s, prefix);
                if (whole >= 0 && i < runs_[size_t(sec.lines[size_t(whole)].run)].values.size()) {
                    expandRun(s, whole);
                    again = true;
                    break;
                }
            }
        }
    }
}
} // namespace ini
