// SPDX-License-Identifier: MIT
#pragma once
// Advice to the system on memory the program holds.

#include <QtGlobal>

namespace platform {

// Asks the system to back the whole large pages inside [p, p + size) with large pages, for a
// block that is read through often; a hint only, ignored where the system takes none.
void adviseLargePages(void* p, qsizetype size);

} // namespace platform
