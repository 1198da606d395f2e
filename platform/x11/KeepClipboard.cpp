// SPDX-License-Identifier: MIT
#include "KeepClipboard.h"

#include "Atoms.h"
#include "Detached.h"
#include "SelectionServer.h"

#include <chrono>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) reach nothing but the one call below.
#include <X11/Xlib.h>

namespace platform::x11 {

// Asks the X server who owns the clipboard, and starts a detached process that goes on serving a
// text there. The window found here is what keepClipboard expects as formerOwner, so that the
// keeper may take over from it. The keeper's one reply, a fixed word or a reason, decides the
// Keeping result.
uint32_t ownClipboardOwner(xcb_connection_t* connection) {
    const xcb_window_t owner = selectionOwner(connection, "CLIPBOARD");
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // The server gives each client an id base and a mask of the bits it may fill in. With base
    // 0x400000 and mask 0x1fffff, owner 0x400007 is ours, while 0x600007 belongs to another
    // client.
    const bool ours = (owner & ~setup->resource_id_mask) == setup->resource_id_base;
    return ours ? owner : uint32_t(XCB_WINDOW_NONE);
}

bool tooLargeForManager(xcb_connection_t* connection, size_t bytes) {
    return bytes > maxPropertyBytes(connection) &&
           selectionOwner(connection, "CLIPBOARD_MANAGER") != XCB_WINDOW_NONE;
}

void awaitManager(xcb_connection_t* connection, int waitMs) {
    if (selectionOwner(connection, "CLIPBOARD_MANAGER") == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    const xcb_window_t keeper = selectionOwner(connection, clipboard);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Any change of owner ends the wait, also one to a program that is no manager. An unowned
    // clipboard skips it.
    while (keeper != XCB_WINDOW_NONE && selectionOwner(connection, clipboard) == keeper &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string displayName(_XDisplay* display) {
    return XDisplayString(display);
}

Keeping keepClipboard(const std::string& display, const std::string& utf8, uint32_t formerOwner,
                      int waitMs, std::string* why) {
    // The keeper's reply: "kept", "held", or why it could not take the clipboard.
    static const std::string kept = "kept";
    static const std::string held = "held";
    const auto keeper = [&](int report) {
        int screen = 0;
        // Opened inside the keeper, because this connection must outlive the calling program's
        // own.
        xcb_connection_t* connection =
            xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
        std::string reason;
        serve(
            connection, screen, utf8, formerOwner,
            [&](bool taken) {
                // serve() fills reason before it calls this, and leaves it empty when another
                // program holds the clipboard; so a failure without a reason means "held".
                sendReport(report, taken ? kept : reason.empty() ? held : reason);
            },
            10000, &reason);
        xcb_disconnect(connection);
    };
    std::string reply;
    if (!startDetached(keeper, waitMs, &reply, why))
        return Keeping::Failed;
    if (reply == kept)
        return Keeping::Kept;
    if (reply == held)
        return Keeping::Held;
    *why = reply;
    return Keeping::Failed;
}

} // namespace platform::x11
