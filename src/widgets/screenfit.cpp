#include "widgets/screenfit.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace klusvel {

namespace {

int overlapArea(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

QScreen *screenOf(const QWidget &window)
{
    if (QScreen *screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

/// The smallest frame the window can take: its minimum size (or its layout's) with its decoration.
QSize minimumFrame(const QWidget &window, const QMargins &margins)
{
    QSize minimum = window.minimumSize();
    if (minimum.isEmpty() && window.layout())
        minimum = window.minimumSizeHint().expandedTo(minimum);
    return minimum.grownBy(margins);
}

/// Gives the window the frame, which fitFrameInto already kept at least its minimum.
void applyFrame(QWidget &window, const QRect &frame, const QMargins &margins)
{
    const QSize size = frame.size().shrunkBy(margins).boundedTo(window.maximumSize());
    if (size != window.size())
        window.resize(size);
    // A top-level widget's position is that of its frame.
    if (frame.topLeft() != window.pos())
        window.move(frame.topLeft());
}

QRect outerFrame(const QWidget &window, const QMargins &margins)
{
    return QRect(window.pos(), window.size().grownBy(margins));
}

} // namespace

QRect fitFrameInto(const QRect &frame, const QRect &available, const QSize &minimum)
{
    if (!available.isValid())
        return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()).expandedTo(minimum));
    // Past the right or bottom edge first, then past the left or top: a frame larger than the area
    // ends at its top left corner.
    fitted.moveLeft(std::max(available.left(), std::min(fitted.left(), available.right() - fitted.width() + 1)));
    fitted.moveTop(std::max(available.top(), std::min(fitted.top(), available.bottom() - fitted.height() + 1)));
    return fitted;
}

QMargins windowFrameMargins(const QWidget &window)
{
    if (!window.isWindow() || window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    if (window.isVisible() && frame != inner)
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    // Not shown yet: the window manager has not told its decoration. A title bar a little higher
    // than the style's, and a thin border, is what the common window managers draw.
    const int border = 4;
    const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border;
    return {border, titleBar, border, border};
}

QScreen *screenForPlacement(const QRect &frame)
{
    QScreen *best = nullptr;
    int bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const int area = overlapArea(frame, screen->availableGeometry());
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

void fitToScreen(QWidget &window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QMargins margins = windowFrameMargins(window);
    applyFrame(window,
               fitFrameInto(outerFrame(window, margins), screen->availableGeometry(), minimumFrame(window, margins)),
               margins);
}

void centreInScreen(QWidget &window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QMargins margins = windowFrameMargins(window);
    const QRect available = screen->availableGeometry();
    QRect frame = outerFrame(window, margins);
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveCenter(available.center());
    applyFrame(window, fitFrameInto(frame, available, minimumFrame(window, margins)), margins);
}

void restorePlacement(QWidget &window, const QRect &geometry)
{
    const QMargins margins = windowFrameMargins(window);
    const QRect frame = geometry.marginsAdded(margins);
    QScreen *screen = screenForPlacement(frame);
    if (!screen) {
        window.setGeometry(geometry);
        return;
    }
    if (window.isWindow() && window.screen() != screen)
        window.setScreen(screen);
    applyFrame(window, fitFrameInto(frame, screen->availableGeometry(), minimumFrame(window, margins)), margins);
}

} // namespace klusvel
