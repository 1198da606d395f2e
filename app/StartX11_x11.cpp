// SPDX-License-Identifier: MIT
#include "Start.h"

#include <x11/Display.h>

namespace start {

bool x11DisplayOpens(const std::string& name) {
    return x11::displayOpens(name);
}

} // namespace start
