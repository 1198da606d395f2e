// SPDX-License-Identifier: MIT
#include "PlainToolTip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

// Answers the tool tip event in Qt's place, with the text escaped and wrapped in a paragraph.
bool PlainToolTipFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* w = static_cast<QWidget*>(watched);
    auto* he = static_cast<QHelpEvent*>(event);
    // The pre style keeps line breaks and runs of spaces, which rich text would fold together.
    QToolTip::showText(he->globalPos(),
                       QStringLiteral("<p style='white-space:pre'>") +
                           w->toolTip().toHtmlEscaped() + QStringLiteral("</p>"),
                       w);
    return true;
}

void keepToolTipPlain(QWidget* w) {
    w->installEventFilter(new PlainToolTipFilter(w));
}
