// SPDX-License-Identifier: MIT
#pragma once
// Keeps the text this program copied on the X11 clipboard once the program has ended.
//
// On X11 a copied text lives in the program that owns the CLIPBOARD selection, and goes with it.
// When the window closes while the clipboard still holds a text of ours, Qt first offers it to a
// clipboard manager (one that owns CLIPBOARD_MANAGER), from the application object's destructor.
// Once that object is gone, a small process forked from this one takes the clipboard if nobody
// holds it by then (no manager took the text over) and serves the text, as command-line clipboard
// tools do, until another program takes the clipboard or the X server goes away. That process
// shows no window, reads no settings, holds no single-instance marker and starts nothing.
//
// Usage in main(): construct the keeper before the application object, so that its destructor
// runs after the application object's; call watch() once the application object exists.

#include <cstdint>
#include <functional>
#include <string>

struct xcb_connection_t;

class ClipboardKeeper {
public:
    ClipboardKeeper() = default;
    // Forks the serving process when a text was noted and the application object is gone.
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // On the xcb platform, notes at the end of the event loop whether the clipboard still holds a
    // text of this program's. Elsewhere it does nothing.
    void watch();

private:
    void note();
    void keepAfterExit();

    bool noted_ = false;
    std::string text_;    // UTF-8
    std::string display_; // the X server the window was on
    uint32_t formerOwner_ = 0;
};

namespace clipboard {

enum class ServeEnd {
    Refused,     // another program held the clipboard: nothing was taken
    Replaced,    // another program took the clipboard
    Disconnected // the connection to the X server broke
};

// Takes the CLIPBOARD selection on a connection of its own, when nobody holds it or formerOwner
// (the window that held it for the program that just ended) still does, and serves utf8 until
// another client takes it or the connection breaks. Answers TARGETS, TIMESTAMP, MULTIPLE,
// UTF8_STRING, text/plain;charset=utf-8, TEXT (as UTF-8) and STRING (Latin-1, "?" for what
// Latin-1 lacks); a text larger than one request of the server goes by INCR. taken is called
// once, after the attempt to take the clipboard, with its outcome. A transfer that stops moving
// for stallMs is dropped.
ServeEnd serve(xcb_connection_t* connection, int screen, const std::string& utf8,
               uint32_t formerOwner, const std::function<void(bool taken)>& taken,
               int stallMs = 10000);

} // namespace clipboard
