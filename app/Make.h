#pragma once
// Creates a child control with its object name and its place in the container.

#include "Controls.h"

#include <QString>

template <typename W> W* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    place(widget, x, y, w, h);
    return widget;
}

// Runs a handler of the window for a signal, with the application's error report.
#define MIRELO_HANDLER(form, method, sender)                                                       \
    [form] { runHandler(form, [form] { form->method(sender); }); }
