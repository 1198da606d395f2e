// SPDX-License-Identifier: MIT
#pragma once
// A group box with an integer tag, which the font page uses for its running decoration code.

#include <QGroupBox>

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
    int Tag = 0;
};
