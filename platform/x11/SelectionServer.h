// SPDX-License-Identifier: MIT
#pragma once
// Serving one text on the X11 clipboard (the CLIPBOARD selection), as command-line clipboard tools
// do: what keeps a copied text once the program that copied it has ended. Plain xcb, no Qt.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct xcb_connection_t;

namespace platform::x11 {

enum class ServeEnd {
    Refused,     // another program held the clipboard, or it could not be taken: nothing was
    Replaced,    // another program took the clipboard
    Disconnected // the connection to the X server broke
};

// Takes the CLIPBOARD selection on a connection of its own, when nobody holds it or formerOwner
// (the window that held it for the program that just ended) still does, and serves utf8 until
// another client takes it or the connection breaks. Answers TARGETS, TIMESTAMP, MULTIPLE,
// UTF8_STRING, text/plain;charset=utf-8, TEXT (as UTF-8) and STRING (Latin-1, "?" for what
// Latin-1 lacks); a text larger than one request of the server goes by INCR. taken is called
// once, after the attempt to take the clipboard, with its outcome; when it failed for another
// reason than another program's holding the clipboard, *why (if given) holds it by then. A transfer
// that stops moving for stallMs is dropped.
ServeEnd serve(xcb_connection_t* connection, int screen, const std::string& utf8,
               uint32_t formerOwner, const std::function<void(bool taken)>& taken,
               int stallMs = 10000, std::string* why = nullptr);

// The most bytes of a property that one change-property request carries on this connection.
size_t maxPropertyBytes(xcb_connection_t* connection);

} // namespace platform::x11
