// SPDX-License-Identifier: MIT
#pragma once
// Strings that share blocks of memory: the entries of a long list read from the file, one
// allocation for many of them. Each string holds a reference to its block, and a change to one
// copies it out, as for any shared string; the block goes when its last string does.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <utility>

namespace settings::text {

class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    ~TextBlocks() { release(); }

    // A string of the text's units, in the present block or a new one. A text as long as a block
    // has a string of its own, so that a very long entry is never held twice (a list whose one
    // entry is 100 MB: 300 MiB at the load's peak, where a copy made it 500).
    QString take(QStringView text) {
        const qsizetype n = text.size();
        if (n == 0 || n >= kLargest)
            return text.toString();
        if (!block_ || used_ + n + 1 > capacity_) {
            release();
            next_ = std::min(next_ * 2, kLargest);
            capacity_ = std::max(next_, n + 1);
            const auto [d, p] = Data::allocate(capacity_);
            block_ = d;
            data_ = p;
            used_ = 0;
        }
        char16_t* p = data_ + used_;
        std::memcpy(p, text.utf16(), size_t(n) * sizeof(char16_t));
        p[n] = 0;
        used_ += n + 1;
        block_->ref();
        return QString(QString::DataPointer(block_, p, n));
    }

    // The same, taking the string itself when it is as long as a block.
    QString take(QString&& text) {
        if (text.size() >= kLargest)
            return std::move(text);
        return take(QStringView(text));
    }

private:
    using Data = QTypedArrayData<char16_t>;
    static constexpr qsizetype kSmallest = 64;
    static constexpr qsizetype kLargest = qsizetype(1) << 16;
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
};

} // namespace settings::text
