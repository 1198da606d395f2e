// SPDX-License-Identifier: MIT
#pragma once
// Bringing this program's window forward when another program asks for it.

#include <QByteArray>

class QWidget;

// Restores `window` from the minimised state and shows it, then raises and activates `target`
// (the window itself, or the modal dialog it shows). A token handed over by the program that
// asked (an X11 startup id or an xdg activation token) is passed on to the desktop, so that one
// which prevents focus stealing still lets the window come forward.
void bringToFront(QWidget* window, QWidget* target, const QByteArray& token);

// On X11, hands a startup id to the window manager for target's window (WindowFront_x11.cpp);
// built without X11, does nothing (WindowFront_none.cpp).
void passStartupId(QWidget* target, const QByteArray& id);
