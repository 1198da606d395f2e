// SPDX-License-Identifier: MIT
#include "KnownLists.h"

#include <algorithm>

namespace settings {

// Remembers lists by section and key so a caller can tell whether an entry to be written is
// already there. read() and written() both go through entry(), which stamps the record with fence
// and generation and empties it; find() gives it back only while both stamps match. After read(),
// holds() compares where the text lies and its length, not its characters; otherwise it compares
// by value with held_.
bool KnownList::holds(qsizetype i, const QString& entry) const {
    if (!read_.empty())
        return i < qsizetype(read_.size()) && entry.constData() == read_[size_t(i)].data() &&
               entry.size() == read_[size_t(i)].size();
    return i < held_.size() && entry == held_.at(i);
}

const KnownList* KnownLists::find(const QString& section, const QString& key, TIniStoreFence fence,
                                  quint64 generation) const {
    // entry() keeps one record per section and key, so a stale stamp ends the search with null.
    for (const KnownList& known : lists_)
        if (known.section_ == section && known.key_ == key)
            return known.fence_ == fence && known.generation_ == generation ? &known : nullptr;
    return nullptr;
}

KnownList& KnownLists::entry(const QString& section, const QString& key, TIniStoreFence fence,
                             quint64 generation) {
    auto at = std::find_if(lists_.begin(), lists_.end(), [&](const KnownList& known) {
        return known.section_ == section && known.key_ == key;
    });
    if (at == lists_.end()) {
        at = lists_.insert(lists_.end(), KnownList());
        at->section_ = section;
        at->key_ = key;
    }
    at->fence_ = fence;
    at->generation_ = generation;
    // Both must go: holds() looks at read_ first, so views left from an earlier read() would hide
    // the list written() stores.
    at->held_.clear();
    at->read_.clear();
    return *at;
}

void KnownLists::read(const QString& section, const QString& key, TIniStoreFence fence,
                      quint64 generation, const QStringList& list) {
    KnownList& known = entry(section, key, fence, generation);
    known.read_.reserve(size_t(list.size()));
    const void* block = nullptr;
    for (const QString& item : list) {
        // The block of memory that holds the text; none for a static or raw text.
        const void* owner = const_cast<QString&>(item).data_ptr().d_ptr();
        // Text the store does not own could change where it lies: known by value instead.
        if (!owner && !item.isEmpty()) {
            // Drops the views gathered so far, so that holds() falls back to held_.
            known.read_.clear();
            known.held_ = list;
            return;
        }
        // Only neighbours are compared: entries in blocks A, A, B, A add three to held_.
        if (owner && owner != block) {
            block = owner;
            known.held_.append(item);
        }
        known.read_.emplace_back(item.constData(), item.size());
    }
    if (known.read_.empty())
        known.held_ = list;
}

void KnownLists::written(const QString& section, const QString& key, TIniStoreFence fence,
                         quint64 generation, const QStringList& list) {
    entry(section, key, fence, generation).held_ = list;
}

void KnownLists::forget(const QString& section, const QString& key) {
    lists_.erase(std::remove_if(lists_.begin(), lists_.end(),
                                [&](const KnownList& known) {
                                    return known.section_ == section && known.key_ == key;
                                }),
                 lists_.end());
}

} // namespace settings
