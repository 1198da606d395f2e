// SPDX-License-Identifier: MIT
#pragma once
// The one index of sections and keys over the lines: an open-addressing table of each name's hash
// (A to Z lowered, in UTF-16 units) and its line or section. Names are compared where the lines
// hold them, so a name costs one slot of eight bytes and no string of its own. What it holds is
// made as it is needed, by reads too: IndexTable.cpp fills it, Index.cpp looks names up, and
// InOrder.cpp finds a list's entries where they follow one another without it.

#include "Lines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>

namespace settings::ini {

class Index : public Lines {
public:
    using Found = std::function<void(int i, QString& value)>;

protected:
    // The section named name, or -1.
    int findSection(QStringView name) const;
    // The line of key name in section, or -1.
    qint64 findKey(int section, QStringView name) const;
    bool sameName(const Name& name, QStringView text) const;
    // A section of so few lines of the file is searched through: the index holds no key of
    // them, so that a file of many small sections costs little more than its bytes.
    static constexpr quint32 kSmallSection = 4;
    bool small(int section) const {
        return fileEnd(section) - sections_[section].begin <= kSmallSection;
    }
    // The keys of a longer section go into the index once looking through its lines would cost
    // more than the file's lines once over, counting every such search: a file read in order,
    // and looked up a few times besides, never hashes its keys (five lists of 100,000 entries:
    // the index took 15 of the load's 100 ms, and 5 MB).
    bool keysIndexed(int section) const { return sections_[section].header.indexed; }
    void indexKey(int section, quint32 line) const;
    // The section just added at the end may be found now.
    void sectionAdded(int section);
    // Every line of the file is in.
    void rebuildIndex();

    // A list's key, and its bytes when it is ASCII: most names are the same byte for byte.
    struct ListKey {
        explicit ListKey(QStringView key);
        // Over bytes another holds.
        ListKey(QStringView key, QByteArrayView ascii) : text(key), bytes(ascii) {}
        QStringView text;
        QByteArray own;
        QByteArrayView bytes; // empty when the key is not ASCII
    };
    // Whether the first key.text.size() bytes of an ASCII name are the list's key.
    bool startsWithKey(const Name& name, const ListKey& key) const;
    // Whether line's key is the list's key + "." + the digits.
    bool isEntry(const Line& line, const ListKey& key, const char* digits, qsizetype n) const;
    // The entries of a section whose keys the index does not hold, read in order; returns the i
    // at which it had to stop (n when it did not).
    int findInOrder(int section, const ListKey& key, int n, const Found& found,
                    bool& asStored) const;
    // The line found last: lists are read and written in order, and the next key is most often
    // on the next line.
    mutable quint32 lastFound_ = kEmpty;
    mutable QString scratch2_;

private:
    // Each slot is a name's hash and its line (or its section, with the high bit set); kEmpty
    // marks a free slot.
    struct Slot {
        quint32 hash;
        quint32 value;
    };
    static constexpr quint32 kEmpty = 0xFFFFFFFFu;
    static constexpr quint32 kSectionBit = 0x80000000u;
    static constexpr quint32 kSectionSeed = 0x2545F491u;
    static quint32 seedOf(int section) { return quint32(section + 1) * 0x9E3779B1u; }
    // The slot where a hash starts its probe: the table's size need not be a power of two.
    static qsizetype home(quint32 hash, qsizetype capacity) {
        return qsizetype((quint64(hash) * quint64(capacity)) >> 32);
    }
    static quint32 hashOf(QStringView name, quint32 seed);
    quint32 hashOf(const Name& name, quint32 seed) const;
    bool sameName(const Name& a, const Name& b) const;
    int lookUpSection(QStringView name) const;
    void indexKeys(int section) const;
    // The line of key name among the section's file lines, or -1.
    qint64 searchThrough(int section, QStringView name) const;
    // Whether a line of the section's file lines before line has the same key.
    bool keyBefore(int section, quint32 line) const;
    // Adds the name unless the index holds it already: the first one wins.
    void indexSection(int section, const Name& name, quint32 hash) const;
    // Sections are searched through by name until that has cost as much as this many searches
    // of them all: a program reads a few sections, and a file of a million of them then needs no
    // index of their names (1,000,000 one-key sections: 10 MB less, 2.7 times the file's size
    // at its peak where it was 3.4 times).
    static constexpr qint64 kSectionSearches = 16;
    void indexSections() const;
    void indexKey(int section, quint32 line, const Name& name, quint32 hash) const;
    void growIndex(qsizetype names) const;
    // The slot of hash that match(value) takes for the name's, or the free slot its probe ends at.
    template <class Match> Slot& probe(quint32 hash, Match&& match) const {
        const qsizetype capacity = slots_.size();
        for (qsizetype i = home(hash, capacity);; i = i + 1 == capacity ? 0 : i + 1) {
            Slot& slot = slots_[i];
            if (slot.value == kEmpty || (slot.hash == hash && match(slot.value)))
                return slot;
        }
    }
    template <class N> Slot& sectionSlot(quint32 hash, const N& name) const {
        return probe(hash, [&](quint32 v) {
            return (v & kSectionBit) && sameName(nameOf(sections_[v & ~kSectionBit].header), name);
        });
    }
    template <class N> Slot& keySlot(int section, quint32 hash, const N& name) const {
        return probe(hash, [&](quint32 v) {
            return !(v & kSectionBit) && inSection(v, section) && sameName(nameOf(lines_[v]), name);
        });
    }
    // A name on its way into the index.
    struct Pending {
        quint32 line;
        quint32 hash;
        Name name;
    };

    // Whether line's key may be the list's key + "." + some digits.
    bool mayBeListEntry(const Line& line, const ListKey& key) const;
    // A list written in order: key + "." + i for i = 0, 1, ... in a section whose keys the index
    // does not hold, each found after the one before as findInOrder() finds them.
    struct Chain {
        int section = -1;
        QString key;
        QByteArray bytes;
        QString next;   // the key of the entry asked for next, as it is asked for
        quint32 at = 0; // the line to look on from
    };
    mutable Chain chain_;
    // The line of name when it is the chain's next entry, or -1 (then looked up otherwise).
    qint64 findInChain(int section, QStringView name) const;

    mutable PodArray<Slot> slots_;
    mutable qsizetype names_ = 0;
    mutable qint64 searchBudget_ = 0; // lines: the file's lines, less those searched through
    mutable bool sectionsIndexed_ = false;
    mutable qint64 sectionBudget_ = 0; // sections that may still be searched through
    // The sections asked for lately, by the names they were asked for by; -1 for none.
    struct Recent {
        QString name;
        int section = -1;
    };
    static constexpr int kRecent = 8;
    mutable Recent recent_[kRecent];
    mutable int recentNext_ = 0;
};

} // namespace settings::ini
