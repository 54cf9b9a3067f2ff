// The main window's synchronisation controls against the test server: the polling timer with its
// badges, and the download and upload buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "mainwindowsynctest.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "shell/tfmain_dragdrop.h"
#include "sync/cloud.h"
#include "sync/polling.h"
#include "sync/serverthread.h"
#include "sync/tabelfunc.h"
#include "synctestsupport.h"
#include "widgets/dbcontrols.h"
#include "widgets/tcrdbgrid.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"
#include "workorder/model.h"
#include "workorder/tfgb.h"
#include "workorder/tfspec.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

TEST_F(MainWindowSyncTest, PollingCountsAndTakesOverWhatDevicesSent)
{
    for (int i = 1; i <= 3; ++i)
        server->insert(
            u"kl0"_s,
            {{u"id"_s, testId(u"KL%1"_s.arg(i))}, {u"bonnr"_s, u"B%1"_s.arg(i)}, {u"datum"_s, u"07-03-2021"_s}});
    for (int i = 1; i <= 2; ++i)
        server->insert(u"og0"_s, {{u"id"_s, testId(u"OG%1"_s.arg(i))}, {u"naam"_s, u"Müller %1"_s.arg(i)}});
    server->insert(u"od0"_s, {{u"id"_s, testId(u"OD1"_s)}, {u"bestelnr"_s, u"A-1"_s}, {u"prijs"_s, 2.5}});

    // Before the start-up login the timer does nothing.
    QTest::qWait(1300);
    EXPECT_EQ(badge("BadgeKL"), u"0"_s);

    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;
    QTRY_COMPARE_WITH_TIMEOUT(badge("BadgeKL"), u"3"_s, 3000);
    EXPECT_EQ(badge("BadgeOG"), u"2"_s);
    EXPECT_EQ(badge("BadgeOD"), u"1"_s);
    EXPECT_EQ(globals->Bontable.recordCount(), 0); // automatic download is off

    eigenschappen().AutoSyncDown = true;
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
    syncState().MaxSyncDev = 6;
    syncState().SyncDevs[2].actief = true;
    syncState().SyncDevs[5].actief = true;
    QTest::mouseClick(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel")->viewport(), Qt::LeftButton, {},
                      test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel")
                          ->visualRect(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel")->model()->index(0, 0))
                          .center());
    ASSERT_EQ(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel")->marks().size(), 1);
    click("SBUploadOnderdeel");
    EXPECT_EQ(sounds.last(), u"woosh.mp3"_s);
    for (int d = 1; d <= 6; ++d)
        EXPECT_EQ(server->count(u"od%1"_s.arg(d), u"id = '%1'"_s.arg(testId(u"OD7"_s))), d == 2 || d == 5 ? 1 : 0) << d;
    EXPECT_EQ(server->row(u"od5"_s, testId(u"OD7"_s)).value(u"omschr"_s).toString(), u"Koppeling €"_s);
}

TEST_F(MainWindowSyncTest, AWorkOrderWithNegativeHoursBlocksNoDownload)
{
    // Such a record sorts first and is current whenever the download reopens the table.
    base->execSql({u"INSERT INTO bon (id, bonnr, werk1, numodd, aantal1, prijs1) VALUES "
                   "('AAAAAAAAAAAAAA1', 'neg', -0.5, 1, 2, 10)"_s});
    globals->Sluit_Tabellen();
    globals->Open_Tabellen();
    QStringList errors;
    setStandardErrorSink([&errors](const QString &text) { errors << text; });
    const auto cell = [this](QTableWidget *grid, int col, int row) { return FinancieelPage::cellText(grid, col, row); };
    ASSERT_EQ(cell(test::child<QTableWidget>(*window, "StringGridWeek"), 8, 2), u"-00:30"_s);

    server->insert(
        u"kl0"_s,
        {{u"id"_s, testId(u"KL1"_s)}, {u"bonnr"_s, u"B1"_s}, {u"datum"_s, u"07-03-2021"_s}, {u"werk2"_s, -1.5}});
    click("SBDownloadBon");
    click("SBDownloadBon");
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"KL2"_s)}, {u"bonnr"_s, u"B2"_s}, {u"werk3"_s, 2.0}});
    click("SBDownloadBon");
    setStandardErrorSink({});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(globals->Bontable.recordCount(), 3);
    EXPECT_EQ(sounds, (QStringList{u"pop.mp3"_s, u"nono.mp3"_s, u"pop.mp3"_s}));
    EXPECT_EQ(server->count(u"kl0"_s), 0);
    // Each work order shows its own figures.
    globals->Bontable.first();
    ASSERT_TRUE(globals->Bontable.locate(u"id"_s, testId(u"KL2"_s)));
    EXPECT_EQ(cell(test::child<QTableWidget>(*window, "StringGridWeek"), 8, 2), u"02:00"_s);
    EXPECT_EQ(cell(test::child<QTableWidget>(*window, "StringGridTot"), 1, 0), u"0,00"_s);
    ASSERT_TRUE(globals->Bontable.locate(u"id"_s, testId(u"KL1"_s)));
    EXPECT_EQ(cell(test::child<QTableWidget>(*window, "StringGridWeek"), 8, 2), u"-01:30"_s);
    globals->Bontable.first();
    EXPECT_EQ(cell(test::child<QTableWidget>(*window, "StringGridWeek"), 8, 2), u"-00:30"_s);
    EXPECT_EQ(cell(test::child<QTableWidget>(*window, "StringGridTot"), 1, 0), u"20,00"_s);
}

// A work order that comes in while the day or parts window is open neither receives what the window
// writes nor replaces the work order under it: the download waits until the window has closed.
TEST_F(MainWindowSyncTest, ADownloadWaitsForAnOpenDayOrPartsWindow)
{
    startup().FSpec = new TFSpec(window.get());
    startup().FGB = new TFGB(window.get());
    {
        QSqlQuery q(QSqlDatabase::database(kLocalConnection));
        ASSERT_TRUE(q.exec(u"INSERT INTO bon (id, bonnr, numodd, bestelnr1, aantal1, prijs1) "
                           "VALUES ('LOCAL', 'L-1', 1, 'A', 1, 5)"_s));
    }
    globals->Sluit_Tabellen();
    globals->Open_Tabellen();
    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;
    eigenschappen().AutoSyncDown = true;

    int expected = 1; // work orders in the list: nothing is downloaded while a window is open
    const std::pair<const char *, std::function<void()>> windows[] = {
        {"day",
         [this, &expected] {
             whenModalOpens([this, &expected](QWidget *) {
                 server->insert(u"kl0"_s,
                                {{u"id"_s, testId(u"KLDAY"_s)}, {u"bonnr"_s, u"D-1"_s}, {u"datum"_s, u"07-03-2021"_s}});
                 QTest::qWait(2500); // the polling ticks meanwhile
                 EXPECT_EQ(FGlobals->Bontable.recordCount(), expected);
                 startup().FSpec->TimePicker1->setTime(QTime(6, 0));
                 QTest::mouseClick(startup().FSpec->BitBtnOK, Qt::LeftButton);
             });
             Toon_FSpec(1);
         }},
        {"parts",
         [this, &expected] {
             whenModalOpens([this, &expected](QWidget *) {
                 server->insert(
                     u"kl0"_s, {{u"id"_s, testId(u"KLPART"_s)}, {u"bonnr"_s, u"P-1"_s}, {u"datum"_s, u"07-03-2021"_s}});
                 QTest::qWait(2500);
                 EXPECT_EQ(FGlobals->Bontable.recordCount(), expected);
                 startup().FGB->EditBestelnr->setText(u"B"_s);
                 QTest::mouseClick(startup().FGB->BitBtnOK, Qt::LeftButton);
             });
             Toon_FGB(1, 1);
         }},
    };
    for (const auto &[name, open] : windows) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(globals->Bontable.locate(u"id"_s, u"LOCAL"_s));
        open();
        ++expected;
        ASSERT_TRUE(waitUntil([&] { return globals->Bontable.recordCount() == expected; }, 5000))
            << globals->Bontable.recordCount();
    }
    // What the windows wrote went into the local work order only.
    ASSERT_TRUE(globals->Bontable.locate(u"id"_s, u"LOCAL"_s));
    EXPECT_DOUBLE_EQ(globals->Bontable.asFloat(u"werk1"_s), 6.0);
    EXPECT_EQ(globals->Bontable.asString(u"bestelnr1"_s), u"B"_s);
    for (const QString &tag : {u"KLDAY"_s, u"KLPART"_s}) {
        ASSERT_TRUE(globals->Bontable.locate(u"id"_s, testId(tag)));
        EXPECT_DOUBLE_EQ(globals->Bontable.asFloat(u"werk1"_s), 0.0);
        EXPECT_EQ(globals->Bontable.asInteger(u"numodd"_s), 0);
        EXPECT_TRUE(globals->Bontable.asBoolean(u"synced"_s));
    }
}

// While a drag is under way the polling counts but does not download: a download would change the
// work order the drop then writes into.
TEST_F(MainWindowSyncTest, ADownloadWaitsForADragInProgress)
{
    {
        QSqlQuery q(QSqlDatabase::database(kLocalConnection));
        ASSERT_TRUE(q.exec(u"INSERT INTO bon (id, bonnr) VALUES ('LOCAL', 'L-1')"_s));
        ASSERT_TRUE(q.exec(u"INSERT INTO onderdeel (id, bestelnr, prijs) VALUES ('PART', 'A-1', 3)"_s));
    }
    globals->Sluit_Tabellen();
    globals->Open_Tabellen();
    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;
    eigenschappen().AutoSyncDown = true;
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"KLDRAG"_s)}, {u"bonnr"_s, u"D-1"_s}, {u"datum"_s, u"07-03-2021"_s}});

    int duringDrag = -1;
    // The count comes back from the server while the drag is still under way.
    sleepGestart = [&](const QMimeData &) {
        window->Timer2Timer();
        QTRY_COMPARE_WITH_TIMEOUT(badge("BadgeKL"), u"1"_s, 5000);
        duringDrag = globals->Bontable.recordCount();
    };
    TCRDBGrid *parts = test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel");
    const QPoint at = parts->visualRect(parts->model()->index(0, 1)).center();
    QTest::mousePress(parts->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, at + QPoint(6, 0), parts->viewport()->mapToGlobal(at + QPoint(6, 0)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(parts->viewport(), &move);
    QTest::mouseRelease(parts->viewport(), Qt::LeftButton, {}, at + QPoint(6, 0));
    sleepGestart = {};

    EXPECT_EQ(duringDrag, 1);
    EXPECT_EQ(badge("BadgeKL"), u"1"_s);
    window->Timer2Timer();
    QTRY_COMPARE_WITH_TIMEOUT(globals->Bontable.recordCount(), 2, 5000);
}

// A server that drops the program's connection (as a restart does) gives one error box; the polling
// goes on under it, reconnects, and counts and takes over what arrives while the box is open.
TEST_F(MainWindowSyncTest, ServerErrorBoxLeavesThePollingRunning)
{
    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;
    eigenschappen().AutoSyncDown = true;
    QTRY_COMPARE_WITH_TIMEOUT(badge("BadgeKL"), u"0"_s, 3000);
    // Every connection of the program's account goes: the window's, the polling's server thread's
    // and those the other server threads keep open from earlier work in this process (they live as
    // long as the process, so a test run before this one, or a repeat of it, leaves them there).
    const auto programConnections = [this] { return server->connectionsOf(UniConnectionCloud().username()); };
    const auto connectionId = [](const CloudConnection &c) {
        QSqlQuery q(c.database());
        return q.exec(u"SELECT CONNECTION_ID()"_s) && q.next() ? q.value(0).toLongLong() : 0;
    };
    qlonglong pollingConnection = 0;
    serverThread().run([&](CloudConnection &c) { pollingConnection = connectionId(c); });
    const QList<qlonglong> connections = programConnections();
    ASSERT_TRUE(connections.contains(connectionId(UniConnectionCloud())));
    ASSERT_TRUE(connections.contains(pollingConnection));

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
            server->insert(u"kl0"_s,
                           {{u"id"_s, testId(u"NA"_s)}, {u"bonnr"_s, u"77"_s}, {u"datum"_s, u"07-03-2021"_s}});
        } else if (step == WaitForBox && globals->Bontable.recordCount() == 1) {
            step = TakenOver;
            eigenschappen().AutoSyncDown = false;
            server->insert(u"kl0"_s, {{u"id"_s, testId(u"NB"_s)}});
        } else if (step == TakenOver && badge("BadgeKL") == u"1"_s) {
            step = Counted;
        }
    });
    watch.start(100);

    for (const qlonglong connection : connections)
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

// The work-order page shows the work order the download leaves current, with its own figures: not
// the empty figures of a record still being stored, nor those of the work order current before.
TEST_F(MainWindowSyncTest, AfterADownloadThePageShowsTheCurrentWorkOrdersFigures)
{
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"KL1"_s)},
                              {u"bonnr"_s, u"B1"_s},
                              {u"datum"_s, u"07-03-2021"_s},
                              {u"werk3"_s, 2.0},
                              {u"uurprijswerk"_s, 40.0}});
    click("SBDownloadBon");
    ASSERT_EQ(globals->Bontable.recordCount(), 1);
    ASSERT_EQ(globals->Bontable.value(u"bonnr"_s).toString(), u"B1"_s);
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridWeek"), 8, 2), u"02:00"_s);
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridTot"), 1, 0), u"80,00"_s);
}

} // namespace

namespace {

int distinctLocalIds()
{
    QSqlQuery q(QSqlDatabase::database(kLocalConnection, false));
    if (!q.exec(u"SELECT COUNT(DISTINCT id) FROM bon"_s) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// A download of a few thousand rows runs beside the window's painting: the test's own timer keeps
// firing while it is under way, and a download longer than a second shows its rows so far in the
// status bar and in the list. The window's clock holds its ticks until the download is done.
TEST_F(MainWindowSyncTest, TheWindowRunsOnDuringALargeDownload)
{
    constexpr int kRows = 3000;
    server->putWorkOrders(kRows);
    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;

    int partWay = 0;
    int ticksWhileDownloading = 0;
    bool progressShown = false;
    QStringList clock;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int stored = globals->Bontable.recordCount();
        if (stored > 0 && stored < kRows)
            ++partWay;
        if (downloadRunning())
            ++ticksWhileDownloading;
        if (auto *progress = window->findChild<QLabel *>(u"SyncProgress"_s); progress && progress->isVisible())
            progressShown = true;
        if (downloadRunning() && (clock.isEmpty() || clock.last() != window->panelText(1)))
            clock << window->panelText(1);
    });
    watch.start(5);
    QElapsedTimer took;
    took.start();
    eigenschappen().AutoSyncDown = true;
    QTRY_COMPARE_WITH_TIMEOUT(globals->Bontable.recordCount(), kRows, 120000);
    const qint64 ms = took.elapsed();
    watch.stop();

    EXPECT_GE(ticksWhileDownloading, 3);
    if (ms > 3000) {
        EXPECT_GE(partWay, 1);
        EXPECT_TRUE(progressShown);
    }
    EXPECT_LE(clock.size(), 1) << clock.join(u' ').toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(server->count(u"kl0"_s), 0, 10000);
    EXPECT_EQ(distinctLocalIds(), kRows);
    EXPECT_EQ(sounds.count(u"pop.mp3"_s), 1);
    // The status bar no longer shows a download.
    EXPECT_FALSE(window->findChild<QLabel *>(u"SyncProgress"_s)->isVisible());
}

// A server that hangs (here: its inbox locked by another connection, so every read of it waits)
// holds neither the window nor its polling tick; once the lock goes, every row arrives once.
TEST_F(MainWindowSyncTest, AHungServerLeavesTheWindowResponsive)
{
    constexpr int kRows = 250;
    server->putWorkOrders(kRows);
    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;
    eigenschappen().AutoSyncDown = true;
    // Timer2 may already have started a tick; the server side holds the lock from here on.
    server->exec(u"LOCK TABLES kl0 WRITE"_s);

    QElapsedTimer took;
    for (int i = 0; i < 3; ++i) {
        took.start();
        window->Timer2Timer();
        EXPECT_LT(took.elapsed(), 1000);
        const QString before = window->panelText(1);
        // The clock goes on while the read waits for the server.
        QTRY_VERIFY_WITH_TIMEOUT(window->panelText(1) != before, 5000);
    }
    EXPECT_EQ(globals->Bontable.recordCount(), 0);

    server->exec(u"UNLOCK TABLES"_s);
    QTRY_COMPARE_WITH_TIMEOUT(globals->Bontable.recordCount(), kRows, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(server->count(u"kl0"_s), 0, 10000);
    EXPECT_EQ(distinctLocalIds(), kRows);
}

} // namespace

namespace {

/// Records every standard error text, the ones shown beside the window included.
struct ErrorTexts {
    ErrorTexts()
    {
        setStandardErrorSink([this](const QString &text) { texts << text; });
    }
    ~ErrorTexts() { setStandardErrorSink({}); }
    QStringList texts;
};

} // namespace

// A server shut down, or restarted, while a download runs: the lost connection is shown once,
// nothing that was stored is lost, and once the server is back the download goes on to the last
// row without a word more.
TEST_F(MainWindowSyncTest, AServerShutDownOrRestartedDuringADownloadIsShownOnce)
{
    ServerProcess process;
    ASSERT_TRUE(process.found()) << "KLUSVEL_TEST_DB_SOCKET names no running server";
    const struct {
        bool restart;
        bool button; ///< the download button rather than the polling's automatic download
        const char *name;
    } cases[] = {
        {true, true, "restarted under the download button"},
        {false, true, "shut down under the download button"},
        {true, false, "restarted under the polling"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kRows = 4000;
        const int before = globals->Bontable.recordCount();
        server->putWorkOrders(kRows, QString::fromLatin1(c.name).left(1) + QString::number(before));
        ErrorTexts errors;
        ASSERT_TRUE(loginCloud());
        // The server goes as soon as the download has begun reading pages (both readers have
        // their first page). A server gone during the download's opening login check ends it
        // silently, as a server down before the click does, and that is not this test's outage.
        bool down = false;
        int stored = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!down && downloadRunning() && secondReaderThread().pending() > 0) {
                down = true;
                process.shutDown();
                stored = globals->Bontable.recordCount();
                if (c.restart)
                    process.startAgain();
            }
        });
        watch.start(2);
        if (c.button) {
            click("SBDownloadBon");
        } else {
            syncState().LogInConnect = true;
            eigenschappen().AutoSyncDown = true;
        }
        ASSERT_TRUE(waitUntil([&] { return down; }, 30000));
        watch.stop();
        EXPECT_LT(stored, before + kRows);
        EXPECT_TRUE(waitUntil([&] { return !errors.texts.isEmpty(); }, 15000));
        QTest::qWait(1000);
        if (!c.restart)
            process.startAgain();
        server = std::make_unique<ServerSide>(settings);
        // The rest comes with the next download: the polling's, or the button's once more.
        syncState().LogInConnect = true;
        eigenschappen().AutoSyncDown = true;
        QElapsedTimer back;
        back.start();
        EXPECT_TRUE(waitUntil([&] { return globals->Bontable.recordCount() == before + kRows; }, 60000))
            << globals->Bontable.recordCount();
        EXPECT_LT(back.elapsed(), 20000);
        EXPECT_TRUE(waitUntil([&] { return server->count(u"kl0"_s) == 0; }, 10000));
        EXPECT_EQ(distinctLocalIds(), before + kRows);
        EXPECT_EQ(errors.texts.size(), 1) << errors.texts.join(u'\n').toStdString();
        if (errors.texts.size() == 1) {
            EXPECT_TRUE(errors.texts.first().startsWith(
                            u"Werkbonnen downloaden is onderbroken: de verbinding met de server is verbroken"_s) ||
                        errors.texts.first().startsWith(u"Geen verbinding met server."_s))
                << errors.texts.first().toStdString();
        }
        eigenschappen().AutoSyncDown = false;
        syncState().LogInConnect = false;
        QTest::qWait(1500);
    }
}

// Saving a part with automatic upload on while the server hangs: the window goes on painting and
// its clock ticks while the upload waits, the post stays stored, and the outage shows one box, not
// the upload's and the polling's on top of each other.
TEST_F(MainWindowSyncTest, SavingOnAFrozenServerKeepsTheWindowGoingAndShowsOneBox)
{
    ServerProcess process;
    ASSERT_TRUE(process.found()) << "KLUSVEL_TEST_DB_SOCKET names no running server";
    ASSERT_TRUE(loginCloud());
    syncState().MaxSyncDev = 1;
    syncState().SyncDevs[1].actief = true;
    eigenschappen().AutoSyncUp = true;
    syncState().LogInConnect = true;
    ASSERT_TRUE(waitUntil([&] { return server->connectionsOf(UniConnectionCloud().username()).size() >= 2; }, 10000));

    Dataset &od = globals->OnderdeelTable;
    // Open, and closed as after a minute unused: then the save logs in again first.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "connection closed" : "connection open");
        od.append();
        od.setValue(u"omschr"_s, u"Bout"_s);
        if (closed)
            UniConnectionCloud().disconnect();
        process.freeze();
        // How often the window's events came through while the post waited.
        QElapsedTimer sinceLast;
        qint64 longestGap = 0;
        int paints = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceLast.restart());
            test::child<QLabel>(*window, "BadgeOD")->repaint();
            ++paints;
        });
        const QString clockBefore = window->panelText(1);
        sinceLast.start();
        watch.start(20);
        QElapsedTimer took;
        took.start();
        QTest::mouseClick(test::child<DBNavigator>(*window, "DBNavigatorOnderdeel")->button(DBNavigator::Post),
                          Qt::LeftButton);
        const qint64 postTook = took.elapsed();
        watch.stop();
        EXPECT_GE(postTook, 2000); // it did wait for the server
        EXPECT_LT(longestGap, 500) << "the window stood still for " << longestGap << " ms";
        EXPECT_GT(paints, 50);
        // The clock held its ticks while the post waited, and ticks right after it.
        EXPECT_EQ(window->panelText(1), clockBefore);
        EXPECT_TRUE(waitUntil([&] { return window->panelText(1) != clockBefore; }, 1500));
        EXPECT_FALSE(od.isEditing());
        // The polling meets the same hung server meanwhile; one box for the lot. On a busy machine
        // the polling's time-out may come later than usual: wait for the box rather than a fixed time.
        if (closed)
            QTest::qWait(8000);
        else
            waitUntil([&] { return !errorBoxes().isEmpty(); }, 20000);
        QTest::qWait(1000); // room for a second box, which must not come
        process.thaw();
        QTest::qWait(2000);
        // The part that did not go out is named in that box too.
        ASSERT_EQ(errorBoxes().size(), 1);
        EXPECT_TRUE(errorBoxes().first()->text().contains(u"Onderdeel zonder bestelnr is opgeslagen, maar niet "
                                                          u"verzonden naar apparaat 1"_s))
            << errorBoxes().first()->text().toStdString();
        closeErrorBoxes();
        // The server answers again before the next round.
        ASSERT_TRUE(waitUntil([&] { return badge("BadgeOD") == u"0"_s && !downloadRunning(); }, 20000));
        QTest::qWait(1000);
    }
    EXPECT_EQ(globals->OnderdeelTable.recordCount(), 2);
    // Both went out once the server answered again.
    server = std::make_unique<ServerSide>(settings);
    EXPECT_TRUE(waitUntil([&] { return server->count(u"od1"_s) == 2; }, 30000));
}
