// SPDX-License-Identifier: MIT
#pragma once
// The X11 side of keeping a copied text once the program has ended: what the window program
// notes while its connection is open, and the keeper that serves the text afterwards.

#include <cstddef>
#include <cstdint>
#include <string>

struct xcb_connection_t;
struct _XDisplay;

namespace platform::x11 {

// The window that holds the clipboard when it is one of this connection's, else 0: another
// program's copy, which the server may know of before the toolkit does, leaves nothing to keep.
uint32_t ownClipboardOwner(xcb_connection_t* connection);

// Whether a clipboard manager runs that cannot be handed a text of this many bytes in one request.
bool tooLargeForManager(xcb_connection_t* connection, size_t bytes);

// Where a clipboard manager runs (one owns CLIPBOARD_MANAGER), waits until it has taken the
// clipboard from the keeper that holds it now, for at most waitMs.
void awaitManager(xcb_connection_t* connection, int waitMs);

// The name of the X server an Xlib display is connected to, even where DISPLAY did not name it.
std::string displayName(_XDisplay* display);

enum class Keeping {
    Kept,   // the keeper holds the clipboard
    Held,   // another program holds it (a clipboard manager that took the text, or a new copy)
    Failed, // the keeper did not start or could not take the clipboard: *why says why
};

// Starts the keeper, a detached process that serves utf8 on the clipboard of the X server
// display (the default one when empty), and waits until it holds the clipboard, for at most
// waitMs. It takes the clipboard only when nobody holds it or formerOwner still does.
Keeping keepClipboard(const std::string& display, const std::string& utf8, uint32_t formerOwner,
                      int waitMs, std::string* why);

} // namespace platform::x11
