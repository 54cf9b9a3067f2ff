// Nothing saved is silently not sent, nothing downloaded silently emptied: records that could not
// reach a device, rows past the server's packet limit, and characters a server table can't hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "mainwindowsynctest.h"
#include "sync/cloud.h"
#include "sync/onverzonden.h"
#include "sync/polling.h"
#include "sync/serverconnection.h"
#include "sync/syncmeldingen.h"
#include "sync/tabelfunc.h"
#include "sync/upload.h"
#include "synctestsupport.h"
#include "widgets/dbcontrols.h"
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
    // The polling meets the hung server too; its report joins the same box.
    ASSERT_TRUE(waitUntil([&] { return !errorBoxes().isEmpty(); }, 30000));
    QTest::qWait(8000);
    process.thaw();
    ASSERT_EQ(errorBoxes().size(), 1);
    const QString text = errorBoxes().first()->text();
    EXPECT_TRUE(text.contains(u"Werkbon B-77 is opgeslagen, maar niet verzonden naar apparaat 1 en apparaat 2"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"Geen verbinding met server."_s)) << text.toStdString();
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
