// SPDX-License-Identifier: MIT
// Windows always has its desktop to show the window on: nothing is checked before Qt starts.
#include <platform/DisplayCheck.h>

namespace platform {

bool checksDisplays() {
    return false;
}

bool x11DisplayOpens(const std::string&) {
    return true;
}

bool waylandDisplayOpens(const std::string&) {
    return true;
}

} // namespace platform
