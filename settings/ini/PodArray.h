// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace settings::ini {

// A growing array of plain records: it grows in place where the allocator can (a large block is
// moved by the kernel, not copied), so a long file never holds two copies of its records.
template <class T> class PodArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    PodArray(PodArray&& o) noexcept
        : p_(std::exchange(o.p_, nullptr)), size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)) {}
    // What this held goes with o.
    PodArray& operator=(PodArray&& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
        return *this;
    }
    ~PodArray() { std::free(p_); }

    void reserve(qsizetype n) {
        if (n <= capacity_)
            return;
        void* grown = std::realloc(p_, size_t(n) * sizeof(T));
        if (!grown)
            throw std::bad_alloc();
        p_ = static_cast<T*>(grown);
        capacity_ = n;
    }
    // New elements are left as they are: the caller writes them.
    void resize(qsizetype n) {
        if (n > capacity_)
            reserve(std::max(n, capacity_ + capacity_ / 2 + 16));
        size_ = n;
    }
    void push_back(const T& value) {
        if (size_ == capacity_)
            reserve(capacity_ + capacity_ / 2 + 16);
        p_[size_++] = value;
    }
    // Gives back room not used.
    void squeeze() {
        if (capacity_ > size_ && size_ > 0) {
            if (void* less = std::realloc(p_, size_t(size_) * sizeof(T))) {
                p_ = static_cast<T*>(less);
                capacity_ = size_;
            }
        }
    }
    T* data() { return p_; }
    const T* data() const { return p_; }
    T& operator[](qsizetype i) { return p_[i]; }
    const T& operator[](qsizetype i) const { return p_[i]; }
    qsizetype size() const { return size_; }
    qsizetype capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

private:
    T* p_ = nullptr;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

} // namespace settings::ini
