// SPDX-License-Identifier: MIT
#include "WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace place {

QPoint titleBarOnScreen(const QPoint& place, const QSize& titleBar, const QList<QRect>& available) {
    if (available.isEmpty())
        return place;
    const QRect bar(place, titleBar);
    // The screen the bar overlaps most; off every screen, the nearest.
    const QRect* screen = &available.first();
    qint64 most = 0;
    qint64 nearest = -1;
    for (const QRect& area : available) {
        // Without a common area this is a null rectangle, 0 by 0, so the overlap is 0 and never
        // negative.
        const QRect common = area.intersected(bar);
        const qint64 overlap = qint64(common.width()) * common.height();
        // The gap between bar and screen along one axis, 0 where their ranges meet: a bar starting
        // at x = 2000 beside a screen ending at 1919 gives 81.
        const qint64 dx = std::max({0, area.left() - bar.right(), bar.left() - area.right()});
        const qint64 dy = std::max({0, area.top() - bar.bottom(), bar.top() - area.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        // Distance counts only until some screen overlaps the bar; from then on only a larger
        // overlap wins. The -1 in nearest lets the first screen in, and on a tie the earlier one
        // stays.
        if (overlap > most || (most == 0 && overlap == 0 && (nearest < 0 || distance < nearest))) {
            screen = &area;
            most = overlap;
            nearest = distance;
        }
    }
    // A bar wider or higher than the screen keeps its left or top edge on it.
    const auto within = [](int at, int length, int first, int room) {
        // On a screen from 0 to 1920, a bar 800 wide at 1500 moves to 1120. One 2000 wide would
        // get -80, which the outer max raises to 0.
        return std::max(first, std::min(at, first + room - length));
    };
    return {within(place.x(), titleBar.width(), screen->left(), screen->width()),
            within(place.y(), titleBar.height(), screen->top(), screen->height())};
}

QPoint titleBarOnScreen(const QWidget* window, const QPoint& place) {
    QList<QRect> available;
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        available.append(screen->availableGeometry());
    const QRect frame = window->frameGeometry();
    // The frame's height above the contents, which is 0 as long as no frame is known; the style's
    // metric then stands in.
    const int shownTitle = window->geometry().top() - frame.top();
    const int title =
        shownTitle > 0 ? shownTitle : window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return titleBarOnScreen(place, QSize(std::max(frame.width(), window->width()), title),
                            available);
}

bool platformReportsWindowPlace(const QString& platformName) {
    // Compared by prefix, so that variants such as "wayland-egl" count too.
    return !platformName.startsWith(QLatin1String("wayland"));
}

} // namespace place
