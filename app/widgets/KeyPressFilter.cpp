// SPDX-License-Identifier: MIT
#include "KeyPressFilter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

// Hands each key press that carries a character to a handler before the widget gets it, and uses
// the character the handler leaves behind to decide whether the event goes on.
KeyPressFilter::KeyPressFilter(QObject* parent, KeyPressHandler handler)
    : QObject(parent), handler_(std::move(handler)) {}

bool KeyPressFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    QChar key;
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
        key = QChar(13);
    else if (!ke->text().isEmpty())
        key = ke->text().at(0);
    else
        return false; // not a character key
    handler_(watched, key);
    // True ends the event here; any non-null key lets the original event through unchanged.
    return key.isNull();
}

void onKeyPress(QWidget* w, KeyPressHandler handler) {
    w->installEventFilter(new KeyPressFilter(w, std::move(handler)));
}
