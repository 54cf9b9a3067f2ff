#include "sync/serverconnection.h"

#include <atomic>

#include <QCoreApplication>
#include <QScopeGuard>

#include "data/errors.h"
#include "sync/serverthread.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

/// Client error numbers of the MySQL protocol for a connection that is gone (server restarted,
/// network dropped, idle connection closed by the server).
bool connectionLost(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == u"2006" || code == u"2013" || code == u"4031";
}

} // namespace

/// How many connections of the program found theirs lost: the other connections, opened before,
/// are then likely dead too (each server thread has its own).
std::atomic<int> g_lostConnections{0};

namespace {

/// Uploads, and connect steps before them, that wait for the server.
int g_uploadsRunning = 0;

} // namespace

void reportLost(const QString &action, const QSqlError &error, const QString &statement)
{
    try {
        throwDatabaseError(action, error, statement);
    } catch (const DatabaseError &e) {
        throw ConnectionLostError(e.text());
    }
}

bool uploadRunning() { return g_uploadsRunning > 0; }

UploadWaiting::UploadWaiting() { ++g_uploadsRunning; }
UploadWaiting::~UploadWaiting() { --g_uploadsRunning; }

void execChecked(CloudConnection &cloud, QSqlQuery &q, const QString &action)
{
    if (!q.exec())
        cloud.throwError(action, q.lastError(), q.lastQuery());
}

void CloudConnection::throwError(const QString &action, const QSqlError &error, const QString &statement)
{
    // A connection the server has dropped still reads as open; closing it lets the next connect
    // step log in again instead of every later statement failing the same way.
    if (connectionLost(error)) {
        ++g_lostConnections;
        disconnect();
        reportLost(action, error, statement);
    }
    throwDatabaseError(action, error, statement);
}

CloudConnection::CloudConnection(QString connectionName) : m_connectionName(std::move(connectionName)) {}

CloudConnection::~CloudConnection() = default;

void CloudConnection::changeSetting(QString &setting, const QString &value)
{
    if (setting == value)
        return;
    disconnect();
    setting = value;
}

void CloudConnection::setServer(const QString &host) { changeSetting(m_server, host); }
void CloudConnection::setDatabase(const QString &database) { changeSetting(m_database, database); }
void CloudConnection::setUsername(const QString &user) { changeSetting(m_username, user); }
void CloudConnection::setPassword(const QString &password) { changeSetting(m_password, password); }

void CloudConnection::setPort(int port)
{
    if (port == m_port)
        return;
    disconnect();
    m_port = port;
}

QSqlDatabase CloudConnection::database() const
{
    if (!QSqlDatabase::contains(m_connectionName))
        return QSqlDatabase::addDatabase(u"QMYSQL"_s, m_connectionName);
    return QSqlDatabase::database(m_connectionName, false);
}

bool CloudConnection::connected() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

void CloudConnection::connect()
{
    if (connected())
        return;
    m_statements.clear();
    // The statements and the connection must go while the application and its database drivers
    // still exist, not at the end of the process.
    static const bool closesAtExit = [] {
        qAddPostRoutine([] { UniConnectionCloud().disconnect(); });
        return true;
    }();
    Q_UNUSED(closesAtExit);
    QSqlDatabase db = database();
    if (!db.isValid())
        throw DatabaseError(u"UniConnectionCloud: the MySQL driver is not available"_s);
    db.setHostName(m_server);
    db.setPort(m_port);
    db.setDatabaseName(m_database);
    db.setUserName(m_username);
    db.setPassword(m_password);
    db.setConnectOptions(
        u"MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2"_s.arg(kConnectTimeout)
            .arg(kReadWriteTimeout));
    m_lostBefore = g_lostConnections;
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.close();
        throwDatabaseError(u"UniConnectionCloud"_s, error);
    }
    m_used.start();
    // The server answers again: a later outage is a new one, and is reported again.
    serverAnswered();
}

void CloudConnection::dropIfStale()
{
    if (connected() &&
        (m_lostBefore != g_lostConnections || !m_used.isValid() || m_used.hasExpired(kIdleSeconds * 1000)))
        disconnect();
}

void CloudConnection::connectAlive()
{
    dropIfStale();
    connect();
    QSqlQuery q(database());
    if (q.exec(u"SELECT 1"_s))
        return;
    const QSqlError error = q.lastError();
    q.finish();
    if (!connectionLost(error))
        throwError(u"UniConnectionCloud"_s, error);
    ++g_lostConnections;
    disconnect();
    connect();
}

void CloudConnection::disconnect()
{
    m_statements.clear();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::database(m_connectionName, false).close();
}

QStringList CloudConnection::tables()
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DatabaseError(u"UniConnectionCloud: not connected"_s);
    // The driver's own listing swallows errors; ask the server so a failure is reported.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(u"SHOW TABLES"_s))
        throwError(u"UniConnectionCloud: table list"_s, q.lastError());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QSqlQuery &CloudConnection::prepared(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        m_used.start();
        return *it->second;
    }
    m_used.start();
    auto q = std::make_unique<QSqlQuery>(database());
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        throwError(u"UniConnectionCloud"_s, q->lastError());
    return *m_statements.emplace(sql, std::move(q)).first->second;
}

CloudConnection &UniConnectionCloud()
{
    static CloudConnection connection(u"UniConnectionCloud"_s);
    return connection;
}

void connectForUpload()
{
    // The upload thread logs in when it is not logged in (a failed login ends with SilentAbort),
    // while this thread paints on; the program's own connection then follows. When the server
    // hangs, only the thread waits out the time-out. When the program's connection must log in
    // too, the thread first has the server answer: a thread's connection that looks open to a
    // server that hangs would otherwise leave this thread to wait in that login.
    const UploadWaiting waiting;
    UniConnectionCloud().dropIfStale();
    if (UniConnectionCloud().connected())
        uploadThread().run([](CloudConnection &) {}, QEventLoop::ExcludeUserInputEvents);
    else
        connectAliveOrAbort(uploadThread());
    connectCloudOrAbort();
}

void connectAliveOrAbort(ServerThread &thread)
{
    thread.run(
        [](CloudConnection &cloud) {
            try {
                cloud.connectAlive();
            } catch (const DatabaseError &) {
                throw SilentAbort();
            }
        },
        QEventLoop::ExcludeUserInputEvents);
}

bool serverAnswers(const CloudConnection &like)
{
    CloudConnection probe(like.connectionName() + u"Probe"_s);
    probe.setServer(like.server());
    probe.setDatabase(like.databaseName());
    probe.setUsername(like.username());
    probe.setPassword(like.password());
    probe.setPort(like.port());
    try {
        probe.connect();
        QSqlQuery q(probe.database());
        const bool answered = q.exec(u"SELECT 1"_s);
        q.finish();
        probe.disconnect();
        return answered;
    } catch (const DatabaseError &) {
        return false;
    }
}

void connectCloudOrAbort()
{
    CloudConnection &cloud = UniConnectionCloud();
    cloud.dropIfStale();
    if (cloud.connected())
        return;
    try {
        cloud.connect();
    } catch (...) {
        throw SilentAbort();
    }
}

} // namespace klusvel
