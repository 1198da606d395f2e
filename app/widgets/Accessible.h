// SPDX-License-Identifier: MIT
#pragma once
// What screen readers learn about the window, where Qt's own accessible interfaces fall short.
// The names and descriptions themselves stand in the form files, beside each control.
//
// - A control hidden on purpose (the hidden state fields, the composer buttons) is not there at
//   all: the pages and group boxes list only the children that are not hidden, and the hidden
//   ones report no text, so not even a change of their contents reaches the accessibility bus.
// - A combo box speaks with its own accessible name. On Linux Qt names it after its current text
//   and leaves the label to a relation, which for our boxes points at the surrounding group box
//   only (and screen readers ignore a label that is an ancestor), so a listener would hear "なし"
//   in place of "サイズ (size)". Its text stays available as its value.

class QWidget;

// Installs these interfaces for every widget created afterwards. Safe to call more than once.
void installAccessibleInterfaces();

// Once all the controls of window are made and placed: gives the pages and the controls hidden
// then the interfaces above, which depend on where a widget lies and whether it is hidden.
// A control hidden then stays concealed should it ever be shown.
void settleAccessibleInterfaces(QWidget* window);
