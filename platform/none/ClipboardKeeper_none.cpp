// SPDX-License-Identifier: MIT
// Built without X11: no platform keeps a copied text after the program.
#include <platform/ClipboardKeeper.h>

namespace platform {

bool ClipboardKeeper::keepsTexts() {
    return false;
}

bool ClipboardKeeper::handsOverOnlyWhileActive() {
    return false;
}

bool ClipboardKeeper::noteOwner(const QString&) {
    return false;
}

void ClipboardKeeper::awaitManager() {}

ClipboardKeeper::Outcome ClipboardKeeper::keep() {
    return Outcome::Held;
}

} // namespace platform
