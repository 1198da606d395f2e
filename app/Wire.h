// SPDX-License-Identifier: MIT
#pragma once
// Connects the window's controls to its event handlers. A handler runs with its control as the
// sender, inside the application's error report, so that no failure crosses Qt's event loop.

#include "Dialogs.h"
#include "Unit1.h"
#include <app/widgets/KeyPressFilter.h>
#include <app/widgets/ListBox.h>
#include <app/widgets/ListDoubleClick.h>

#include <QRadioButton>

using EventHandler = void (TForm1::*)(QObject* Sender);
using KeyHandler = void (TForm1::*)(QObject* Sender, QChar& Key);

// Runs handler for each emission of signal; the signal's arguments are not passed on.
template <typename Sender, typename Signal>
void wire(TForm1* form, Sender* sender, Signal signal, EventHandler handler) {
    QObject::connect(sender, signal, form, [form, sender, handler] {
        runHandler(form, [&] { (form->*handler)(sender); });
    });
}

// Runs handler when the button becomes selected, by the user or in code, and not when it is
// cleared or clicked again while selected.
inline void wireSelected(TForm1* form, QRadioButton* button, EventHandler handler) {
    QObject::connect(button, &QRadioButton::toggled, form, [form, button, handler](bool selected) {
        if (selected)
            runHandler(form, [&] { (form->*handler)(button); });
    });
}

// Runs handler for every double-click on the list, its empty area included.
inline void wireDoubleClick(TForm1* form, TListBox* list, EventHandler handler) {
    onDoubleClick(list,
                  [form, list, handler] { runHandler(form, [&] { (form->*handler)(list); }); });
}

// Runs handler for each character typed into w; the handler may swallow it.
inline void wireKeyPress(TForm1* form, QWidget* w, KeyHandler handler) {
    onKeyPress(w, [form, handler](QObject* sender, QChar& key) {
        runHandler(form, [&] { (form->*handler)(sender, key); });
    });
}
