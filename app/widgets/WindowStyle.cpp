// SPDX-License-Identifier: MIT
#include "WindowStyle.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

#include <algorithm>

int WindowStyle::inkBelowLineTop(const QFontMetrics& metrics, const QString& text) {
    if (text.isEmpty())
        return 0;
    return metrics.ascent() + metrics.tightBoundingRect(text).top();
}

WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int WindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return indicatorSize;
    // Qt counts a check box's spacing from the square's last pixel, a radio button's from the
    // pixel after it: both captions start captionGap pixels after the square.
    case PM_CheckBoxLabelSpacing:
        return captionGap + 1;
    case PM_RadioButtonLabelSpacing:
        return captionGap;
    // A push button's contents lie inside this frame.
    case PM_DefaultFrameWidth:
        if (qobject_cast<const QPushButton*>(widget))
            return buttonEdge;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect WindowStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                                  const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
    if (cc != CC_GroupBox || !box || (sc != SC_GroupBoxLabel && sc != SC_GroupBoxFrame))
        return QProxyStyle::subControlRect(cc, opt, sc, widget);
    // The caption at the top, set in from the left, one text line high.
    const QRect label =
        box->text.isEmpty()
            ? QRect()
            : QRect(captionIndent, 0, box->fontMetrics.horizontalAdvance(box->text) + 1,
                    box->fontMetrics.height());
    if (sc == SC_GroupBoxLabel)
        return label.translated(0, -inkBelowLineTop(box->fontMetrics, box->text));
    QRect frame = opt->rect;
    frame.setTop(label.isEmpty() ? 0 : label.center().y());
    return frame;
}

void WindowStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                     const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
    if (cc != CC_GroupBox || !box || box->text.isEmpty()) {
        QProxyStyle::drawComplexControl(cc, opt, p, widget);
        return;
    }
    // An etched frame whose top line runs through the caption, cut where the caption stands.
    const QRect label = subControlRect(cc, opt, SC_GroupBoxLabel, widget).adjusted(-2, 0, 2, 0);
    if (box->subControls & SC_GroupBoxFrame) {
        p->save();
        p->setClipRegion(QRegion(opt->rect).subtracted(QRegion(label)));
        qDrawShadeRect(p, subControlRect(cc, opt, SC_GroupBoxFrame, widget), opt->palette, true, 1,
                       0);
        p->restore();
    }
    QStyleOptionGroupBox labelOnly(*box);
    labelOnly.subControls = SC_GroupBoxLabel;
    QProxyStyle::drawComplexControl(cc, &labelOnly, p, widget);
}
