/*
 * Gives the synchronisation tests their server-side helpers and fixture plumbing. serverSettings
 * reads the test server from the environment. ServerSide opens a connection of its own to that
 * account, and every statement it runs is checked with a non-fatal expectation. SyncTest::SetUp
 * skips or fails without a server, empties the server tables and builds a fresh local database,
 * then points the program at the test account, disconnected. ServerProcess finds the server's pid
 * and command line so a test can stop, continue, end and restart the real process.
 */
#include "synctestsupport.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

#include "data/eigenschappen.h"
#include "data/id.h"
#include "sync/cloud.h"
#include "sync/downloadpipeline.h"
#include "sync/onverzonden.h"
#include "sync/polling.h"
#include "sync/syncmeldingen.h"
#include "sync/tabelfunc.h"
#include "sync/verzenden.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {

ServerSettings serverSettings()
{
    ServerSettings s;
    s.host = qEnvironmentVariable("KLUSVEL_TEST_DB_HOST");
    // The default 3306 applies only when the variable is empty. A non-numeric value yields 0.
    s.port = qEnvironmentVariableIsEmpty("KLUSVEL_TEST_DB_PORT") ? 3306
                                                                 : qEnvironmentVariableIntValue("KLUSVEL_TEST_DB_PORT");
    s.user = qEnvironmentVariable("KLUSVEL_TEST_DB_USER");
    s.password = qEnvironmentVariable("KLUSVEL_TEST_DB_PASSWORD");
    return s;
}

// A fresh UUID as connection name lets several ServerSide objects live side by side, such as the
// probes in startAgain. The five-second connect timeout makes an unreachable server fail fast.
ServerSide::ServerSide(const ServerSettings &settings) : m_name(QUuid::createUuid().toString())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, m_name);
    const QString account = cloudAccountName(settings.user);
    db.setHostName(settings.host);
    db.setPort(settings.port);
    db.setDatabaseName(account);
    db.setUserName(account);
    db.setPassword(settings.password);
    db.setConnectOptions(u"MYSQL_OPT_CONNECT_TIMEOUT=5"_s);
    // A failed open is not fatal here: SetUp checks isOpen and reports errorText.
    if (!db.open())
        m_error = db.lastError().text();
}

ServerSide::~ServerSide()
{
    // database(..., false) only looks up the connection without opening it. The temporary handle
    // is gone before removeDatabase runs.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

bool ServerSide::isOpen() const { return QSqlDatabase::database(m_name, false).isOpen(); }

QSqlDatabase ServerSide::db() const { return QSqlDatabase::database(m_name, false); }

QSqlQuery ServerSide::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db());
    bool ok = q.prepare(sql);
    // Binds are positional and are applied only when prepare succeeded.
    for (int i = 0; ok && i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    ok = ok && q.exec();
    // A failure marks the test failed but does not stop it. The caller still gets the query, whose
    // next() then yields false.
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q;
}

int ServerSide::count(const QString &table, const QString &where)
{
    // `where` is pasted in as raw SQL. For example count("kl0", "bonnr = 'B1'") runs SELECT
    // COUNT(*) FROM `kl0` WHERE bonnr = 'B1'. A failed query gives -1.
    QSqlQuery q = exec(u"SELECT COUNT(*) FROM `%1`%2"_s.arg(table, where.isEmpty() ? QString() : u" WHERE "_s + where));
    return q.next() ? q.value(0).toInt() : -1;
}

QSqlRecord ServerSide::row(const QString &table, const QString &id)
{
    QSqlQuery q = exec(u"SELECT * FROM `%1` WHERE `id` = ?"_s.arg(table), {id});
    return q.next() ? q.record() : QSqlRecord();
}

void ServerSide::insert(const QString &table, const QVariantMap &values)
{
    QStringList names;
    QVariantList binds;
    // A QVariantMap iterates in key order, so the column names and the binds stay paired.
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << u'`' + it.key() + u'`';
        binds << it.value();
    }
    exec(u"INSERT INTO `%1` (%2) VALUES (%3)"_s.arg(table, names.join(u", "_s),
                                                    QStringList(names.size(), u"?"_s).join(u", "_s)),
         binds);
}

void ServerSide::clearAll()
{
    // Runs from device 0 up to kMaxDevices inclusive, over the kl, og and od tables of each.
    for (int d = 0; d <= kMaxDevices; ++d)
        for (const QString &p : {u"kl"_s, u"og"_s, u"od"_s})
            exec(u"DELETE FROM `%1%2`"_s.arg(p).arg(d));
}

QStringList ServerSide::columns(const QString &table)
{
    QSqlQuery q = exec(u"SHOW COLUMNS FROM `%1`"_s.arg(table));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void ServerSide::putWorkOrders(int n, const QString &prefix)
{
    const QString memo = QString(u"Werk aan de installatie. "_s).repeated(8);
    // Batches of 500 rows per INSERT keep each statement bounded. Values are put into the SQL text
    // rather than bound.
    for (int from = 0; from < n; from += 500) {
        QStringList rows;
        for (int i = from; i < std::min(n, from + 500); ++i)
            rows << u"('%1', 'B%2', '07-03-2021', '%3')"_s.arg(testId(prefix + u"%1"_s.arg(i, 5, 10, QChar(u'0'))),
                                                               QString::number(i), memo);
        exec(u"INSERT INTO kl0 (id, bonnr, datum, werkzh) VALUES "_s + rows.join(u", "_s));
    }
}

QList<qlonglong> ServerSide::connectionsOf(const QString &user)
{
    QList<qlonglong> ids;
    // CONNECTION_ID() leaves out this ServerSide's own connection.
    for (QSqlQuery q =
             exec(u"SELECT ID FROM information_schema.PROCESSLIST WHERE USER = ? AND ID <> CONNECTION_ID()"_s, {user});
         q.next();)
        ids << q.value(0).toLongLong();
    return ids;
}

void SyncTest::useTestAccount()
{
    eigenschappen().CloudUser = settings.user;
    eigenschappen().CloudWW = settings.password;
    eigenschappen().CloudServer = settings.host;
    // The port goes straight to the program's connection. setCloudAccount then applies the account
    // from the properties.
    UniConnectionCloud().setPort(settings.port);
    setCloudAccount();
}

void SyncTest::SetUp()
{
    settings = serverSettings();
    // Both FAIL() and GTEST_SKIP() return from SetUp, so derived fixtures must check IsSkipped()
    // or HasFailure() before going on.
    if (settings.host.isEmpty()) {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << "No synchronisation test server: start one with tools/mariadb-test-server.sh and set its env.";
        GTEST_SKIP()
            << "No synchronisation test server (KLUSVEL_TEST_DB_HOST unset); "
               "run: tools/mariadb-test-server.sh start DIR && eval \"$(tools/mariadb-test-server.sh env DIR)\"";
    }
    server = std::make_unique<ServerSide>(settings);
    if (!server->isOpen()) {
        const std::string why = server->errorText().toStdString();
        // server is reset before returning, so TearDown implementations see a null server after an
        // unreachable start.
        server.reset();
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << "Synchronisation test server not reachable: " << why;
        GTEST_SKIP() << "Synchronisation test server not reachable: " << why;
    }
    // Server tables are emptied before any local state is made, so each test starts with no rows
    // on the server.
    server->clearAll();

    V_Locatie = u"K"_s;
    V_Machine = u"D"_s;
    V_Gebruiker = u"KL"_s;
    base = std::make_unique<BaseFolder>();
    paths().ResultDB = base->dbPath();
    globals = std::make_unique<TFGlobals>();
    // FGlobals is the program-wide pointer to the data module. Its tables are opened only after
    // Initialiseer_DB has created the database at ResultDB.
    FGlobals = globals.get();
    globals->Initialiseer_DB();
    globals->Open_Tabellen();

    useTestAccount();
    // Disconnecting after setting the account leaves each test to log in itself. MaxSyncDev 0 and
    // LogInConnect false match that disconnected state.
    UniConnectionCloud().disconnect();
    syncState().MaxSyncDev = 0;
    syncState().LogInConnect = false;
}

void SyncTest::TearDown()
{
    UniConnectionCloud().disconnect();
    if (globals)
        globals->disconnect();
    // The global pointer is cleared before the data module is destroyed. The module goes before
    // the base folder its database path points into.
    FGlobals = nullptr;
    globals.reset();
    server.reset();
    base.reset();
}

void resetSyncState()
{
    syncSound = nullptr;
    syncMelding = nullptr;
    uploadProgress = nullptr;
    onverzonden().forget();
    forgetUnreadableRows();
    eigenschappen().AutoSyncUp = false;
    eigenschappen().AutoSyncDown = false;
    // Assigning a default SyncState clears every sync-state field at once, after the callbacks and
    // remembered rows are dropped.
    syncState() = SyncState{};
}

// Pads to 15 characters or cuts to 15: "A1" becomes "A1" followed by thirteen zeros.
QString testId(const QString &tag) { return (tag + QString(15, u'0')).left(15); }

bool waitUntil(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    // The condition is checked before any events are processed, so one that already holds returns
    // at once. It returns false only when the deadline passes while it still fails.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

ServerProcess::ServerProcess() : m_socket(qEnvironmentVariable("KLUSVEL_TEST_DB_SOCKET"))
{
    if (m_socket.isEmpty())
        return;
    // The pid file is looked for in the socket's directory. Each early return leaves m_pid at 0,
    // so found() is false.
    QFile pidFile(QFileInfo(m_socket).absolutePath() + u"/mysqld.pid"_s);
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    m_pid = pidFile.readAll().trimmed().toLongLong();
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(m_pid));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        m_pid = 0;
        return;
    }
    // The arguments in /proc cmdline are separated by NUL bytes. The empty piece after the
    // trailing NUL is skipped.
    for (const QByteArray &arg : cmdline.readAll().split('\0'))
        if (!arg.isEmpty())
            m_commandLine << QString::fromLocal8Bit(arg);
}

ServerProcess::~ServerProcess()
{
    // Thawing comes first, then a stopped server is started again, so the object always leaves a
    // running server behind.
    if (m_frozen)
        thaw();
    if (m_down)
        startAgain();
}

void ServerProcess::freeze()
{
    // ASSERT_TRUE returns from this void method when the process was not found, so no signal is
    // sent and the flag is not set.
    ASSERT_TRUE(found());
    ::kill(static_cast<pid_t>(m_pid), SIGSTOP);
    m_frozen = true;
}

void ServerProcess::thaw()
{
    ASSERT_TRUE(found());
    ::kill(static_cast<pid_t>(m_pid), SIGCONT);
    m_frozen = false;
}

void ServerProcess::shutDown()
{
    ASSERT_TRUE(found());
    ::kill(static_cast<pid_t>(m_pid), SIGTERM);
    m_down = true;
    const QDeadlineTimer deadline(30000);
    // Gone, or only a zombie that its parent has not reaped yet.
    const auto running = [this] {
        QFile stat(u"/proc/%1/stat"_s.arg(m_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The state letter follows ") " after the command name, which may itself contain ')',
        // hence lastIndexOf. Unreadable stat means the process is gone, and state Z counts as
        // ended.
        const qsizetype close = text.lastIndexOf(')');
        return close < 0 || text.mid(close + 2, 1) != "Z";
    };
    // Polls every 20 ms for up to 30 seconds.
    while (running() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(deadline.hasExpired()) << "the server did not stop";
}

void ServerProcess::startAgain()
{
    ASSERT_TRUE(found());
    ASSERT_FALSE(m_commandLine.isEmpty());
    qint64 pid = 0;
    QProcess server;
    server.setProgram(m_commandLine.first());
    server.setArguments(m_commandLine.mid(1));
    // Not on the test's own output: whoever reads that would wait for the server to end.
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QFileInfo(m_socket).absolutePath() + u"/server.log"_s, QIODevice::Append);
    // startDetached lets the server outlive this QProcess object. The new pid replaces the old one
    // for later freeze or shutDown calls.
    ASSERT_TRUE(server.startDetached(&pid));
    m_pid = pid;
    m_down = false;
    // Up once it takes a login again.
    const ServerSettings settings = serverSettings();
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // Each attempt builds a temporary ServerSide with its own connection name, removed again
        // when it goes out of scope. An attempt can take up to its five-second connect timeout.
        if (ServerSide(settings).isOpen())
            return;
        QThread::msleep(50);
    }
    // Non-fatal: m_down is already false, so the destructor will not try to start the server
    // again.
    ADD_FAILURE() << "the server did not come back";
}

} // namespace klusvel::test
