// SPDX-License-Identifier: MIT
// POSIX desktops have no About box of the system's: the program shows its own.
#include <platform/AboutBox.h>

namespace platform {

bool showSystemAboutBox(QWidget*, const QString&, const QString&) {
    return false;
}

} // namespace platform
