// SPDX-License-Identifier: MIT
#include "X11Side.h"

#include <platform/WindowFront.h>

#include <QGuiApplication>
#include <QWidget>

namespace platform {

// Shows window, restoring it if minimized, then raises and activates target, handing over the
// token by the route the running display platform uses.
void bringToFront(QWidget* window, QWidget* target, const QByteArray& token) {
    if (window) {
        // Only the minimized bit is cleared, so a maximized window comes back maximized.
        if (window->isMinimized())
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                                   Qt::WindowActive);
        window->show();
    }
    if (!target)
        return;
    const QString platform = QGuiApplication::platformName();
    // The Wayland integration spends a token found here on the next activation.
    if (!token.isEmpty() && platform == QLatin1String("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    target->raise();
    target->activateWindow();
    // Passed on after activateWindow(), whereas the Wayland token must be in the environment
    // before it.
    if (!token.isEmpty() && platform == QLatin1String("xcb"))
        posix::passStartupId(target, token);
}

} // namespace platform
