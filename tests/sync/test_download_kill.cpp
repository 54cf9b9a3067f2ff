// A download killed at any moment loses nothing: every row is on the server or stored locally,
// and the next download completes. The download runs in a child process (this test executable,
// run with a filter and told the database file through the environment) that is killed with
// SIGKILL at random moments.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "data/id.h"
#include "sync/cloud.h"
#include "sync/tabelfunc.h"
#include "synctestsupport.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

const char *const kChildDb = "KLUSVEL_SYNC_CHILD_DB";

// The child's side: one full work-order download into the given database file.
TEST(SyncChildProcess, DownloadForTheKillTest)
{
    if (qEnvironmentVariableIsEmpty(kChildDb))
        GTEST_SKIP() << "runs only as the child process of DownloadKill";
    const ServerSettings s = serverSettings();
    V_Locatie = u"K"_s;
    V_Machine = u"D"_s;
    V_Gebruiker = u"KL"_s;
    paths().ResultDB = qEnvironmentVariable(kChildDb);
    TFGlobals globals;
    FGlobals = &globals;
    globals.Initialiseer_DB();
    globals.Open_Tabellen();
    eigenschappen().CloudUser = s.user;
    eigenschappen().CloudWW = s.password;
    eigenschappen().CloudServer = s.host;
    UniConnectionCloud().setPort(s.port);
    setCloudAccount();
    UniConnectionCloud().connect();
    std::printf("DOWNLOAD-START\n");
    std::fflush(stdout);
    EXPECT_TRUE(Check_KLTable());
    FGlobals = nullptr;
}

class DownloadKill : public SyncTest {
protected:
    std::set<QString> serverIds()
    {
        std::set<QString> ids;
        QSqlQuery q = server->exec(u"SELECT id FROM kl0"_s);
        while (q.next())
            ids.insert(q.value(0).toString());
        return ids;
    }
    /// The work orders stored in the database file, read through a connection of its own.
    std::multiset<QString> localIds()
    {
        const QStringList rows = queryRows(base->dbPath(), u"SELECT id FROM bon"_s);
        return std::multiset<QString>(rows.begin(), rows.end());
    }
    QProcess *startChild(QProcess &p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDb), base->dbPath());
        p.setProcessEnvironment(env);
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({u"--gtest_filter=SyncChildProcess.DownloadForTheKillTest"_s});
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start();
        EXPECT_TRUE(p.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!p.readAll().contains("DOWNLOAD-START") && t.elapsed() < 20000)
            p.waitForReadyRead(50);
        return &p;
    }
};

TEST_F(DownloadKill, EveryRowIsOnTheServerOrLocalAfterSigkill)
{
    constexpr int kRows = 1000;
    QProcess sim;
    sim.start(QStringLiteral(KLUSVEL_BINARY_DIR "/tools/klusvel-devsim"),
              {u"put"_s, u"--orders"_s, QString::number(kRows), u"--seed"_s, u"7"_s});
    ASSERT_TRUE(sim.waitForFinished(60000)) << "klusvel-devsim did not finish";
    ASSERT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    std::set<QString> all = serverIds();
    ASSERT_EQ(static_cast<int>(all.size()), kRows);
    auto putMore = [&](int seedValue) {
        sim.start(QStringLiteral(KLUSVEL_BINARY_DIR "/tools/klusvel-devsim"),
                  {u"put"_s, u"--orders"_s, QString::number(kRows), u"--seed"_s, QString::number(seedValue)});
        ASSERT_TRUE(sim.waitForFinished(60000));
        for (const QString &id : serverIds())
            all.insert(id);
    };
    // The child is the one program on the file (it takes the database's lock); this side only
    // reads it, through connections of its own.
    globals->disconnect();

    // A first full run tells how long a download takes, so the kills spread over all of it.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    QElapsedTimer timer;
    int killed = 0;
    int midway = 0; // kills that landed with part of the inbox taken over
    int span = 1500;
    for (int round = 0; round < 8; ++round) {
        // Put the taken-over rows back, so every round has a full inbox to work through.
        if (server->count(u"kl0"_s) < kRows / 4)
            putMore(round);
        const std::set<QString> before = serverIds();
        const std::multiset<QString> localBefore = localIds();
        QProcess child;
        startChild(child);
        timer.start();
        const int after = static_cast<int>(random.bounded(span));
        const bool finished = child.waitForFinished(after);
        if (!finished) {
            child.kill();
            child.waitForFinished(5000);
            ++killed;
        } else {
            span = std::max(50, static_cast<int>(timer.elapsed()));
        }
        // Nothing lost: every row that waited is still waiting or stored here, exactly once.
        const std::set<QString> left = serverIds();
        const std::multiset<QString> local = localIds();
        for (const QString &id : before)
            EXPECT_TRUE(left.count(id) == 1 || local.count(id) >= 1) << id.toStdString();
        for (const QString &id : std::set<QString>(local.begin(), local.end()))
            EXPECT_EQ(local.count(id), 1u) << "duplicate " << id.toStdString();
        EXPECT_GE(local.size(), localBefore.size());
        if (!finished && !left.empty() && left.size() < before.size())
            ++midway;
    }
    EXPECT_GT(killed, 0);
    EXPECT_GT(midway, 0);

    // The next download completes.
    if (server->count(u"kl0"_s) == 0)
        putMore(100);
    QProcess child;
    startChild(child);
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(server->count(u"kl0"_s), 0);
    const std::multiset<QString> local = localIds();
    for (const QString &id : all)
        EXPECT_EQ(local.count(id), 1u) << id.toStdString();
    EXPECT_EQ(queryRows(base->dbPath(),
                        u"SELECT COUNT(*) FROM bon WHERE synced IS NULL OR synced = 0 OR werkzh NOT LIKE 'Werk %'"_s),
              QStringList{u"0"_s});
}

// A device that rewrites and adds inbox rows while the office downloads loses no write: each
// record's last write is stored here or still waits in the inbox, and nothing comes twice.
TEST_F(DownloadKill, DeviceWritesDuringADownloadAreNeverLost)
{
    UniConnectionCloud().connect();
    QProcess sim;
    sim.start(QStringLiteral(KLUSVEL_BINARY_DIR "/tools/klusvel-devsim"),
              {u"rewrite"_s, u"kl0"_s, u"--seconds"_s, u"4"_s, u"--ids"_s, u"25"_s});
    ASSERT_TRUE(sim.waitForStarted());
    int downloads = 0;
    // A download lets events run while it waits for the server, the simulator's end among them.
    while (sim.state() != QProcess::NotRunning && !sim.waitForFinished(1))
        downloads += Check_KLTable() ? 1 : 0;
    ASSERT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    EXPECT_GT(downloads, 0);

    const QStringList lines = QString::fromUtf8(sim.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    QSqlDatabase local = QSqlDatabase::database(kLocalConnection, false);
    for (const QString &line : lines) {
        const QString id = line.section(u'=', 0, 0);
        const QString version = line.section(u'=', 1);
        SCOPED_TRACE(line.toStdString());
        QSqlQuery waiting = server->exec(u"SELECT bonnr FROM kl0 WHERE CAST(id AS BINARY) = CAST(? AS BINARY)"_s, {id});
        QStringList inbox;
        while (waiting.next())
            inbox << waiting.value(0).toString();
        QSqlQuery q(local);
        ASSERT_TRUE(q.prepare(u"SELECT bonnr FROM bon WHERE id = ?"_s));
        q.addBindValue(id);
        ASSERT_TRUE(q.exec());
        QStringList stored;
        while (q.next())
            stored << q.value(0).toString();
        EXPECT_LE(inbox.size(), 1);
        EXPECT_LE(stored.size(), 1);
        if (inbox.isEmpty())
            EXPECT_EQ(stored, QStringList{version});
        else
            EXPECT_EQ(inbox, QStringList{version});
    }
}

} // namespace
