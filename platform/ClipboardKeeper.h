// SPDX-License-Identifier: MIT
#pragma once
// Keeps the text this program copied on the clipboard once the program has ended, where the
// system would lose it with the program.
//
// On X11 a copied text lives in the program that owns the CLIPBOARD selection, and goes with it.
// When the window closes while the clipboard still holds a text of ours, Qt first offers it to a
// clipboard manager (one that owns CLIPBOARD_MANAGER), from the application object's destructor.
// Once that object is gone, a small process forked from this one takes the clipboard if nobody
// holds it by then (no manager took the text over) and serves the text, as command-line clipboard
// tools do, until another program takes the clipboard or the X server goes away. That process
// shows no window, reads no settings, holds no single-instance marker and starts nothing.
// Built without X11, nothing is kept; another system may keep the text its own way.
//
// On a Wayland desktop the window goes through XWayland, and the compositor passes the X
// clipboard on to Wayland programs only while an X window is active: the keeper that takes the
// clipboard once the window is gone would serve X programs alone. There the keeper takes the text
// over as the window closes, while the window is still there and active, and offers it to a
// clipboard manager itself, waiting until the manager has taken it.
//
// Usage in main(): construct the keeper before the application object, so that its destructor
// runs after the application object's; call watch() once the application object exists, and
// windowClosing() when the window has accepted its close.

#include <QString>
#include <cstdint>
#include <string>

namespace platform {

class ClipboardKeeper {
public:
    ClipboardKeeper() = default;
    // Keeps the text when one was noted and the application object is gone.
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // Where texts are kept, notes at the end of the event loop whether the clipboard still holds
    // a text of this program's. Elsewhere it does nothing.
    void watch();
    // The window will go: where the desktop hands a copied text on only while a window of this
    // program is active, the keeper takes the text over now; elsewhere it waits for the end.
    void windowClosing();

private:
    void note();
    // The variant's side.
    static bool keepsTexts();
    static bool handsOverOnlyWhileActive();
    bool noteOwner(const QString& text);
    enum class Outcome {
        Kept,   // the keeper holds the text
        Held,   // another program holds the clipboard: nothing to keep
        Failed, // tried again at the end, where it was tried at the close
    };
    Outcome keep();
    // Waits until a clipboard manager that runs has taken the text from the keeper.
    static void awaitManager();

    bool noted_ = false;
    bool handedOver_ = false;  // the keeper took the text over at the close
    std::string text_;         // UTF-8
    std::string display_;      // where the window was (the X server, on X11)
    uint32_t formerOwner_ = 0; // the system's id of what held the clipboard for this program
};

} // namespace platform
