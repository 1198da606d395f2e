// SPDX-License-Identifier: MIT
#pragma once
// Tool tips shown exactly as they stand, even when they look like markup.

#include <QObject>

class QWidget;

// Shows the watched widget's tool tip as plain text in place of Qt's guess.
class PlainToolTipFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows w's tool tip, whatever it is set to, as plain text.
void keepToolTipPlain(QWidget* w);
