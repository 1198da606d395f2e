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
// Where the program is built without X11 (ClipboardKeeper_none.cpp), nothing is kept.
//
// Usage in main(): construct the keeper before the application object, so that its destructor
// runs after the application object's; call watch() once the application object exists.

#include <QString>
#include <cstdint>
#include <string>

class ClipboardKeeper {
public:
    ClipboardKeeper() = default;
    // Starts the keeping process when a text was noted and the application object is gone.
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // On a platform where texts are kept, notes at the end of the event loop whether the
    // clipboard still holds a text of this program's. Elsewhere it does nothing.
    void watch();

private:
    void note();
    // The platform's side, in ClipboardKeeper_x11.cpp or ClipboardKeeper_none.cpp.
    static bool keepsTexts();
    bool noteOwner(const QString& text);
    void keepAfterExit();

    bool noted_ = false;
    std::string text_;    // UTF-8
    std::string display_; // the X server the window was on
    uint32_t formerOwner_ = 0;
};
