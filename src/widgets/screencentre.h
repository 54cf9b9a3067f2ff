#pragma once

#include <QScreen>
#include <QWidget>

namespace klusvel {

/// Moves a window to the middle of its screen's available area.
inline void centreOnScreen(QWidget &window)
{
    if (const QScreen *screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        window.move(available.center() - QPoint(window.width() / 2, window.height() / 2));
    }
}

} // namespace klusvel
