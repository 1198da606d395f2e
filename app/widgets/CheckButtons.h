// SPDX-License-Identifier: MIT
#pragma once
// A check box and a radio button that answer the mouse anywhere in their rectangle, as the window
// was laid out: the style's own click area ends with the caption's text, which leaves the rest of
// the designed width dead, by how much depending on the font. Keys and looks are Qt's.

#include <QCheckBox>
#include <QRadioButton>

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
