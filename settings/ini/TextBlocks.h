// SPDX-License-Identifier: MIT
#pragma once
// Memory for the many strings of long lists: large pages, and blocks of text shared by many
// strings. Both pay in a load of five lists of 100,000 entries (bench_settings
// BM_Store_Load/100000, median CPU time of 9 runs on 2 shared cores, transparent huge pages set
// to "madvise"): 54 ms as they are, 91 ms with a string of its own for each entry, 230 ms
// without the advice for large pages. Where huge pages are "always", the kernel gives a large
// block its large pages anyway and the advice changes nothing; where "never", it cannot help.

#include <platform/Memory.h>

#include <QString>
#include <algorithm>

namespace ini {

// Memory for many entries at once is asked for in large pages where the system allows: filled
// a small page at a time, most of a long list's load would go to making the pages.
inline void useLargePages(void* p, qsizetype size) {
    platform::adviseLargePages(p, size);
}

// The entries of a list share large blocks of text, one allocation for many strings: each string
// holds a reference to its block, and a change to one copies it out, as for any shared string.
class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    ~TextBlocks() { release(); }

    // Room for n units; the next take() ends them.
    char16_t* room(qsizetype n) {
        if (!block_ || used_ + n + 1 > capacity_) {
            release();
            next_ = std::min(next_ * 2, kLargest);
            capacity_ = std::max(next_, n + 1);
            const auto [d, p] = Data::allocate(capacity_);
            block_ = d;
            data_ = p;
            used_ = 0;
        }
        return data_ + used_;
    }
    // The first n units of the room: a string sharing the block.
    QString take(qsizetype n) {
        char16_t* p = data_ + used_;
        p[n] = 0;
        used_ += n + 1;
        block_->ref();
        return QString(QString::DataPointer(block_, p, n));
    }
    // The next list starts with a small block again, unless all share one.
    void reset() {
        if (shared_)
            return;
        release();
        next_ = kSmallest;
    }
    // One block for the entries of every list: as many units as the file has bytes hold them
    // all, and only the pages written are ever made.
    void shareOne(qsizetype units) {
        release();
        shared_ = true;
        capacity_ = units + 1;
        const auto [d, p] = Data::allocate(capacity_);
        block_ = d;
        data_ = p;
        used_ = 0;
        useLargePages(p, capacity_ * qsizetype(sizeof(char16_t)));
    }

private:
    using Data = QTypedArrayData<char16_t>;
    static constexpr qsizetype kSmallest = 128;
    static constexpr qsizetype kLargest = qsizetype(1) << 20;
    void release() {
        if (block_ && !block_->deref())
            Data::deallocate(block_);
        block_ = nullptr;
    }
    Data* block_ = nullptr;
    char16_t* data_ = nullptr;
    qsizetype used_ = 0;
    qsizetype capacity_ = 0;
    qsizetype next_ = kSmallest;
    bool shared_ = false;
};

} // namespace ini
