// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/WindowPlace.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// A usual frame: a 30-pixel title bar and 4-pixel borders.
const QMargins kAssumedFrame(4, 30, 4, 4);

// Shifts `start` back so the span ends inside the area, then never before the area's start.
// Example: start 1800, length 300, area 0 to 1920 gives 1620. If length is 2000, the result is 0.
int Fit(int start, int length, int areaStart, int areaLength) {
    const int end = areaStart + areaLength;
    if (start + length > end) start = end - length;
    return std::max(start, areaStart);
}

}  // namespace

QPoint PlaceInside(const QRect& frame, const QRect& available) {
    // An empty area (no screen geometry) leaves the window where it was given.
    if (available.isEmpty()) return frame.topLeft();
    return {Fit(frame.x(), frame.width(), available.x(), available.width()),
            Fit(frame.y(), frame.height(), available.y(), available.height())};
}

void MoveOnScreen(QWidget* window, const QPoint& given) {
    QScreen* screen = QGuiApplication::screenAt(given);
    if (!screen) screen = QGuiApplication::primaryScreen();
    QMargins frame = kAssumedFrame;
    // Real frame margins exist only once the native window does. An unchanged frameGeometry means
    // none are reported yet, so the assumed margins stay.
    if (window->isVisible() || window->testAttribute(Qt::WA_WState_Created)) {
        const QRect outer = window->frameGeometry(), inner = window->geometry();
        if (outer != inner)
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
    }
    // The client size plus the frame margins, so the whole outer rectangle is kept on screen.
    const QSize outerSize = window->size().grownBy(frame);
    // With no screen at all, the window goes to `given` unadjusted.
    window->move(screen ? PlaceInside(QRect(given, outerSize), screen->availableGeometry()) : given);
}
