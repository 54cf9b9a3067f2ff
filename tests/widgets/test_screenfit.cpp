/*
 * Tests how windows are placed on the screen. fitFrameInto is checked as plain rectangle
 * arithmetic against a fixed area. fitToScreen, centreInScreen and restorePlacement act on real
 * widgets and are checked against the primary screen's available geometry. For a widget that is
 * not shown, the outer frame is rebuilt from pos() and the client size grown by
 * windowFrameMargins, because pos() of a top-level window is its frame's corner.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "widgets/screenfit.h"

using namespace klusvel;

namespace {

// One placement case: a label printed on failure, the frame to fit, an optional minimum size
// (empty in most cases) and the rectangle fitFrameInto must return.
struct FitCase {
    const char *what;
    QRect frame;
    QSize minimum;
    QRect expected;
};

// A 1024x768 screen with a 32-pixel panel at the top.
const QRect available(0, 32, 1024, 736);

class FitFrame : public testing::TestWithParam<FitCase> {};

TEST_P(FitFrame, LandsInsideTheAvailableArea)
{
    const FitCase &c = GetParam();
    EXPECT_EQ(fitFrameInto(c.frame, available, c.minimum), c.expected) << c.what;
}

// Traced against the area x 0..1023, y 32..767. Off the right and bottom: 900+400 passes 1024, so
// x becomes 1024-400 = 624, and 700+300 passes 768, so y becomes 768-300 = 468. The wide frame is
// cut to width 1024 and moved down to 32, and its height 727 stays because it fits in 736. A
// 1100x800 minimum wins over the 1024x736 area, and the frame starts at the area's top-left
// corner.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitFrame,
    testing::Values(FitCase{"fits: stays", {100, 100, 400, 300}, {}, {100, 100, 400, 300}},
                    FitCase{"centred wider than the screen", {-91, 20, 1204, 727}, {}, {0, 32, 1024, 727}},
                    FitCase{"larger both ways", {-50, -50, 2000, 1500}, {}, available},
                    FitCase{"off the right and bottom", {900, 700, 400, 300}, {}, {624, 468, 400, 300}},
                    FitCase{"on a screen that is gone", {3000, 200, 400, 300}, {}, {624, 200, 400, 300}},
                    FitCase{"under the panel", {10, 0, 400, 300}, {}, {10, 32, 400, 300}},
                    FitCase{"minimum larger than the area", {300, 300, 400, 300}, {1100, 800}, {0, 32, 1100, 800}}));

TEST(FitToScreen, SizesDownAndMovesABigWindowOntoItsScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // The window is 180 wider and 40 taller than the area and sits 91 and 20 pixels above and left
    // of it, so both its size and its position must change.
    window.resize(area.width() + 180, area.height() + 40);
    window.move(area.left() - 91, area.top() - 20);
    fitToScreen(window);
    const QMargins margins = windowFrameMargins(window);
    EXPECT_GT(margins.top(), 0) << "a window not shown yet keeps room for its title bar";
    // The frame is rebuilt from the outer corner and the grown client size, so the check includes
    // the reserved title bar.
    EXPECT_TRUE(area.contains(QRect(window.pos(), window.size().grownBy(margins))));

    window.show();
    // Once the window is exposed the window system supplies a real frame, so the second fit is
    // checked on frameGeometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    fitToScreen(window);
    EXPECT_TRUE(area.contains(window.frameGeometry())) << "shown, it still fits";
}

TEST(FitToScreen, LeavesAWindowThatFitsWhereItIs)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(area.left() + 50, area.top() + 60, 300, 200);
    const QRect before = window.geometry();
    fitToScreen(window);
    EXPECT_EQ(window.geometry(), before);
}

TEST(FitToScreen, CentresWithinTheArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // Twice the area's width forces the frame to be cut to exactly the area's width, which is
    // checked below along with vertical centring to within a pixel.
    window.resize(area.width() * 2, 200);
    centreInScreen(window);
    const QRect frame(window.pos(), window.size().grownBy(windowFrameMargins(window)));
    EXPECT_TRUE(area.contains(frame));
    EXPECT_EQ(frame.width(), area.width());
    EXPECT_NEAR(frame.center().y(), area.center().y(), 1);
}

TEST(RestorePlacement, MovesASavedPlacementFromAScreenThatIsGoneOntoThisOne)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct {
        const char *what;
        QRect saved;
    } cases[] = {{"right of the screen", {area.right() + 500, area.top() + 10, 300, 200}},
                 {"at negative coordinates", {-1500, -400, 300, 200}},
                 {"larger than the screen", {0, 0, area.width() + 400, area.height() + 300}}};
    for (const auto &c : cases) {
        QWidget window;
        // A minimum size that a restored placement must keep even when it shrinks the saved size
        // to the screen.
        window.setMinimumSize(120, 80);
        restorePlacement(window, c.saved);
        const QRect frame(window.pos(), window.size().grownBy(windowFrameMargins(window)));
        EXPECT_TRUE(area.contains(frame)) << c.what;
        EXPECT_GE(window.width(), 120) << c.what;
    }
}

TEST(RestorePlacement, KeepsAPlacementThatFits)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    const QRect saved(area.left() + 40, area.top() + 70, 320, 240);
    restorePlacement(window, saved);
    const QMargins margins = windowFrameMargins(window);
    // The saved rectangle is treated as the client area: it sits inside the frame, offset by the
    // left and top margins from the outer corner.
    EXPECT_EQ(QRect(window.pos() + QPoint(margins.left(), margins.top()), window.size()), saved);
}

} // namespace
