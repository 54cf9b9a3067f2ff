// Nothing saved is silently not sent, nothing downloaded silently emptied: records that could not
// reach a device, rows past the server's packet limit, and characters a server table can't hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "mainwindowsynctest.h"
#include "sync/cloud.h"
#include "sync/onverzonden.h"
#include "sync/polling.h"
#include "sync/serverconnection.h"
#include "sync/serverthread.h"
#include "sync/syncmeldingen.h"
#include "sync/tabelfunc.h"
#include "sync/upload.h"
#include "sync/verzenden.h"
#include "synctestsupport.h"
#include "widgets/dbcontrols.h"
#include "widgets/standarderror.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

TEST(FitToCharset, ReplacesWhatTheColumnCannotHold)
{
    const struct {
        const char *charset;
        QString typed;
        QString stored;
    } cases[] = {
        {"utf8mb4", u"Moer 😀 M8"_s, u"Moer 😀 M8"_s},
        {"utf8mb3", u"Moer 😀 M8 é€"_s, u"Moer ? M8 é€"_s},
        {"utf8", u"😀😀"_s, u"??"_s},
        {"latin1", u"Ring € café “x” ł 😀"_s, u"Ring € café “x” ? ?"_s},
        {"ascii", u"café"_s, u"caf?"_s},
        {"koi8r", u"😀"_s, u"😀"_s}, // a set not known here: the server's own error decides
    };
    for (const auto &c : cases) {
        bool changed = false;
        EXPECT_EQ(fitToCharset(c.typed, QString::fromLatin1(c.charset), changed), c.stored) << c.charset;
        EXPECT_EQ(changed, c.typed != c.stored) << c.charset;
    }
}

class VerzendenTest : public MainWindowSyncTest {
protected:
    void SetUp() override
    {
        MainWindowSyncTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        paths().Datapad = base->dataPath();
        QDir().mkpath(paths().Datapad);
        syncMelding = [this](const QString &tekst) { meldingen << tekst; };
    }
    void post(const char *navigator)
    {
        QTest::mouseClick(test::child<DBNavigator>(*window, navigator)->button(DBNavigator::Post), Qt::LeftButton);
    }
    void devices(std::initializer_list<int> active, int max)
    {
        syncState().MaxSyncDev = max;
        for (int d : active)
            syncState().SyncDevs[static_cast<std::size_t>(d)].actief = true;
    }
    QStringList meldingen;
};

// A work order saved while the server hangs does not reach the devices then: the user is told which
// one, in one box together with the polling's own report, and once the server answers again it
// goes out by itself, to each active device.
TEST_F(VerzendenTest, AWorkOrderSavedOnAFrozenServerGoesOutWhenItReturns)
{
    ServerProcess process;
    ASSERT_TRUE(process.found()) << "KLUSVEL_TEST_DB_SOCKET names no running server";
    syncMelding = [](const QString &tekst) { showStandardErrorBeside(tekst); };
    ASSERT_TRUE(loginCloud());
    devices({1, 2}, 2);
    eigenschappen().AutoSyncUp = true;
    syncState().LogInConnect = true;
    ASSERT_TRUE(waitUntil([&] { return badge("BadgeKL") == u"0"_s && !downloadRunning(); }, 10000));

    Dataset &bon = globals->Bontable;
    bon.append();
    bon.setValue(u"bonnr"_s, u"B-77"_s);
    bon.setValue(u"werkzh"_s, u"Ketel vervangen"_s);
    process.freeze();
    post("DBNavigatorKlusvel");
    EXPECT_FALSE(bon.isEditing());
    const QString id = bon.asString(u"id"_s);
    EXPECT_FALSE(bon.asBoolean(u"synced"_s));
    for (int d : {1, 2})
        EXPECT_TRUE(onverzonden().contains({u"kl"_s, id, d})) << d;
    // The polling meets the hung server too; what it reports joins the same box.
    ASSERT_TRUE(waitUntil([&] { return !errorBoxes().isEmpty(); }, 60000));
    QTest::qWait(5000); // room for a second box, which must not come
    process.thaw();
    ASSERT_EQ(errorBoxes().size(), 1);
    const QString text = errorBoxes().first()->text();
    EXPECT_TRUE(text.contains(u"Werkbon B-77 is opgeslagen, maar niet verzonden naar apparaat 1 en apparaat 2"_s))
        << text.toStdString();
    EXPECT_FALSE(text.contains(u"Lost connection"_s)) << text.toStdString();

    server = std::make_unique<ServerSide>(settings);
    EXPECT_TRUE(waitUntil([&] { return server->count(u"kl1"_s) == 1 && server->count(u"kl2"_s) == 1; }, 60000));
    EXPECT_TRUE(waitUntil([&] { return onverzonden().isEmpty(); }, 10000));
    EXPECT_EQ(server->row(u"kl2"_s, id).value(u"werkzh"_s).toString(), u"Ketel vervangen"_s);
    EXPECT_EQ(errorBoxes().size(), 1);
}

// A post while the server can't be reached keeps its record in the data folder; after a restart of
// the program it goes out at the first answer of the server, once.
TEST_F(VerzendenTest, AnUnsentRecordOutlivesARestart)
{
    devices({1}, 1);
    eigenschappen().AutoSyncUp = true;
    const int port = settings.port;
    UniConnectionCloud().setPort(1); // nothing listens there: the connect fails at once
    Dataset &od = globals->OnderdeelTable;
    od.append();
    od.setValue(u"bestelnr"_s, u"X-1"_s);
    od.setValue(u"omschr"_s, u"Bout"_s);
    EXPECT_THROW(od.post(), SilentAbort);
    const QString id = od.asString(u"id"_s);
    ASSERT_EQ(meldingen.size(), 1);
    EXPECT_TRUE(meldingen.first().startsWith(u"Onderdeel X-1 is opgeslagen, maar niet verzonden naar apparaat 1"_s))
        << meldingen.first().toStdString();
    EXPECT_EQ(readFile(paths().Datapad + u"onverzonden.txt"_s), (u"od\t"_s + id + u"\t1\n"_s).toUtf8());

    // The next run of the program reads the list from its data folder.
    const QString data = paths().Datapad;
    QTemporaryDir elsewhere;
    paths().Datapad = elsewhere.path() + u'/';
    EXPECT_TRUE(onverzonden().isEmpty());
    paths().Datapad = data;
    ASSERT_FALSE(onverzonden().isEmpty());

    UniConnectionCloud().setPort(port);
    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;
    EXPECT_TRUE(waitUntil([&] { return server->count(u"od1"_s) == 1; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return onverzonden().isEmpty(); }, 10000));
    EXPECT_EQ(readFile(paths().Datapad + u"onverzonden.txt"_s), QByteArray());
    EXPECT_EQ(server->row(u"od1"_s, id).value(u"omschr"_s).toString(), u"Bout"_s);
    EXPECT_EQ(meldingen.size(), 1);
}

} // namespace

namespace {

/// The test server's root account through its socket, for what only it may change.
class RootSide {
public:
    RootSide()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"root-side"_s);
        db.setUserName(u"root"_s);
        db.setConnectOptions(u"UNIX_SOCKET="_s + qEnvironmentVariable("KLUSVEL_TEST_DB_SOCKET"));
        m_open = db.open();
    }
    ~RootSide() { QSqlDatabase::removeDatabase(u"root-side"_s); }
    bool isOpen() const { return m_open; }
    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(u"root-side"_s, false));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    }

private:
    bool m_open = false;
};

/// Ends the program's server connections, so that each logs in anew with the server's settings.
void dropProgramConnections(ServerSide &server)
{
    for (const qlonglong connection : server.connectionsOf(UniConnectionCloud().username()))
        server.exec(u"KILL CONNECTION %1"_s.arg(connection));
    UniConnectionCloud().disconnect();
}

// A work order whose memo is larger than the server may send in one packet stays in the inbox as it
// is, is named once, and does not make the polling download again on every tick: the list keeps
// its marks and its current work order. The other work orders come in as usual.
TEST_F(VerzendenTest, ARowPastThePacketLimitStaysInTheInboxAndTheListStaysPut)
{
    RootSide root;
    ASSERT_TRUE(root.isOpen()) << "the test server's root account is not reachable through its socket";
    const QString groot(49152, u'x');
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"GROOT"_s)}, {u"bonnr"_s, u"B-GROOT"_s}, {u"werkzh"_s, groot}});
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"KLEIN"_s)}, {u"bonnr"_s, u"B-KLEIN"_s}, {u"werkzh"_s, u"Kort"_s}});
    root.exec(u"SET GLOBAL max_allowed_packet = 16384"_s);
    const auto restore = qScopeGuard([&] {
        root.exec(u"SET GLOBAL max_allowed_packet = 16777216"_s);
        dropProgramConnections(*server);
    });
    dropProgramConnections(*server);

    ASSERT_TRUE(loginCloud());
    syncState().LogInConnect = true;
    eigenschappen().AutoSyncDown = true;
    ASSERT_TRUE(waitUntil([&] { return globals->Bontable.recordCount() == 1; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !meldingen.isEmpty(); }, 5000));
    EXPECT_EQ(globals->Bontable.asString(u"bonnr"_s), u"B-KLEIN"_s);

    auto *grid = test::child<TCRDBGrid>(*window, "CRDBGridKlusvel");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    ASSERT_EQ(grid->marks().size(), 1);
    QTest::qWait(4000); // several ticks
    EXPECT_EQ(grid->marks().size(), 1);
    EXPECT_EQ(globals->Bontable.asString(u"bonnr"_s), u"B-KLEIN"_s);
    EXPECT_EQ(globals->Bontable.recordCount(), 1);
    EXPECT_EQ(sounds.count(u"pop.mp3"_s), 1);
    EXPECT_EQ(badge("BadgeKL"), u"1"_s);
    ASSERT_EQ(meldingen.size(), 1);
    EXPECT_TRUE(meldingen.first().contains(u"- werkbon B-GROOT (werkzh)"_s)) << meldingen.first().toStdString();
    EXPECT_TRUE(meldingen.first().contains(u"max_allowed_packet"_s));
    EXPECT_EQ(server->count(u"kl0"_s, u"LENGTH(werkzh) = 49152"_s), 1);

    // With the limit raised the download button takes it over whole.
    root.exec(u"SET GLOBAL max_allowed_packet = 16777216"_s);
    dropProgramConnections(*server);
    click("SBDownloadBon");
    ASSERT_TRUE(globals->Bontable.locate(u"id"_s, testId(u"GROOT"_s)));
    EXPECT_EQ(globals->Bontable.asString(u"werkzh"_s), groot);
    EXPECT_EQ(server->count(u"kl0"_s), 0);
}

/// A device table of its own character set for one test; made as it was again afterwards.
class TableCharset {
public:
    TableCharset(ServerSide &server, const QString &table, const QString &charset) : m_server(server), m_table(table)
    {
        QSqlQuery q = server.exec(u"SHOW CREATE TABLE `%1`"_s.arg(table));
        if (q.next())
            m_create = q.value(1).toString();
        server.exec(u"ALTER TABLE `%1` CONVERT TO CHARACTER SET %2"_s.arg(table, charset));
    }
    ~TableCharset()
    {
        m_server.exec(u"DROP TABLE `%1`"_s.arg(m_table));
        m_server.exec(m_create);
    }

private:
    ServerSide &m_server;
    QString m_table;
    QString m_create;
};

// A character a device table can't hold does not stop the upload: every marked part goes to every
// device, the one with the emoji with "?" in its place, and one message after the pass names it.
TEST_F(VerzendenTest, AnEmojiOnLatin1AndUtf8mb3TablesIsSentWithAQuestionMark)
{
    const TableCharset latin1(*server, u"od3"_s, u"latin1"_s);
    const TableCharset utf8mb3(*server, u"od4"_s, u"utf8mb3"_s);
    Dataset &od = globals->OnderdeelTable;
    const QStringList omschr{u"Ring € café"_s, u"Moer 😀 M8"_s, u"Bout"_s};
    for (int i = 0; i < omschr.size(); ++i) {
        od.append();
        od.setValue(u"bestelnr"_s, u"M-%1"_s.arg(i));
        od.setValue(u"omschr"_s, omschr[i]);
        od.post();
    }
    devices({3, 4}, 4);
    auto *grid = test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel");
    for (int row = 0; row < 3; ++row)
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, row == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          grid->visualRect(grid->model()->index(row, 0)).center());
    ASSERT_EQ(grid->marks().size(), 3);
    click("SBUploadOnderdeel");

    EXPECT_EQ(sounds.last(), u"woosh.mp3"_s);
    const QStringList stored{u"Ring € café"_s, u"Moer ? M8"_s, u"Bout"_s};
    for (const QString &table : {u"od3"_s, u"od4"_s}) {
        EXPECT_EQ(server->count(table), 3) << table.toStdString();
        for (int i = 0; i < stored.size(); ++i)
            EXPECT_EQ(server->count(table, u"bestelnr = 'M-%1' AND omschr = '%2'"_s.arg(i).arg(stored[i])), 1)
                << table.toStdString() << " " << i;
    }
    ASSERT_EQ(meldingen.size(), 1);
    const QString &m = meldingen.first();
    EXPECT_TRUE(m.contains(u"onderdeel M-1 (omschr) naar apparaat 3"_s)) << m.toStdString();
    EXPECT_TRUE(m.contains(u"onderdeel M-1 (omschr) naar apparaat 4"_s)) << m.toStdString();
    EXPECT_FALSE(m.contains(u"M-0"_s) || m.contains(u"M-2"_s)) << m.toStdString();
    // This computer keeps the text as typed.
    ASSERT_TRUE(od.locate(u"bestelnr"_s, u"M-1"_s));
    EXPECT_EQ(od.asString(u"omschr"_s), u"Moer 😀 M8"_s);
}

} // namespace

namespace {

class ServerThreadTest : public SyncTest {};

// A stop that waits for a job in vain leaves the thread running; the object may go meanwhile, and the
// job still finishes on its own connection.
TEST_F(ServerThreadTest, MayGoWhileAJobThatHeldItsStopRunsOn)
{
    auto answered = std::make_shared<std::atomic<int>>(0);
    {
        ServerThread thread(u"HungStopTest"_s);
        thread.post(
            [answered](CloudConnection &cloud) {
                QThread::msleep(1500);
                QSqlQuery q(cloud.database());
                answered->store(q.exec(u"SELECT 1"_s) && q.next() ? 1 : -1);
            },
            [](std::exception_ptr) {});
        QThread::msleep(300); // the job has begun
        thread.stop(QDeadlineTimer(50));
    }
    EXPECT_TRUE(waitUntil([&] { return answered->load() != 0; }, 10000));
    EXPECT_EQ(answered->load(), 1);
}

} // namespace

namespace {

// A count that waits on a busy server past the read time-out (here a table locked by a device) is no
// lost server: nothing is reported, and the polling counts again once the server gets to it.
TEST_F(VerzendenTest, ASlowCountIsNotReportedAsALostServer)
{
    QStringList errors;
    setStandardErrorSink([&errors](const QString &text) { errors << text; });
    const auto unsink = qScopeGuard([] { setStandardErrorSink({}); });
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"TRAAG"_s)}, {u"bonnr"_s, u"B-T"_s}});
    ASSERT_TRUE(loginCloud());
    server->exec(u"LOCK TABLES kl0 WRITE"_s);
    syncState().LogInConnect = true;
    QTest::qWait(20000); // past the time-outs of a few counts
    server->exec(u"UNLOCK TABLES"_s);
    EXPECT_TRUE(waitUntil([&] { return badge("BadgeKL") == u"1"_s; }, 20000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(meldingen.isEmpty()) << meldingen.join(u'\n').toStdString();
}

} // namespace

namespace {

// The server hangs while the upload button sends: the message says how far it came, what happens to
// the rest and that nothing needs doing; the rest goes out by itself once the server answers.
TEST_F(VerzendenTest, AnUploadCutOffSaysHowFarItCameAndTheRestFollows)
{
    ServerProcess process;
    ASSERT_TRUE(process.found()) << "KLUSVEL_TEST_DB_SOCKET names no running server";
    constexpr int kParts = 6000;
    QStringList rows;
    for (int i = 0; i < kParts; ++i)
        rows << u"('%1', 'P-%2', 'Deel %2')"_s.arg(testId(u"P%1"_s.arg(i, 5, 10, QChar(u'0')))).arg(i);
    globals->Sluit_Tabellen();
    base->execSql({u"INSERT INTO onderdeel (id, bestelnr, omschr) VALUES "_s + rows.join(u", "_s)});
    globals->Open_Tabellen();
    ASSERT_TRUE(loginCloud());
    devices({1}, 1);
    window->Markeer3Click();
    ASSERT_EQ(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel")->marks().size(), kParts);
    bool frozen = false;
    uploadProgress = [&](int done, int) {
        if (!frozen && done > 0) {
            frozen = true;
            process.freeze();
        }
    };
    click("SBUploadOnderdeel");
    ASSERT_TRUE(frozen);
    process.thaw();
    ASSERT_EQ(meldingen.size(), 1);
    const QString &m = meldingen.first();
    EXPECT_TRUE(m.startsWith(u"Verzenden naar apparaat 1 is gestopt na "_s)) << m.toStdString();
    EXPECT_TRUE(m.contains(u" van 6.000 onderdelen: de verbinding met de server is verbroken"_s)) << m.toStdString();
    EXPECT_TRUE(m.contains(u"gaan vanzelf mee zodra de server weer antwoordt"_s)) << m.toStdString();
    EXPECT_FALSE(onverzonden().isEmpty());
    EXPECT_FALSE(sounds.contains(u"woosh.mp3"_s));

    server = std::make_unique<ServerSide>(settings);
    syncState().LogInConnect = true;
    EXPECT_TRUE(waitUntil([&] { return server->count(u"od1"_s) == kParts; }, 60000)) << server->count(u"od1"_s);
    EXPECT_TRUE(waitUntil([&] { return onverzonden().isEmpty(); }, 10000));
}

} // namespace
