// SPDX-License-Identifier: MIT
#pragma once
// Fusion with group boxes drawn the classic way: the frame's top line runs through the middle of
// the caption, so controls placed just under the caption stay inside the frame.

#include <QProxyStyle>

class WindowStyle : public QProxyStyle {
public:
    WindowStyle();

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget) const override;

private:
    static constexpr int captionIndent = 6;
};
