#pragma once

#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace klusvel {

class ServerThread;

/// The connection to the synchronisation server (MySQL/MariaDB through Qt's QMYSQL driver). Holds
/// the account; changing a value closes an open connection, so the next connect step logs in
/// with the new account. Owns a cache of prepared statements that lives as long as one login.
class CloudConnection final {
public:
    static constexpr int kDefaultPort = 3306;
    /// Seconds a connect attempt may take before it fails. Short: the uploads after a post wait for
    /// the server on the GUI thread, so a dead server may cost seconds, not a minute.
    static constexpr int kConnectTimeout = 5;
    /// Seconds a statement may wait for the server once connected (the client library tries a read
    /// up to three times), so a server that goes silent ends the operation with an error.
    static constexpr int kReadWriteTimeout = 5;
    /// Seconds after which an unused connection is not trusted any more: the server may have closed
    /// it meanwhile (its idle time-out, a restart).
    static constexpr int kIdleSeconds = 60;

    explicit CloudConnection(QString connectionName);
    ~CloudConnection();
    CloudConnection(const CloudConnection &) = delete;
    CloudConnection &operator=(const CloudConnection &) = delete;

    const QString &connectionName() const { return m_connectionName; }

    void setServer(const QString &host);
    void setDatabase(const QString &database);
    void setUsername(const QString &user);
    void setPassword(const QString &password);
    /// The port is fixed in normal use; only a test server that can't get 3306 moves it.
    void setPort(int port);
    const QString &server() const { return m_server; }
    const QString &databaseName() const { return m_database; }
    const QString &username() const { return m_username; }
    const QString &password() const { return m_password; }
    int port() const { return m_port; }

    bool connected() const;
    /// Logs in with the current account; nothing happens when already connected. Throws
    /// DatabaseError with the server's text when the login fails.
    void connect();
    /// Closes the connection (nothing happens when it is closed).
    void disconnect();
    /// Closes an open connection that may be dead without knowing it: one unused for
    /// kIdleSeconds, or one opened before any connection of the program found its own lost (the
    /// server restarted). The next connect step then logs in afresh.
    void dropIfStale();
    /// Makes sure the connection is open and the server answers on it: a connection the server
    /// has dropped is opened again. Throws as connect() does.
    void connectAlive();
    /// Names of the tables of the connected database; throws when that fails.
    QStringList tables();

    QSqlDatabase database() const;
    /// A statement prepared once per login and kept for the next uses. Throws DatabaseError
    /// when preparing fails.
    QSqlQuery &prepared(const QString &sql);
    /// Throws DatabaseError for a failed statement; a lost connection is closed first, so the
    /// next connect step logs in again.
    [[noreturn]] void throwError(const QString &action, const QSqlError &error, const QString &statement = {});

private:
    void changeSetting(QString &setting, const QString &value);

    QString m_connectionName;
    QString m_server;
    QString m_database;
    QString m_username;
    QString m_password;
    int m_port = kDefaultPort;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    int m_lostBefore = 0; ///< connections found lost, program-wide, when this one was opened
    QElapsedTimer m_used; ///< since this connection was opened or last used
};

/// The one server connection of the program, shared by login, polling, download and upload.
CloudConnection &UniConnectionCloud();

/// Connects the server connection when it is not connected; a failed connect, whatever its
/// cause, ends the work with SilentAbort.
void connectCloudOrAbort();
/// The connect step of an upload: the upload thread logs in first, while the window paints on,
/// then the program's connection as connectCloudOrAbort does. A failed login ends with SilentAbort.
void connectForUpload();

/// Logs `thread` in when it is not, and has the server answer on its connection (one dropped by the
/// server is opened again), while this thread paints on and the user's input waits. A failure ends
/// with SilentAbort.
void connectAliveOrAbort(ServerThread &thread);

/// Runs a prepared statement; a failure throws as CloudConnection::throwError does.
void execChecked(CloudConnection &cloud, QSqlQuery &q, const QString &action);
/// Throws the lost connection as ConnectionLostError, with `error`'s words; the place that shows it
/// shows it once for an outage.
[[noreturn]] void reportLost(const QString &action, const QSqlError &error, const QString &statement);

/// Whether the server of `like`'s account takes a new login and answers on it within the time-outs:
/// a statement that timed out on a busy server is then no lost server. For a server thread.
bool serverAnswers(const CloudConnection &like);

/// Whether an upload waits for the server (downloads wait meanwhile).
bool uploadRunning();
/// Counts an upload, or the connect step before one, as waiting for the server while it lives.
class UploadWaiting final {
public:
    UploadWaiting();
    ~UploadWaiting();
    UploadWaiting(const UploadWaiting &) = delete;
    UploadWaiting &operator=(const UploadWaiting &) = delete;
};

} // namespace klusvel
