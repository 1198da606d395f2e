// SPDX-License-Identifier: MIT
// Windows gives large pages only to a program that asks for them when it allocates (and holds a
// privilege for them): memory already held takes no advice.
#include <platform/Memory.h>

namespace platform {

void adviseLargePages(void*, qsizetype) {}

} // namespace platform
