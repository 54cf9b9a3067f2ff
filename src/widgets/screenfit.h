#pragma once

#include <QMargins>
#include <QRect>

class QScreen;
class QWidget;

namespace klusvel {

/// Where a window's outer frame goes inside a screen's available area: sized down to the area when
/// larger (but not below `minimum`), then moved so that no edge lies outside it. A frame that can't
/// shrink enough keeps its top left corner, with the title bar and the menu, inside the area. A
/// frame that already fits stays where it is.
QRect fitFrameInto(const QRect &frame, const QRect &available, const QSize &minimum = {});

/// The decoration around a top-level window: what the window manager reported once the window was
/// shown, before that an estimate of a title bar and a thin border, so that a window placed before
/// it is shown still keeps its title bar on the screen.
QMargins windowFrameMargins(const QWidget &window);

/// The screen a placement belongs on: the one that holds most of it, else the primary screen (a
/// screen that was there when the placement was saved may be gone).
QScreen *screenForPlacement(const QRect &frame);

/// Keeps a top-level window inside the available area of its screen (the taskbar and panels left
/// out): larger than the area it is sized down, down to its minimum size, and moved so that its
/// frame, title bar included, lies inside the area and never at negative coordinates. A window
/// that already fits is left alone.
void fitToScreen(QWidget &window);

/// As fitToScreen, and centred in the available area.
void centreInScreen(QWidget &window);

/// Puts a window at a placement saved earlier (its inner geometry), moved and sized onto the screen
/// that now holds most of it, or the primary screen when that screen is gone or smaller.
void restorePlacement(QWidget &window, const QRect &geometry);

} // namespace klusvel
