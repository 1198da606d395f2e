// SPDX-License-Identifier: MIT
#include "WindowStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QRect WindowStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                                  const QWidget* widget) const {
    QRect r = QProxyStyle::subControlRect(cc, opt, sc, widget);
    if (cc != CC_GroupBox)
        return r;
    if (sc == SC_GroupBoxLabel)
        return r.translated(captionIndent, 0);
    if (sc == SC_GroupBoxFrame) {
        const QRect label = QProxyStyle::subControlRect(cc, opt, SC_GroupBoxLabel, widget);
        r = opt->rect;
        r.setTop(label.isEmpty() ? 0 : label.center().y());
    }
    return r;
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
