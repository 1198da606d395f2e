// SPDX-License-Identifier: MIT
#include <platform/DisplayCheck.h>

#include <platform/x11/Display.h>

namespace platform {

// Hands the name unchanged to x11::displayOpens and returns its answer.
bool x11DisplayOpens(const std::string& name) {
    return x11::displayOpens(name);
}

} // namespace platform
