// The main window's synchronisation controls against the test server: the polling timer with its
// badges, and the download and upload buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "detail/handlers.h"
#include "shell/tcrdbgrid.h"
#include "shell/tfmain.h"
#include "sync/cloud.h"
#include "sync/polling.h"
#include "sync/tabelfunc.h"
#include "synctestsupport.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

class MainWindowSyncTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        syncSound = [this](const QString &f) { sounds << f; };
        AutoSyncUp = false;
        AutoSyncDown = false;
        window = std::make_unique<TFMain>();
        FMain = window.get();
        // The window was made after the tables opened: bind and hang its handlers as the start-up does.
        globals->Sluit_Tabellen();
        window->bindData(*globals);
        installDetailHandlers(*globals);
        window->installHandlers(*globals);
        registerSyncHooks(*globals);
        globals->Open_Tabellen();
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        resetSyncState();
        SyncTest::TearDown();
    }
    QString badge(const char *name) { return window->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    void click(const char *name) { QTest::mouseClick(window->findChild<QToolButton *>(QString::fromLatin1(name)), Qt::LeftButton); }

    std::unique_ptr<TFMain> window;
    QStringList sounds;
};

TEST_F(MainWindowSyncTest, PollingCountsAndTakesOverWhatDevicesSent)
{
    for (int i = 1; i <= 3; ++i)
        server->insert(u"kl0"_s, {{u"id"_s, testId(u"KL%1"_s.arg(i))}, {u"bonnr"_s, u"B%1"_s.arg(i)}, {u"datum"_s, u"07-03-2021"_s}});
    for (int i = 1; i <= 2; ++i)
        server->insert(u"og0"_s, {{u"id"_s, testId(u"OG%1"_s.arg(i))}, {u"naam"_s, u"Müller %1"_s.arg(i)}});
    server->insert(u"od0"_s, {{u"id"_s, testId(u"OD1"_s)}, {u"bestelnr"_s, u"A-1"_s}, {u"prijs"_s, 2.5}});

    // Before the start-up login the timer does nothing.
    QTest::qWait(1300);
    EXPECT_EQ(badge("BadgeKL"), u"0"_s);

    ASSERT_TRUE(loginCloud());
    LogInConnect = true;
    QTRY_COMPARE_WITH_TIMEOUT(badge("BadgeKL"), u"3"_s, 3000);
    EXPECT_EQ(badge("BadgeOG"), u"2"_s);
    EXPECT_EQ(badge("BadgeOD"), u"1"_s);
    EXPECT_EQ(globals->Bontable.recordCount(), 0); // automatic download is off

    AutoSyncDown = true;
    QTRY_COMPARE_WITH_TIMEOUT(globals->Bontable.recordCount(), 3, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(globals->OpdrachtgeverTable.recordCount(), 2, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(globals->OnderdeelTable.recordCount(), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(badge("BadgeKL"), u"0"_s, 3000);
    EXPECT_EQ(server->count(u"kl0"_s) + server->count(u"og0"_s) + server->count(u"od0"_s), 0);
    EXPECT_EQ(sounds.count(u"pop.mp3"_s), 3);
    ASSERT_TRUE(globals->Bontable.locate(u"id"_s, testId(u"KL2"_s)));
    EXPECT_TRUE(globals->Bontable.asBoolean(u"synced"_s));
    EXPECT_EQ(globals->Bontable.asString(u"datum"_s), u"2021-03-07"_s);
}

TEST_F(MainWindowSyncTest, ButtonsDownloadAndUploadTheMarkedRows)
{
    server->insert(u"od0"_s, {{u"id"_s, testId(u"OD7"_s)}, {u"bestelnr"_s, u"A-7"_s}, {u"omschr"_s, u"Koppeling €"_s}});
    click("SBDownloadOnderdeel");
    EXPECT_EQ(globals->OnderdeelTable.recordCount(), 1);
    EXPECT_EQ(sounds, QStringList{u"pop.mp3"_s});
    click("SBDownloadOnderdeel");
    EXPECT_EQ(sounds.last(), u"nono.mp3"_s);

    // The marked part goes to the active devices only.
    MaxSyncDev = 6;
    SyncDevs[2].actief = true;
    SyncDevs[5].actief = true;
    QTest::mouseClick(window->CRDBGridOnderdeel->viewport(), Qt::LeftButton, {},
                      window->CRDBGridOnderdeel->visualRect(window->CRDBGridOnderdeel->model()->index(0, 0)).center());
    ASSERT_EQ(window->CRDBGridOnderdeel->marks().size(), 1);
    click("SBUploadOnderdeel");
    EXPECT_EQ(sounds.last(), u"woosh.mp3"_s);
    for (int d = 1; d <= 6; ++d)
        EXPECT_EQ(server->count(u"od%1"_s.arg(d), u"id = '%1'"_s.arg(testId(u"OD7"_s))), d == 2 || d == 5 ? 1 : 0) << d;
    EXPECT_EQ(server->row(u"od5"_s, testId(u"OD7"_s)).value(u"omschr"_s).toString(), u"Koppeling €"_s);
}

// A server that drops the program's connection (as a restart does) gives one error box; the polling
// goes on under it, reconnects, and counts and takes over what arrives while the box is open.
TEST_F(MainWindowSyncTest, ServerErrorBoxLeavesThePollingRunning)
{
    ASSERT_TRUE(loginCloud());
    LogInConnect = true;
    AutoSyncDown = true;
    QTRY_COMPARE_WITH_TIMEOUT(badge("BadgeKL"), u"0"_s, 3000);
    QSqlQuery id(UniConnectionCloud().database());
    ASSERT_TRUE(id.exec(u"SELECT CONNECTION_ID()"_s) && id.next());
    const qlonglong connection = id.value(0).toLongLong();
    id.finish();

    const auto errorBoxes = [] {
        QList<QWidget *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"StandardErrorBox" && w->isVisible())
                boxes << w;
        return boxes;
    };
    // Watched from a timer of the test's own, since a box that holds the event loop would hold this
    // test's waiting too: rows go in while the box is open, and what the polling does with them is
    // noted while it is still open. The box is closed after a while, so a stalled polling fails
    // the test instead of hanging it.
    enum Step { WaitForBox, TakenOver, Counted };
    Step step = WaitForBox;
    int mostBoxes = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QList<QWidget *> boxes = errorBoxes();
        mostBoxes = std::max(mostBoxes, static_cast<int>(boxes.size()));
        if (clock.elapsed() > 40000) {
            for (QWidget *w : boxes)
                w->close();
            return;
        }
        if (boxes.isEmpty())
            return;
        if (step == WaitForBox && server->count(u"kl0"_s) == 0 && globals->Bontable.recordCount() == 0) {
            server->insert(u"kl0"_s, {{u"id"_s, testId(u"NA"_s)}, {u"bonnr"_s, u"77"_s}, {u"datum"_s, u"07-03-2021"_s}});
        } else if (step == WaitForBox && globals->Bontable.recordCount() == 1) {
            step = TakenOver;
            AutoSyncDown = false;
            server->insert(u"kl0"_s, {{u"id"_s, testId(u"NB"_s)}});
        } else if (step == TakenOver && badge("BadgeKL") == u"1"_s) {
            step = Counted;
        }
    });
    watch.start(100);

    server->exec(u"KILL CONNECTION %1"_s.arg(connection));
    QTRY_VERIFY_WITH_TIMEOUT(step == Counted || clock.elapsed() > 40000, 60000);
    EXPECT_EQ(step, Counted); // both while the box was open
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_EQ(sounds.count(u"pop.mp3"_s), 1);
    EXPECT_EQ(server->count(u"kl0"_s), 1);
    watch.stop();
    for (QWidget *w : errorBoxes())
        w->close();
}

} // namespace
