// The welcome window of start-up.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "shell/klusvel.h"
#include "shell/tfwelkom.h"
#include "testsupport.h"
#include "widgets/clickablelabel.h"

using namespace klusvel;

namespace {

// Puts a welcome window into FWelkom for one test, as start-up does.
struct WelkomFixture : ::testing::Test {
    WelkomFixture() { startup().FWelkom = &window; }
    ~WelkomFixture() override { startup().FWelkom = nullptr; }
    TFWelkom window;
};

} // namespace

TEST_F(WelkomFixture, LinesTellTheLoginResult)
{
    window.Toon_Resultaat(true, 3);
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Verbinding met server OK."));
    EXPECT_EQ(window.Label2->text(), QStringLiteral("Devices: 3"));
    EXPECT_EQ(window.Label3->text(), QStringLiteral("Welkom bij Klusvel DeskTop."));

    window.Toon_Resultaat(false, 3);
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Geen verbinding met server."));
    EXPECT_EQ(window.Label2->text(), QString());
    EXPECT_EQ(window.Label3->text(), QString());
}

TEST_F(WelkomFixture, ClickOnThePictureEndsTheModalShowing)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Welkom"));
    bool shown = false;
    test::whenModalOpens([&](QWidget *w) {
        shown = w == &window;
        EXPECT_EQ(window.Label2->text(), QStringLiteral("Devices: 0"));
        QTest::mouseClick(window.findChild<ClickableLabel *>(QStringLiteral("Image1")), Qt::LeftButton);
    });
    Toon_FWelkom(true, 0);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.Timer1->isActive()); // the timer is never stopped
}

TEST_F(WelkomFixture, TimerRunsFromCreationSoALateShowingClosesAtOnce)
{
    EXPECT_EQ(window.Timer1->interval(), 7000);
    EXPECT_TRUE(window.Timer1->isActive());
    // A start-up slower than the timer: its tick is overdue when the window is shown, and the
    // window closes without anyone touching it.
    window.Timer1->start(20);
    QThread::msleep(60);
    Toon_FWelkom(false, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Geen verbinding met server."));
}

TEST_F(WelkomFixture, TicksWhileHiddenChangeNothing)
{
    window.Timer1Timer();
    window.Image1Click();
    EXPECT_FALSE(window.isVisible());
    test::whenModalOpens([&](QWidget *w) { w->close(); });
    Toon_FWelkom(true, 2); // still shows after those ticks
    EXPECT_FALSE(window.isVisible());
}
