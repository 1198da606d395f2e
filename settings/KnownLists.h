// SPDX-License-Identifier: MIT
#pragma once
// The lists a store last read or wrote whole, as their section held them: every entry on its
// line, each line's text after "=" exactly what writing the entry stores. While the section's
// generation is the same, writing such an entry again changes nothing.

#include <settings/Choices.h>

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace settings {

class KnownList {
public:
    // Whether entry i of a list to write is the one remembered.
    bool holds(qsizetype i, const QString& entry) const;
    // Whether list is the very one last written.
    bool isWritten(const QStringList& list) const { return list.isSharedWith(held_); }

private:
    friend class KnownLists;
    QString section_;
    QString key_;
    TIniStoreFence fence_ = fnNone;
    quint64 generation_ = 0;
    // The list written; for a list read, one entry of each block of memory its entries share,
    // which keeps them all.
    QStringList held_;
    // For a list read, where each entry's text lies. A shared entry moves when it changes, and
    // while the blocks are held no other text lies there. The caller's list is not shared, so its
    // first change does not copy it: DELETE in a box of 100,000 entries took 1.27 ms where it
    // takes 0.71 ms (bench_window BM_Delete/0, medians of five).
    std::vector<QStringView> read_;
};

class KnownLists {
public:
    // What is known of section and key, if it was so under fence at generation; else null.
    const KnownList* find(const QString& section, const QString& key, TIniStoreFence fence,
                          quint64 generation) const;
    void read(const QString& section, const QString& key, TIniStoreFence fence, quint64 generation,
              const QStringList& list);
    void written(const QString& section, const QString& key, TIniStoreFence fence,
                 quint64 generation, const QStringList& list);
    void forget(const QString& section, const QString& key);

private:
    KnownList& entry(const QString& section, const QString& key, TIniStoreFence fence,
                     quint64 generation);
    // Searched in turn: a store keeps five lists.
    std::vector<KnownList> lists_;
};

} // namespace settings
