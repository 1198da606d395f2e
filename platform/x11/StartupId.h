// SPDX-License-Identifier: MIT
#pragma once
// Handing an X11 startup id to the window manager, so that one which prevents focus stealing
// still lets a window come forward when another program asked for it.

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace platform::x11 {

// The time of the user's action that a startup id carries after its last "_TIME", or 0.
uint32_t startupTime(const std::string& id);

// Puts id on window (_NET_STARTUP_ID), where managers that prevent focus stealing look for it;
// when id carries a time, asks for the window's activation (_NET_ACTIVE_WINDOW) with that time
// instead of this program's last one; and ends the launch feedback (the busy pointer) that the
// desktop started for id, whose program never shows a window of its own. id holds no space, quote
// or backslash. False with the reason in *why when any of it could not be asked for.
bool passStartupId(xcb_connection_t* connection, uint32_t window, const std::string& id,
                   std::string* why);

} // namespace platform::x11
