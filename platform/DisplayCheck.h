// SPDX-License-Identifier: MIT
#pragma once
// Whether a display can be opened, asked before the toolkit tries: Qt aborts the program when no
// platform starts, with a message that names its plugins rather than the display.

#include <string>

namespace platform {

// Whether the start checks the displays at all: false where the system always has one (Windows).
bool checksDisplays();
// Whether the X display of that name (as DISPLAY gives it: ":0", "host:1.0") accepts a
// connection; true where the program is built without X11, leaving it to Qt.
bool x11DisplayOpens(const std::string& name);
// Whether the Wayland display whose socket is at socketPath accepts a connection.
bool waylandDisplayOpens(const std::string& socketPath);

} // namespace platform
