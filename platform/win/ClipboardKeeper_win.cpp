// SPDX-License-Identifier: MIT
// Nothing to keep on Windows: Qt's clipboard hands the copied text over to the system
// (OleFlushClipboard) as the application ends, and the system keeps it from then on.
#include <platform/ClipboardKeeper.h>

namespace platform {

bool ClipboardKeeper::keepsTexts() {
    return false;
}

bool ClipboardKeeper::noteOwner(const QString&) {
    return false;
}

bool ClipboardKeeper::handsOverOnlyWhileActive() {
    return false;
}

void ClipboardKeeper::awaitManager() {}

ClipboardKeeper::Outcome ClipboardKeeper::keep() {
    return Outcome::Held;
}

} // namespace platform
