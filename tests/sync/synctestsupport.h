#pragma once

// The synchronisation tests run against a real MariaDB server (tools/mariadb-test-server.sh), found
// through KLUSVEL_TEST_DB_HOST, _PORT, _USER (the configured account name) and _PASSWORD. Without a
// reachable server they fail under CI=true and are skipped elsewhere.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include "data/globals.h"
#include "testsupport.h"

namespace klusvel::test {

struct ServerSettings {
    QString host;
    int port = 3306;
    QString user; ///< the configured account name ("test")
    QString password;
};

/// The settings from the environment, or an empty host when none are set.
ServerSettings serverSettings();

/// A connection of its own to the test server (the devices' side), for putting rows into the
/// server tables and reading them back; every statement is checked.
class ServerSide {
public:
    explicit ServerSide(const ServerSettings &settings);
    ~ServerSide();
    bool isOpen() const;
    QString errorText() const { return m_error; }
    QSqlDatabase db() const;

    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    int count(const QString &table, const QString &where = {});
    /// One row by id as column -> value; empty when there is none.
    QSqlRecord row(const QString &table, const QString &id);
    /// Inserts a row with the given columns.
    void insert(const QString &table, const QVariantMap &values);
    /// Empties kl0..kl10, og0..og10, od0..od10.
    void clearAll();
    /// The server's column names of a table, in their order.
    QStringList columns(const QString &table);
    /// Puts `n` work orders with a memo into kl0 in a few statements; their ids are the test id
    /// of `prefix` with a number.
    void putWorkOrders(int n, const QString &prefix = QStringLiteral("R"));
    /// The server connections of an account, this one left out.
    QList<qlonglong> connectionsOf(const QString &user);

private:
    QString m_name;
    QString m_error;
};

/// Automatic up- and download off, no device active, no device count, not logged in, no sound
/// recorder: the synchronisation state a test leaves behind.
void resetSyncState();

/// Fresh local database and data module, the program's server connection pointed at the test
/// account, and empty server tables.
class SyncTest : public klusvel::test::ProgramTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Points the program at the account in the environment (CloudUser/CloudWW/CloudServer and the port).
    void useTestAccount();

    ServerSettings settings;
    std::unique_ptr<BaseFolder> base;
    std::unique_ptr<TFGlobals> globals;
    std::unique_ptr<ServerSide> server;
};

/// The test server's own process (its pid file lies beside KLUSVEL_TEST_DB_SOCKET), for tests that
/// freeze it (as a hung machine does) or shut it down and start it again on the same port. The
/// synchronisation tests run one at a time, so no other test meets the server meanwhile. The
/// server is always left running and thawed when the object goes.
class ServerProcess {
public:
    ServerProcess();
    ~ServerProcess();
    /// Whether the process was found (the environment names the socket, the pid file is there).
    bool found() const { return m_pid > 0; }
    /// SIGSTOP and SIGCONT: the server keeps its connections but answers nothing meanwhile.
    void freeze();
    void thaw();
    /// Shuts the server down the ordinary way (SIGTERM) and waits for the process to end.
    void shutDown();
    /// Starts it again with the same command line and waits until it takes connections.
    void startAgain();

private:
    qint64 m_pid = 0;
    QStringList m_commandLine;
    bool m_frozen = false;
    bool m_down = false;
    QString m_socket;
};

/// Runs the event loop until `done` holds or `ms` have passed; whether it held. Qt's QTRY macros
/// only return from a GoogleTest test when they time out, which then passes; this one is for
/// ASSERT_TRUE and EXPECT_TRUE.
bool waitUntil(const std::function<bool()> &done, int ms);

/// A 15-character record ID made from a short tag, padded with "0".
QString testId(const QString &tag);

} // namespace klusvel::test
