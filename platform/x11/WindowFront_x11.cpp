// SPDX-License-Identifier: MIT
#include <platform/posix/Log.h>
#include <platform/posix/X11Side.h>
#include <platform/x11/StartupId.h>

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

namespace platform::posix {

// Borrows Qt's own X server connection to hand the id on for the target's window. A failure is
// only logged, so the caller does not learn of it.
void passStartupId(QWidget* target, const QByteArray& id) {
    // Null without a QGuiApplication, and also when Qt runs on another platform, such as Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        qCWarning(lcInstance) << "the startup id is not handed on: Qt names no X server connection";
        return;
    }
    std::string why;
    if (!x11::passStartupId(connection, uint32_t(target->winId()), id.toStdString(), &why))
        qCWarning(lcInstance) << "the startup id" << id << "is not handed on:" << why.c_str();
}

} // namespace platform::posix
