// SPDX-License-Identifier: MIT
// The keeper on X11: the window program notes what the keeping process needs while its
// connection is open, and starts that process once the application object is gone.
#include <platform/ClipboardKeeper.h>

#include <platform/x11/KeepClipboard.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

// Why a copied text is not kept after the program (debug messages are off unless
// QT_LOGGING_RULES asks).
Q_LOGGING_CATEGORY(lcClipboard, "mirelo.clipboard", QtInfoMsg)

namespace platform {

namespace {
// How long the program waits at its end for the keeper to hold the clipboard, so that whatever
// runs right after it finds the text there.
constexpr int keeperStartMs = 3000;
} // namespace

bool ClipboardKeeper::keepsTexts() {
    return QGuiApplication::platformName() == QLatin1StringView("xcb");
}

// On a Wayland desktop, where the window's X server is XWayland: the session says so, and its
// programs are given the compositor's display.
bool ClipboardKeeper::handsOverOnlyWhileActive() {
    return qgetenv("XDG_SESSION_TYPE") == "wayland" ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool ClipboardKeeper::noteOwner(const QString& text) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        qCWarning(lcClipboard) << "the copied text is not kept: Qt names no X server connection";
        return false;
    }
    // The window that holds the clipboard for this program: the keeper may take the clipboard
    // from it while the X server has not yet seen this program's connection close. Qt may not
    // have heard yet of another program's copy, which the server already knows: a window of
    // another client holds the clipboard then, and nothing is kept.
    formerOwner_ = x11::ownClipboardOwner(connection);
    if (formerOwner_ == 0) {
        qCDebug(lcClipboard) << "another program holds the clipboard: nothing to keep";
        return false;
    }
    text_ = text.toStdString();
    // The server the window was on, even where it was not named by DISPLAY.
    if (auto* display = x11->display())
        display_ = x11::displayName(display);
    else
        display_ = qgetenv("DISPLAY").toStdString();

    // Qt offers the text to a clipboard manager at exit, but in one request per form: a text too
    // large for that would leave the manager holding the clipboard without it. Such a text is
    // given up here instead; the keeper takes it over and offers it to the manager in pieces.
    if (x11::tooLargeForManager(connection, text_.size()))
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    return true;
}

void ClipboardKeeper::awaitManager() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        x11::awaitManager(connection, keeperStartMs);
}

ClipboardKeeper::Outcome ClipboardKeeper::keep() {
    std::string why;
    switch (x11::keepClipboard(display_, text_, formerOwner_, keeperStartMs, &why)) {
    case x11::Keeping::Kept:
        return Outcome::Kept;
    case x11::Keeping::Held:
        qCDebug(lcClipboard) << "another program holds the clipboard: the text is not kept";
        return Outcome::Held;
    case x11::Keeping::Failed:
        qCWarning(lcClipboard).noquote() << "the copied text is not kept on" << display_.c_str()
                                         << "after the program:" << why.c_str();
        break;
    }
    return Outcome::Failed;
}

} // namespace platform
