// SPDX-License-Identifier: MIT
// The index's table: the names' hashes, and filling it with sections and keys.
#include "Index.h"

#include "Syntax.h"

#include <settings/text/Text.h>

#include <algorithm>
#include <cstring>

namespace settings::ini {

namespace {

// Four units at a time go into one multiply.
struct Hasher {
    quint64 h;
    quint64 pending = 0;
    int count = 0;
    explicit Hasher(quint32 seed) : h(quint64(seed) * 0xFF51AFD7ED558CCDull + 1) {}
    void add(char16_t u) {
        pending |= quint64(folded(u)) << (16 * count);
        if (++count == 4)
            mix();
    }
    void mix() {
        h = (h ^ pending) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
        pending = 0;
        count = 0;
    }
    quint32 value() {
        if (count > 0)
            mix();
        const quint64 x = h * 0xC2B2AE3D27D4EB4Full;
        return quint32(x >> 32) ^ quint32(x);
    }
};

constexpr int kAhead = 8;

} // namespace

quint32 Index::hashOf(QStringView name, quint32 seed) {
    Hasher hasher(seed);
    for (QChar c : name)
        hasher.add(c.unicode());
    return hasher.value();
}

quint32 Index::hashOf(const Name& name, quint32 seed) const {
    if (name.ascii) {
        // Four bytes at a time, spread to four units and A to Z lowered together: the same
        // hash as the units one by one.
        Hasher hasher(seed);
        qsizetype i = 0;
        for (; i + 4 <= name.size; i += 4) {
            quint32 x;
            std::memcpy(&x, name.bytes + i, 4);
            quint64 w = (x & 0xFFu) | (quint64(x & 0xFF00u) << 8) | (quint64(x & 0xFF0000u) << 16) |
                        (quint64(x & 0xFF000000u) << 24);
            const quint64 fromA = w + 0x003F003F003F003Full; // a unit >= 'A' reaches 0x80
            const quint64 pastZ = w + 0x0025002500250025ull; // a unit > 'Z' reaches 0x80
            w |= ((fromA & ~pastZ) & 0x0080008000800080ull) >> 2;
            hasher.pending = w;
            hasher.mix();
        }
        for (; i < name.size; ++i)
            hasher.add(unit(name.bytes[i]));
        return hasher.value();
    }
    settings::text::decodeInto(scratch_, name.bytes, name.size, name.utf8);
    return hashOf(QStringView(scratch_), seed);
}

bool Index::sameName(const Name& name, QStringView text) const {
    if (name.ascii) {
        if (name.size != text.size())
            return false;
        const char16_t* t = text.utf16();
        for (qsizetype i = 0; i < name.size; ++i) {
            const char16_t a = unit(name.bytes[i]);
            if (a != t[i] && folded(a) != folded(t[i]))
                return false;
        }
        return true;
    }
    settings::text::decodeInto(scratch_, name.bytes, name.size, name.utf8);
    return sameFolded(scratch_, text);
}

bool Index::sameName(const Name& a, const Name& b) const {
    settings::text::decodeInto(scratch2_, b.bytes, b.size, b.utf8);
    return sameName(a, QStringView(scratch2_));
}

// Keeps the table at most seven eighths full. Grown for many names at once (a section's keys), it
// is four fifths full; grown for one name more, half full.
void Index::growIndex(qsizetype names) const {
    if (names * 8 <= slots_.size() * 7)
        return;
    PodArray<Slot> old = std::move(slots_);
    const qsizetype capacity =
        std::max<qsizetype>(16, names > old.size() ? names * 5 / 4 + 16 : names * 2);
    slots_.resize(capacity);
    std::fill(slots_.data(), slots_.data() + capacity, Slot{0, kEmpty});
    for (qsizetype i = 0; i < old.size(); ++i)
        if (old[i].value != kEmpty)
            probe(old[i].hash, [](quint32) { return false; }) = old[i];
}

void Index::indexSection(int section, const Name& name, quint32 hash) const {
    growIndex(names_ + 1);
    Slot& slot = sectionSlot(hash, name);
    if (slot.value != kEmpty)
        return; // the first one wins
    slot = Slot{hash, quint32(section) | kSectionBit};
    ++names_;
}

void Index::indexKey(int section, quint32 line) const {
    const Name name = nameOf(lines_[line]);
    if (name.size > 0)
        indexKey(section, line, name, hashOf(name, seedOf(section)));
}

void Index::indexKey(int section, quint32 line, const Name& name, quint32 hash) const {
    if ((names_ + 1) * 8 > slots_.size() * 7)
        growIndex(names_ + 1);
    Slot& slot = keySlot(section, hash, name);
    if (slot.value != kEmpty)
        return; // the first one wins
    slot = Slot{hash, line};
    // The index is made from the lines: a flag of the line is part of it.
    const_cast<Line&>(lines_[line]).first = 1;
    ++names_;
}

void Index::indexSections() const {
    sectionsIndexed_ = true;
    growIndex(names_ + qsizetype(sections_.size()));
    // The slots are asked for a few names ahead of their use, so that their memory is on its way
    // when they are filled.
    Pending pending[kAhead];
    int count = 0;
    auto flush = [&] {
        for (int k = 0; k < count; ++k)
            indexSection(int(pending[k].line), pending[k].name, pending[k].hash);
        count = 0;
    };
    for (int s = 1; s < int(sections_.size()); ++s) {
        if (count == kAhead)
            flush();
        const Name name = nameOf(sections_[s].header);
        const quint32 hash = hashOf(name, kSectionSeed);
        __builtin_prefetch(&slots_[home(hash, slots_.size())]);
        pending[count++] = Pending{quint32(s), hash, name};
    }
    flush();
}

void Index::indexKeys(int section) const {
    // A flag of the section's header, like the lines' own flags, is part of the index.
    const_cast<Line&>(sections_[section].header).indexed = 1;
    const quint32 begin = sections_[section].begin;
    const quint32 end = fileEnd(section);
    const std::vector<quint32>* extra = extrasOf(section);
    qsizetype names = names_ + (extra ? qsizetype(extra->size()) : 0);
    for (quint32 i = begin; i < end; ++i)
        names += lines_[i].kind == Kind::Entry;
    growIndex(names);
    const quint32 seed = seedOf(section);
    Pending pending[kAhead];
    int count = 0;
    auto flush = [&] {
        for (int k = 0; k < count; ++k)
            indexKey(section, pending[k].line, pending[k].name, pending[k].hash);
        count = 0;
    };
    for (quint32 i = begin; i < end; ++i) {
        if (lines_[i].kind != Kind::Entry)
            continue;
        const Name name = nameOf(lines_[i]);
        if (name.size == 0)
            continue;
        if (count == kAhead)
            flush();
        const quint32 hash = hashOf(name, seed);
        __builtin_prefetch(&slots_[home(hash, slots_.size())]);
        pending[count++] = Pending{i, hash, name};
    }
    flush();
    if (extra)
        for (quint32 i : *extra)
            if (lines_[i].kind == Kind::Entry)
                indexKey(section, i);
}

} // namespace settings::ini
