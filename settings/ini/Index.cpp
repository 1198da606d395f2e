// SPDX-License-Identifier: MIT
// The index of sections and keys is an open-addressing table over the lines (names are compared
// where the lines hold them, never copied), filled a few lines behind the parse so that a large
// file does not wait for each slot.
#include "Document.h"

#include "Syntax.h"

#include <array>

namespace ini {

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

void Document::rebuildIndex() {
    size_t names = sections_.size();
    for (const Section& sec : sections_)
        names += sec.lines.size();
    slots_.assign(16, Slot{});
    used_ = 0;
    reserve(names);
    // A key goes into the index a few lines after its slot was fetched, so a large file does not
    // wait for each slot in turn. Keys still go in in file order: the first of two wins.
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
    const size_t mask = slots_.size() - 1;
    auto insertOldest = [&] {
        const Pending& k = pending[head];
        insertHashed(k.group, k.value, k.hash, nameOf(entry(k.group, k.value), scratch));
        head = (head + 1) % kAhead;
        --count;
    };
    auto add = [&](qint32 group, qint32 value) {
        const quint32 h = hashOf(group, nameOf(entry(group, value), scratch));
        __builtin_prefetch(&slots_[h & mask]);
        if (count == kAhead)
            insertOldest();
        pending[(head + count) % kAhead] = Pending{h, group, value};
        ++count;
    };
    for (size_t i = 1; i < sections_.size(); ++i)
        add(-1, qint32(i));
    for (size_t s = 0; s < sections_.size(); ++s) {
        Section& sec = sections_[s];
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
                add(qint32(s), qint32(i));
        }
    }
    while (count > 0)
        insertOldest();
    cursorSection_ = -1;
    cursorLine_ = -1;
}

} // namespace ini
