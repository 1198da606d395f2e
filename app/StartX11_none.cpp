// SPDX-License-Identifier: MIT
#include "Start.h"

namespace start {

bool x11DisplayOpens(const std::string&) {
    return true; // Qt finds out
}

} // namespace start
