// SPDX-License-Identifier: MIT
#pragma once
// Bringing this program's window forward when another copy asks for it.

#include <QByteArray>

class QWidget;

namespace platform {

// Restores window from the minimised state and shows it, then raises and activates target (the
// window itself, or the modal dialog it shows). A token handed over by the copy that asked (an
// X11 startup id or an xdg activation token) is passed on to the desktop, so that one which
// prevents focus stealing still lets the window come forward.
void bringToFront(QWidget* window, QWidget* target, const QByteArray& token);

} // namespace platform
