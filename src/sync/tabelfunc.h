#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace klusvel {

class Dataset;

// --- Server connection ----------------------------------------------------------------------------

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

// --- Server tables ------------------------------------------------------------------------------------

/// How a column travels between a local record and a server row.
enum class Conversie {
    Text,          ///< null reads as ""
    Integer,       ///< null reads as 0
    Real,          ///< null reads as 0
    Flag,          ///< null reads as false
    Whole,         ///< taken over as it is (signatures); null or empty leaves the target empty
    Datum,         ///< work-order date: "DD-MM-YYYY" on the server, "YYYY-MM-DD" locally
    Memo,          ///< memo text: download drops a leading byte-order mark, upload sends it as it is
    UploadText,    ///< sent as text but never taken over (photo names)
    UploadInteger, ///< sent as an integer but never taken over (photo count)
};

struct ServerColumn {
    QString name;
    Conversie conversie;
    bool downloads() const { return conversie != Conversie::UploadText && conversie != Conversie::UploadInteger; }
};

/// The three kinds of records that travel, each with its table prefix and its columns in the
/// order in which they are copied (the same order up and down).
struct RecordKind {
    QString prefix; ///< "kl", "og" or "od"
    std::vector<ServerColumn> columns;
};
const RecordKind &werkbonKind();
const RecordKind &opdrachtgeverKind();
const RecordKind &onderdeelKind();

/// One server table component: a kind of record and the table name it works on, which the
/// routines set ("kl0", "kl3", ...) before each use. Reads count rows and look rows up by `id`
/// on the server instead of reading whole tables, so polling and uploads cost one keyed
/// statement each, however full a device's table is.
class ServerTable final {
public:
    ServerTable(QString componentName, const RecordKind &kind);

    const QString &componentName() const { return m_componentName; }
    const RecordKind &kind() const { return m_kind; }
    /// Throws Error for a name that is not the kind's prefix followed by a device number.
    void setTableName(const QString &table);
    const QString &tableName() const { return m_table; }

private:
    QString m_componentName;
    const RecordKind &m_kind;
    QString m_table;
};

ServerTable &KLTable();
ServerTable &OGTable();
ServerTable &ODTable();

/// The server table name of a kind for a device: "kl" + 3 gives "kl3".
QString serverTableName(const RecordKind &kind, int device);

// --- Transfer -----------------------------------------------------------------------------------------

/// The local text of a downloaded memo: the text whole, without a leading byte-order mark.
QString memoVanServer(const QString &serverText);

/// Number of rows in a server table.
int countServerRows(const RecordKind &kind, const QString &table);
int countServerRows(CloudConnection &cloud, const RecordKind &kind, const QString &table);

/// Shows how far a download has come (rows stored so far) once it runs longer than a second, and
/// -1 when it ends. Set by the main window.
inline std::function<void(int rows)> downloadProgress;
/// Whether a download is under way (a second one is not started meanwhile).
bool downloadRunning();
/// Takes every row of `table` over into `local` (insert or update by `id`, `synced` set) and
/// deletes each row from the server once its local record is stored. True when a row came. The
/// server is read on the server thread, while this thread's events go on; each page is stored
/// here, in one local transaction.
bool downloadRows(const RecordKind &kind, const QString &table, Dataset &local);
/// Whether an upload waits for the server (downloads wait meanwhile).
bool uploadRunning();
/// Sends the current record of `local` into `table`: the row with the same `id` is updated, or a
/// new row is inserted. The server is written on the upload thread while this thread paints and
/// ticks on; the user's input waits until it is done.
void uploadRecord(const RecordKind &kind, const QString &table, const Dataset &local);

/// Rows waiting in the desktop's inbox tables kl0, og0 and od0.
int Check_Table_KL();
int Check_Table_OG();
int Check_Table_OD();

/// Downloads of the inbox tables into the local work orders, clients and parts; true when at
/// least one row was taken over. The work-order download reopens the local work-order table.
bool Check_KLTable();
bool Check_OGTable();
bool Check_ODTable();

/// Sends the current local work order, client or part into the table that the component names.
void Copy_2_KLTable();
void Copy_2_OGTable();
void Copy_2_ODTable();

} // namespace klusvel
