// SPDX-License-Identifier: MIT
#pragma once
// Where the window may stand: with its title bar on a screen, where it can be seen and dragged.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace place {

// The place nearest to `place` at which the title bar (as wide as the window's frame, as high as
// the title bar, from the frame's top left corner) lies whole inside the available area of one
// screen: the one the bar overlaps most, else the nearest. A place already inside stays.
QPoint titleBarOnScreen(const QPoint& place, const QSize& titleBar, const QList<QRect>& available);

// The same for a top-level window on the screens of this display; before the window is shown its
// title bar's height is the style's.
QPoint titleBarOnScreen(const QWidget* window, const QPoint& place);

// Whether a program learns where its window stands on this platform: not under Wayland.
bool platformReportsWindowPlace(const QString& platformName);

} // namespace place
