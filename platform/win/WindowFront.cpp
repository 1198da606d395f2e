// SPDX-License-Identifier: MIT
// Bringing the window forward from inside the program. On Windows a second copy brings the first
// copy's window forward itself, so this serves only where the program raises its own window.
#include <platform/WindowFront.h>

#include <QWidget>

namespace platform {

void bringToFront(QWidget* window, QWidget* target, const QByteArray&) {
    if (!window || !target)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->show();
    target->raise();
    target->activateWindow();
}

} // namespace platform
