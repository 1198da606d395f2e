// SPDX-License-Identifier: MIT
#include <platform/DisplayCheck.h>

namespace platform {

bool x11DisplayOpens(const std::string&) {
    return true; // Qt finds out
}

} // namespace platform
