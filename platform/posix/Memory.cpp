// SPDX-License-Identifier: MIT
#include <platform/Memory.h>

#include <sys/mman.h>

namespace platform {

// Advises huge pages for the 2 MiB-aligned blocks that lie wholly inside the buffer.
void adviseLargePages(void* p, qsizetype size) {
    constexpr quintptr kLarge = quintptr(1) << 21;
    // Rounds up while the end rounds down: 3 MiB starting at 1 MiB gives 2 to 4 MiB.
    const quintptr from = (quintptr(p) + kLarge - 1) & ~(kLarge - 1);
    const quintptr to = (quintptr(p) + quintptr(size)) & ~(kLarge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace platform
