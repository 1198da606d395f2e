// SPDX-License-Identifier: MIT
// Finding sections and keys by name: through the index, or by looking through a few lines.
#include "Index.h"

#include "Syntax.h"

#include <settings/text/Text.h>

namespace settings::ini {

// Resolves a section or key name to its index, cheapest way first: a recent answer or the line
// after the last hit, then a scan, then the hash table. Outside small sections a scan draws on a
// budget, and the table is filled once that cannot pay for the next one. rebuildIndex() sets those
// budgets, so it comes before the lookups.
int Index::findSection(QStringView name) const {
    // Most reads and writes ask for one of a few sections, found or not, asked for lately.
    for (const Recent& recent : recent_)
        if (!recent.name.isNull() && QStringView(recent.name) == name)
            return recent.section;
    const int s = lookUpSection(name);
    recent_[recentNext_] = Recent{name.toString(), s};
    recentNext_ = (recentNext_ + 1) % kRecent;
    return s;
}

int Index::lookUpSection(QStringView name) const {
    const qsizetype count = qsizetype(sections_.size());
    // The charge is for every header, even when the search ends early. With 4 file sections the
    // budget is 64: 21 searches at 3 each fit, and the 22nd fills the table.
    if (!sectionsIndexed_ && count - 1 <= sectionBudget_) {
        sectionBudget_ -= count - 1;
        for (int s = 1; s < count; ++s) {
            const Line& header = sections_[s].header;
            if ((!header.asciiName || header.nameLength == name.size()) &&
                sameName(nameOf(header), name))
                return s;
        }
        return -1;
    }
    if (!sectionsIndexed_)
        indexSections();
    const Slot& slot = sectionSlot(hashOf(name, kSectionSeed), name);
    // kEmpty has the section bit set too, so it is tested before the bit is masked off.
    return slot.value == kEmpty ? -1 : int(slot.value & ~kSectionBit);
}

qint64 Index::findKey(int section, QStringView name) const {
    // Wraps to 0 while lastFound_ is still kEmpty.
    const quint32 next = lastFound_ + 1;
    // Without the first flag, a repeated key could win over its earlier line.
    if (next != 0 && next < quint32(lines_.size()) && lines_[next].first &&
        inSection(next, section) && sameName(nameOf(lines_[next]), name)) {
        lastFound_ = next;
        return next;
    }
    if (small(section)) {
        // A miss is not final: this sees only the file's own lines, and keys of added lines are
        // looked up in the table below.
        const qint64 line = searchThrough(section, name);
        if (line >= 0)
            return line;
    } else if (!keysIndexed(section)) {
        const qint64 inChain = findInChain(section, name);
        if (inChain >= 0)
            return inChain;
        const quint32 begin = sections_[section].begin;
        const qint64 lines = qint64(fileEnd(section) - begin);
        // Extras lie outside the range searched, so a miss would prove nothing with them. In a
        // file of 1000 lines, two misses in a section of 400 leave 200, and the third indexes it.
        if (lines <= searchBudget_ && !extrasOf(section)) {
            const qint64 line = searchThrough(section, name);
            searchBudget_ -= line >= 0 ? line - begin + 1 : lines;
            return line;
        }
        indexKeys(section);
    }
    if (slots_.empty()) // as indexKeys() left it
        return -1;
    const Slot& slot = keySlot(section, hashOf(name, seedOf(section)), name);
    if (slot.value == kEmpty)
        return -1;
    lastFound_ = slot.value;
    return slot.value;
}

qint64 Index::searchThrough(int section, QStringView name) const {
    for (quint32 i = sections_[section].begin, end = fileEnd(section); i < end; ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Entry && line.nameLength > 0 &&
            (!line.asciiName || line.nameLength == quint32(name.size())) &&
            sameName(nameOf(line), name)) {
            lastFound_ = i;
            return i;
        }
    }
    return -1;
}

bool Index::keyBefore(int section, quint32 line) const {
    const Name name = nameOf(lines_[line]);
    for (quint32 i = sections_[section].begin; i < line; ++i)
        if (lines_[i].kind == Kind::Entry &&
            (!name.ascii || !lines_[i].asciiName || lines_[i].nameLength == quint32(name.size)) &&
            sameName(nameOf(lines_[i]), name))
            return true;
    return false;
}

void Index::rebuildIndex() {
    for (int s = 0; s < fileSections_; ++s) {
        // Longer sections get their first flags from indexKey(), as keys enter the table.
        if (!small(s))
            continue;
        for (quint32 i = sections_[s].begin, end = fileEnd(s); i < end; ++i)
            if (lines_[i].kind == Kind::Entry && lines_[i].nameLength > 0)
                lines_[i].first = !keyBefore(s, i);
    }
    slots_ = PodArray<Slot>();
    names_ = 0;
    searchBudget_ = fileLines_;
    sectionsIndexed_ = false;
    sectionBudget_ = kSectionSearches * qint64(fileSections_);
}

void Index::sectionAdded(int section) {
    // Otherwise nothing is due yet: indexSections() goes through all sections, this one included.
    if (sectionsIndexed_) {
        const Name name = nameOf(sections_[section].header);
        indexSection(section, name, hashOf(name, kSectionSeed));
    }
    // A section asked for and not found may be this one now.
    for (Recent& recent : recent_)
        recent = Recent{};
}

} // namespace settings::ini
