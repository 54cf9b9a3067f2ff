// A transfer that waits for the server lets the window paint, and nothing else: no click, key or
// timer of the program's own runs in the middle of it, and no second wait starts inside it. What
// came meanwhile runs once it is done.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "data/transferhold.h"
#include "mainwindowsynctest.h"
#include "sync/cloud.h"
#include "sync/serverthread.h"
#include "sync/tabelfunc.h"
#include "synctestsupport.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

/// When each thing the program might run came: inside the transfer or after it.
struct Runs {
    int inside = 0;
    int after = 0;
    void note() { ++(TransferHold::active() ? inside : after); }
};

/// Watches the window through one transfer: a button and an edit of the window that are clicked
/// and typed into while the transfer waits, the window's clock and polling timers, and how long
/// the window went without painting.
class TransferWatch {
public:
    explicit TransferWatch(TFMain &window) : m_window(window)
    {
        m_button = new QPushButton(u"Probe"_s, &window);
        m_button->setGeometry(4, 4, 60, 20);
        m_button->show();
        m_edit = new QLineEdit(&window);
        m_edit->setGeometry(70, 4, 60, 20);
        m_edit->show();
        QObject::connect(m_button, &QPushButton::clicked, [this] { click.note(); });
        QObject::connect(m_edit, &QLineEdit::textEdited, [this] { key.note(); });
        QObject::connect(test::child<QTimer>(window, "Timer1"), &QTimer::timeout, [this] { clock.note(); });
        QObject::connect(test::child<QTimer>(window, "Timer2"), &QTimer::timeout, [this] { polling.note(); });
        // The test's own timer is no timer of the program: it runs inside the transfer, and acts
        // there as the user does.
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            if (!TransferHold::active()) {
                m_sincePaint.restart();
                return;
            }
            seen = true;
            longestGap = std::max(longestGap, m_sincePaint.restart());
            test::child<QLabel>(m_window, "BadgeKL")->repaint();
            if (!m_acted) {
                m_acted = true;
                QTest::mouseClick(m_button, Qt::LeftButton);
                QTest::keyClick(m_edit, Qt::Key_X);
            }
            if (m_whileWaiting)
                m_whileWaiting();
        });
        m_sincePaint.start();
        m_tick.start(20);
    }
    ~TransferWatch()
    {
        delete m_button;
        delete m_edit;
    }
    /// Runs on every tick of the test's timer while the transfer waits.
    void whileWaiting(std::function<void()> f) { m_whileWaiting = std::move(f); }

    Runs click, key, clock, polling;
    bool seen = false;
    qint64 longestGap = 0;

private:
    TFMain &m_window;
    QPushButton *m_button;
    QLineEdit *m_edit;
    QTimer m_tick;
    QElapsedTimer m_sincePaint;
    bool m_acted = false;
    std::function<void()> m_whileWaiting;
};

class TransferHoldTest : public MainWindowSyncTest {};

// A download from a hung inbox, the upload button, and the upload after a post on a frozen server:
// each waits more than a second, the window paints all the while, and the click, the key and the
// clock and polling ticks that fell in the wait come after it, each once.
TEST_F(TransferHoldTest, NothingOfTheProgramRunsInsideATransfer)
{
    ServerProcess process;
    ASSERT_TRUE(process.found()) << "KLUSVEL_TEST_DB_SOCKET names no running server";
    ASSERT_TRUE(loginCloud());
    syncState().MaxSyncDev = 1;
    syncState().SyncDevs[1].actief = true;
    Dataset &od = globals->OnderdeelTable;
    const struct {
        const char *name;
        std::function<void()> prepare; ///< makes the server hang
        std::function<void()> release; ///< lets it go on
        std::function<void()> transfer;
    } cases[] = {
        {"download button, inbox locked",
         [&] {
             server->putWorkOrders(50);
             server->exec(u"LOCK TABLES kl0 WRITE"_s);
         },
         [&] { server->exec(u"UNLOCK TABLES"_s); }, [&] { click("SBDownloadBon"); }},
        {"upload button, server frozen",
         [&] {
             od.append();
             od.setValue(u"bestelnr"_s, u"U-1"_s);
             od.post();
             auto *grid = test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel");
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(0, 0)).center());
             ASSERT_EQ(grid->marks().size(), 1);
             process.freeze();
         },
         [&] { process.thaw(); }, [&] { click("SBUploadOnderdeel"); }},
        {"upload after a post, server frozen",
         [&] {
             eigenschappen().AutoSyncUp = true;
             od.append();
             od.setValue(u"bestelnr"_s, u"P-1"_s);
             process.freeze();
         },
         [&] { process.thaw(); }, [&] { od.post(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        TransferWatch watch(*window);
        QElapsedTimer waited;
        watch.whileWaiting([&] {
            if (!waited.isValid())
                waited.start();
            else if (waited.elapsed() > 1500)
                c.release();
        });
        QElapsedTimer took;
        took.start();
        c.transfer();
        EXPECT_GE(took.elapsed(), 1500); // it did wait
        EXPECT_FALSE(TransferHold::active());
        ASSERT_TRUE(watch.seen);
        EXPECT_LT(watch.longestGap, 250) << "the window stood still for " << watch.longestGap << " ms";
        // What came during the wait runs right after it.
        EXPECT_TRUE(waitUntil([&] { return watch.click.after == 1 && watch.key.after == 1; }, 2000));
        EXPECT_TRUE(waitUntil([&] { return watch.clock.after >= 1 && watch.polling.after >= 1; }, 2000));
        EXPECT_EQ(watch.click.inside, 0);
        EXPECT_EQ(watch.key.inside, 0);
        EXPECT_EQ(watch.clock.inside, 0);
        EXPECT_EQ(watch.polling.inside, 0);
        EXPECT_EQ(watch.click.after, 1);
        EXPECT_EQ(watch.key.after, 1);
        eigenschappen().AutoSyncUp = false;
    }
    // Each transfer did its work.
    EXPECT_EQ(globals->Bontable.recordCount(), 50);
    server = std::make_unique<ServerSide>(settings);
    EXPECT_EQ(server->count(u"od1"_s), 2);
}

/// Answers the question whether to quit with Cancel, and notes whether it came inside a transfer.
class Questions final : public MeldingHandler {
public:
    Questions() : m_before(meldingHandler()) { installMeldingHandler(this); }
    ~Questions() override { installMeldingHandler(m_before); }
    bool vraag(const QString &) override
    {
        runs.note();
        return false;
    }
    void melding(const QString &) override {}
    void stopGeluid() override {}
    void speelGeluid(const QString &) override {}
    Runs runs;

private:
    MeldingHandler *m_before;
};

// A close of the window while a transfer waits (the window manager's close button, a logout): the
// window stays, the question whether to quit comes once the transfer is done, never inside it, and
// Cancel there leaves the program running. A post's upload goes on to its end; a download stops at
// once, and what it left on the server comes with the next one.
TEST_F(TransferHoldTest, ACloseDuringATransferAsksItsQuestionAfterIt)
{
    ServerProcess process;
    ASSERT_TRUE(process.found()) << "KLUSVEL_TEST_DB_SOCKET names no running server";
    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;
    syncState().MaxSyncDev = 1;
    syncState().SyncDevs[1].actief = true;
    Dataset &od = globals->OnderdeelTable;
    const struct {
        const char *name;
        std::function<void()> prepare;
        std::function<void()> release;
        std::function<void()> transfer;
    } cases[] = {
        {"upload after a post, server frozen",
         [&] {
             eigenschappen().AutoSyncUp = true;
             od.append();
             od.setValue(u"bestelnr"_s, u"C-1"_s);
             process.freeze();
         },
         [&] { process.thaw(); }, [&] { od.post(); }},
        {"download button, inbox locked",
         [&] {
             eigenschappen().AutoSyncUp = false;
             server->putWorkOrders(50);
             server->exec(u"LOCK TABLES kl0 WRITE"_s);
         },
         [] {}, [&] { click("SBDownloadBon"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Questions questions;
        c.prepare();
        int closesInside = 0;
        QElapsedTimer waited;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!TransferHold::active())
                return;
            if (!waited.isValid()) {
                waited.start();
                EXPECT_FALSE(window->close());
                ++closesInside;
            } else if (waited.elapsed() > 1000) {
                c.release();
            }
        });
        watch.start(20);
        c.transfer();
        watch.stop();
        EXPECT_EQ(closesInside, 1);
        EXPECT_EQ(questions.runs.inside, 0);
        EXPECT_TRUE(waitUntil([&] { return questions.runs.after == 1; }, 2000));
        EXPECT_EQ(questions.runs.inside, 0);
        EXPECT_TRUE(window->isVisible());
    }
    server->exec(u"UNLOCK TABLES"_s);
    EXPECT_EQ(server->count(u"od1"_s), 1);
    click("SBDownloadBon");
    EXPECT_EQ(globals->Bontable.recordCount(), 50);
}

class ServerThreadHoldTest : public SyncTest {};

// A wait asked for from inside another (by something that still reached the event loop there)
// runs no event loop of its own: nothing at all runs until its job is done, and both waits end
// with their own results. What the program asked for in the background meanwhile comes after.
TEST_F(ServerThreadHoldTest, AWaitIsNeverEnteredFromInsideAnother)
{
    useTestAccount();
    ASSERT_TRUE(loginCloud());
    int ticks = 0;
    int ticksInside = 0;
    bool inner = false;
    int innerResult = 0;
    bool backgroundDone = false;
    bool backgroundInside = true;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        if (inner)
            ++ticksInside;
    });
    tick.start(5);
    QTimer::singleShot(100, [&] {
        ASSERT_TRUE(TransferHold::active());
        // Something in the background: its result must not come inside the transfer.
        serverThread().post([](CloudConnection &) {},
                            [&](std::exception_ptr) {
                                backgroundDone = true;
                                backgroundInside = TransferHold::active();
                            });
        inner = true;
        secondReaderThread().run([&](CloudConnection &) {
            QThread::msleep(300);
            innerResult = 7;
        });
        inner = false;
    });
    int outerResult = 0;
    QElapsedTimer took;
    took.start();
    uploadThread().run([&](CloudConnection &) {
        QThread::msleep(800);
        outerResult = 5;
    });
    EXPECT_GE(took.elapsed(), 800);
    EXPECT_EQ(outerResult, 5);
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(ticksInside, 0) << "events ran inside the inner wait";
    EXPECT_GE(ticks, 20) << "the outer wait ran the event loop";
    EXPECT_FALSE(backgroundDone);
    EXPECT_TRUE(waitUntil([&] { return backgroundDone; }, 2000));
    EXPECT_FALSE(backgroundInside);
}

} // namespace
