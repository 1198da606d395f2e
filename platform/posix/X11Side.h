// SPDX-License-Identifier: MIT
#pragma once
// What the POSIX variant asks of its X11 side: in x11/ where xcb is found, else in none/.

#include <QByteArray>

class QWidget;

namespace platform::posix {

// Hands a startup id to the window manager for target's window; built without X11, does nothing.
void passStartupId(QWidget* target, const QByteArray& id);

} // namespace platform::posix
