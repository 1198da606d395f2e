// SPDX-License-Identifier: MIT
#pragma once
// Whether an X display can be opened, asked before Qt tries: Qt aborts when it cannot.

#include <string>

namespace platform::x11 {

// name as DISPLAY gives it (":0", "host:1.0").
bool displayOpens(const std::string& name);

} // namespace platform::x11
