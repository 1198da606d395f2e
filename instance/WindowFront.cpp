// SPDX-License-Identifier: MIT
#include "WindowFront.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(MIRELO_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#define MIRELO_X11_TOKENS 1
#endif

namespace {

#ifdef MIRELO_X11_TOKENS

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

// The time of the user's action that a startup id carries after "_TIME", or 0.
uint32_t startupTime(const QByteArray& id) {
    const int at = id.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    const qulonglong time = id.mid(at + 5).toULongLong(&ok);
    return ok && time <= 0xffffffffULL ? uint32_t(time) : 0;
}

void sendToRoot(xcb_connection_t* connection, xcb_window_t root, uint32_t mask,
                const xcb_client_message_event_t& message) {
    xcb_send_event(connection, 0, root, mask, reinterpret_cast<const char*>(&message));
}

// Ends the launch feedback (the busy pointer) that the desktop started for the copy that asked:
// that copy never shows a window, so this one reports the launch done in its place. The token
// holds no space, quote or backslash, so it needs no quoting here.
void endLaunchFeedback(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                       const QByteArray& id) {
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    const QByteArray text = QByteArrayLiteral("remove: ID=") + id + '\0';
    for (int at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = window;
        message.type = at == 0 ? begin : more;
        std::memcpy(message.data.data8, text.constData() + at, size_t(qMin(20, text.size() - at)));
        sendToRoot(connection, root, XCB_EVENT_MASK_PROPERTY_CHANGE, message);
    }
}

// Hands an X11 startup id to the window manager: the id goes on the window, where managers that
// prevent focus stealing look for it, and the activation request carries the time of the user's
// action instead of this program's last one.
void passStartupId(QWidget* target, const QByteArray& id) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto window = xcb_window_t(target->winId());
    const xcb_window_t root = rootOf(connection, window);
    if (root == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t startupId = internAtom(connection, "_NET_STARTUP_ID");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (startupId != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, startupId, utf8, 8,
                            uint32_t(id.size()), id.constData());
    const xcb_atom_t activeWindow = internAtom(connection, "_NET_ACTIVE_WINDOW");
    if (const uint32_t time = startupTime(id); time != 0 && activeWindow != XCB_ATOM_NONE) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = activeWindow;
        message.data.data32[0] = 1; // asked for by an application
        message.data.data32[1] = time;
        message.data.data32[2] = XCB_WINDOW_NONE;
        sendToRoot(connection, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   message);
    }
    endLaunchFeedback(connection, root, window, id);
    xcb_flush(connection);
}

#endif

} // namespace

void bringToFront(QWidget* window, QWidget* target, const QByteArray& token) {
    if (window) {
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
#ifdef MIRELO_X11_TOKENS
    if (!token.isEmpty() && platform == QLatin1String("xcb"))
        passStartupId(target, token);
#endif
}
