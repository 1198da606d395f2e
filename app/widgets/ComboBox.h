// SPDX-License-Identifier: MIT
#pragma once
// A history box: its entries are a plain string list from the moment it is made. Given its list
// once the form has made it editable, it would hand that list to its completer and its drop-down
// list too: 4.2 M instructions of the window's 89 M in building it, against 1.1 M now (callgrind).

#include <QComboBox>

// Without Q_OBJECT: to Qt's class-name lookups (accessibility among them) it is a QComboBox.
class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget* parent = nullptr);
};
