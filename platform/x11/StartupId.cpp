// SPDX-License-Identifier: MIT
#include "StartupId.h"

#include "Atoms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {
namespace {

// Tells the window manager and the desktop about a startup id through properties and client
// messages. passStartupId finds the root window, sets the id on the window, asks for activation if
// startupTime finds a time in the id, then ends the launch feedback. The messages go to the root
// window, since the programs that act on them listen there. Requests are only queued until the
// flush at the end.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    // No reply comes when the window does not exist or the connection broke; the caller takes
    // XCB_WINDOW_NONE as failure.
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

void sendToRoot(xcb_connection_t* connection, xcb_window_t root, uint32_t mask,
                const xcb_client_message_event_t& message) {
    xcb_send_event(connection, 0, root, mask, reinterpret_cast<const char*>(&message));
}

// The launch feedback's end, "remove: ID=<id>", in messages of 20 bytes; the first of type
// _NET_STARTUP_INFO_BEGIN. The id needs no quoting: it holds no space, quote or backslash.
bool endLaunchFeedback(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                       const std::string& id) {
    static const char* const names[] = {"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"};
    xcb_atom_t types[2];
    if (!internAtoms(connection, names, 2, types))
        return false;
    // The closing zero byte counts in size() and is sent too, as it marks the end of the text. An
    // id of 10 characters makes 11 + 10 + 1 = 22 bytes, so two messages, of 20 and 2 bytes.
    const std::string text = "remove: ID=" + id + '\0';
    for (size_t at = 0; at < text.size(); at += 20) {
        // Zeroed for each piece, so the bytes after a short last piece are zeros.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = window;
        message.type = at == 0 ? types[0] : types[1];
        std::memcpy(message.data.data8, text.data() + at, std::min<size_t>(20, text.size() - at));
        sendToRoot(connection, root, XCB_EVENT_MASK_PROPERTY_CHANGE, message);
    }
    return true;
}

} // namespace

uint32_t startupTime(const std::string& id) {
    const size_t at = id.rfind("_TIME");
    // "_TIME" has 5 characters; an id that ends right after it carries no number.
    if (at == std::string::npos || at + 5 == id.size())
        return 0;
    unsigned long long time = 0;
    for (size_t i = at + 5; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9')
            return 0;
        time = time * 10 + unsigned(id[i] - '0');
        // Checked after each digit, so time cannot overflow its 64 bits however long the id is.
        // "_TIME4294967295" is accepted, "_TIME4294967296" gives 0.
        if (time > 0xffffffffULL)
            return 0;
    }
    return uint32_t(time);
}

bool passStartupId(xcb_connection_t* connection, uint32_t window, const std::string& id,
                   std::string* why) {
    if (const int error = xcb_connection_has_error(connection)) {
        *why = "no connection to the X server (xcb error " + std::to_string(error) + ")";
        return false;
    }
    const xcb_window_t root = rootOf(connection, window);
    if (root == XCB_WINDOW_NONE) {
        *why = "no root window found for window " + std::to_string(window);
        return false;
    }
    static const char* const names[] = {"_NET_STARTUP_ID", "UTF8_STRING", "_NET_ACTIVE_WINDOW"};
    xcb_atom_t atoms[3];
    // A failure here does not return at once: the steps whose atoms are there still go ahead, and
    // the result is false at the end.
    const bool named = internAtoms(connection, names, 3, atoms);
    if (atoms[0] != XCB_ATOM_NONE && atoms[1] != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms[0], atoms[1], 8,
                            uint32_t(id.size()), id.data());
    if (const uint32_t time = startupTime(id); time != 0 && atoms[2] != XCB_ATOM_NONE) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atoms[2];
        message.data.data32[0] = 1; // asked for by an application
        message.data.data32[1] = time;
        message.data.data32[2] = XCB_WINDOW_NONE;
        // The message concerns window but goes to the root with these two masks, which is how a
        // window manager receives such requests.
        sendToRoot(connection, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   message);
    }
    const bool ended = endLaunchFeedback(connection, root, window, id);
    xcb_flush(connection);
    if (!named || !ended)
        *why = "the X server named no atoms for the startup id";
    return named && ended;
}

} // namespace platform::x11
