#include "sync/tabelfunc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringDecoder>

#include "data/conversies.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/globals.h"
#include "sync/serverthread.h"

using namespace Qt::StringLiterals;

namespace klusvel {

// --- Server connection ------------------------------------------------------------------------------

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

/// Throws the lost connection as ConnectionLostError, with `error`'s words; the place that shows it
/// shows it once for an outage.
[[noreturn]] void reportLost(const QString &action, const QSqlError &error, const QString &statement)
{
    try {
        throwDatabaseError(action, error, statement);
    } catch (const DatabaseError &e) {
        throw ConnectionLostError(e.text());
    }
}

/// Uploads, and connect steps before them, that wait for the server.
int g_uploadsRunning = 0;

} // namespace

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
    // hangs, only the thread waits out the time-out.
    ++g_uploadsRunning;
    const auto done = qScopeGuard([] { --g_uploadsRunning; });
    uploadThread().run([](CloudConnection &) {}, QEventLoop::ExcludeUserInputEvents);
    connectCloudOrAbort();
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

// --- Columns ---------------------------------------------------------------------------------------------

namespace {

void addNumbered(std::vector<ServerColumn> &columns, const QString &prefix, int from, int to, Conversie conversie)
{
    for (int i = from; i <= to; ++i)
        columns.push_back({prefix + QString::number(i), conversie});
}

std::vector<ServerColumn> werkbonColumns()
{
    std::vector<ServerColumn> c;
    c.push_back({u"id"_s, Conversie::Text});
    c.push_back({u"bonnr"_s, Conversie::Text});
    c.push_back({u"handtekening"_s, Conversie::Whole});
    for (const QString &n :
         {u"projectnr"_s, u"werklocatie"_s, u"contactpers"_s, u"opdrachtgever"_s, u"email"_s, u"opdrachtnr"_s})
        c.push_back({n, Conversie::Text});
    c.push_back({u"datum"_s, Conversie::Datum});
    c.push_back({u"werkzh1"_s, Conversie::Text});
    c.push_back({u"werkzh2"_s, Conversie::Text});
    addNumbered(c, u"tw"_s, 1, 10, Conversie::Flag);
    addNumbered(c, u"twd"_s, 7, 10, Conversie::Text);
    addNumbered(c, u"dag"_s, 1, 7, Conversie::Text);
    addNumbered(c, u"werk"_s, 1, 7, Conversie::Real);
    addNumbered(c, u"over"_s, 1, 7, Conversie::Real);
    addNumbered(c, u"reis"_s, 1, 7, Conversie::Real);
    addNumbered(c, u"km"_s, 1, 7, Conversie::Integer);
    addNumbered(c, u"bestelnr"_s, 1, 13, Conversie::Text);
    addNumbered(c, u"aantal"_s, 1, 13, Conversie::Integer);
    addNumbered(c, u"omschr"_s, 1, 13, Conversie::Text);
    addNumbered(c, u"prijs"_s, 1, 13, Conversie::Real);
    c.push_back({u"numodd"_s, Conversie::Integer});
    addNumbered(c, u"foto"_s, 1, 4, Conversie::UploadText);
    c.push_back({u"numfoto"_s, Conversie::UploadInteger});
    c.push_back({u"ondertekend"_s, Conversie::Flag});
    c.push_back({u"code"_s, Conversie::Text});
    c.push_back({u"werkzh"_s, Conversie::Memo});
    c.push_back({u"opm"_s, Conversie::Memo});
    c.push_back({u"adres"_s, Conversie::Text});
    c.push_back({u"pcplaats"_s, Conversie::Text});
    for (const QString &n : {u"uurprijswerk"_s, u"uurprijsover"_s, u"uurprijsreis"_s, u"kmprijs"_s, u"percob"_s})
        c.push_back({n, Conversie::Real});
    c.push_back({u"autocomp"_s, Conversie::Flag});
    c.push_back({u"prijsinc"_s, Conversie::Flag});
    c.push_back({u"monteur"_s, Conversie::Text});
    c.push_back({u"handtekening2"_s, Conversie::Whole});
    c.push_back({u"numnodig"_s, Conversie::Integer});
    return c;
}

std::vector<ServerColumn> opdrachtgeverColumns()
{
    std::vector<ServerColumn> c;
    for (const QString &n : {u"id"_s, u"naam"_s, u"contactpers"_s, u"email"_s, u"adres"_s, u"pc"_s, u"plaats"_s,
                             u"land"_s, u"btwnr"_s, u"debnr"_s, u"telnr"_s, u"mobnr"_s})
        c.push_back({n, Conversie::Text});
    for (const QString &n : {u"uurprijswerk"_s, u"uurprijsover"_s, u"uurprijsreis"_s, u"kmprijs"_s, u"percob"_s})
        c.push_back({n, Conversie::Real});
    c.push_back({u"autocomp"_s, Conversie::Flag});
    c.push_back({u"prijsinc"_s, Conversie::Flag});
    return c;
}

std::vector<ServerColumn> onderdeelColumns()
{
    return {{u"id"_s, Conversie::Text},
            {u"bestelnr"_s, Conversie::Text},
            {u"omschr"_s, Conversie::Text},
            {u"prijs"_s, Conversie::Real}};
}

} // namespace

const RecordKind &werkbonKind()
{
    static const RecordKind kind{u"kl"_s, werkbonColumns()};
    return kind;
}

const RecordKind &opdrachtgeverKind()
{
    static const RecordKind kind{u"og"_s, opdrachtgeverColumns()};
    return kind;
}

const RecordKind &onderdeelKind()
{
    static const RecordKind kind{u"od"_s, onderdeelColumns()};
    return kind;
}

// --- Server tables ----------------------------------------------------------------------------------------

namespace {

/// Table names go into statements as identifiers, so only the kind's own names pass.
void checkTableName(const RecordKind &kind, const QString &table)
{
    static const QRegularExpression number(u"^[0-9]+$"_s);
    if (!table.startsWith(kind.prefix) || !number.match(QStringView(table).mid(kind.prefix.size())).hasMatch())
        throw Error(u"Invalid server table name '%1'"_s.arg(table));
}

QString quoted(const QString &identifier) { return u'`' + identifier + u'`'; }

/// A column as a download selects it. Texts come as their UTF-8 bytes, whatever the column's own
/// character set, so that they are read whole.
QString selected(const ServerColumn &c)
{
    switch (c.conversie) {
    case Conversie::Text:
    case Conversie::Datum:
    case Conversie::Memo:
        return u"CAST(CONVERT(%1 USING utf8mb4) AS BINARY)"_s.arg(quoted(c.name));
    default:
        return quoted(c.name);
    }
}

} // namespace

ServerTable::ServerTable(QString componentName, const RecordKind &kind)
    : m_componentName(std::move(componentName)), m_kind(kind)
{}

void ServerTable::setTableName(const QString &table)
{
    checkTableName(m_kind, table);
    m_table = table;
}

ServerTable &KLTable()
{
    static ServerTable table(u"KLTable"_s, werkbonKind());
    return table;
}

ServerTable &OGTable()
{
    static ServerTable table(u"OGTable"_s, opdrachtgeverKind());
    return table;
}

ServerTable &ODTable()
{
    static ServerTable table(u"ODTable"_s, onderdeelKind());
    return table;
}

QString serverTableName(const RecordKind &kind, int device) { return kind.prefix + QString::number(device); }

// --- Transfer ---------------------------------------------------------------------------------------------

QString memoVanServer(const QString &serverText)
{
    // Devices write their memos as UTF-8 with a byte-order mark in front; the mark is no part of
    // the text. Everything else, the first real character included, is kept.
    if (serverText.startsWith(QChar(0xFEFF)))
        return serverText.mid(1);
    if (serverText.isNull())
        return u""_s;
    return serverText;
}

namespace {

/// UTF-8 bytes as text, all of it: a leading byte-order mark stays (Qt's plain UTF-8 reading drops it,
/// and with it a character that a device sent).
QString wholeUtf8(const QByteArray &bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString text(const QVariant &v)
{
    QString s = v.typeId() == QMetaType::QByteArray ? wholeUtf8(v.toByteArray()) : v.toString();
    if (s.isNull())
        s = u""_s;
    return s;
}

QVariant wholeValue(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty() ? QVariant() : v;
    const QByteArray bytes = v.toByteArray();
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

/// The local value of a server value.
QVariant fromServer(Conversie conversie, const QVariant &v)
{
    switch (conversie) {
    case Conversie::Text:
    case Conversie::UploadText:
        return text(v);
    case Conversie::Integer:
    case Conversie::UploadInteger:
        return v.toLongLong();
    case Conversie::Real:
        return v.toDouble();
    case Conversie::Flag:
        return v.toLongLong() != 0;
    case Conversie::Whole:
        return wholeValue(v);
    case Conversie::Datum:
        return Date_Server_2_Lokaal(text(v));
    case Conversie::Memo:
        return memoVanServer(text(v));
    }
    return {};
}

/// The server value of a local field.
QVariant toServer(Conversie conversie, const Dataset &local, const QString &field)
{
    switch (conversie) {
    case Conversie::Text:
    case Conversie::UploadText:
        return text(local.asString(field));
    case Conversie::Integer:
    case Conversie::UploadInteger:
        return local.asInteger(field);
    case Conversie::Real:
        return local.asFloat(field);
    case Conversie::Flag:
        return local.asBoolean(field) ? 1 : 0;
    case Conversie::Whole:
        return wholeValue(local.value(field));
    case Conversie::Datum:
        return Date_Lokaal_2_Server(local.asString(field));
    case Conversie::Memo:
        return local.isNull(field) ? QVariant() : QVariant(local.asString(field));
    }
    return {};
}

void execChecked(CloudConnection &cloud, QSqlQuery &q, const QString &action)
{
    if (!q.exec())
        cloud.throwError(action, q.lastError(), q.lastQuery());
}

/// Statements of one server table, built from the kind's columns.
///
/// `id` is compared byte for byte: a user's own server table usually has a case-insensitive
/// collation, and base-62 ids may differ only in letter case. Each comparison pairs the column's
/// own `=` or range (so a key on `id` is still used) with a comparison of the bytes.
struct Statements {
    QString count;
    QString firstBound; ///< the n-th `id` in the table's own order of `id` (n - 1 bound)
    QString nextBound;  ///< the same after a given `id` (bound first)
    QString select;     ///< the downloaded columns and the row's hash, up to WHERE
    QString exists;
    QString insert;
    QString update;
    QString rowHash; ///< a hash of a row's downloaded columns, `id` included, as the server has them

    /// A page of rows: after a given `id` and up to a bound one, when given.
    QString page(bool after, bool bound) const
    {
        QStringList where{u"1 = 1"_s};
        if (after)
            where << u"`id` > ?"_s;
        if (bound)
            where << u"`id` <= ?"_s;
        return select + where.join(u" AND "_s) + u" ORDER BY `id`, CAST(`id` AS BINARY)"_s;
    }
};

/// `id` equal to the bound value, byte for byte.
const QString kSameId = u"`id` = ? AND CAST(`id` AS BINARY) = CAST(? AS BINARY)"_s;

Statements statementsFor(const RecordKind &kind, const QString &table)
{
    checkTableName(kind, table);
    const QString t = quoted(table);
    QStringList down;
    QStringList all;
    QStringList sets;
    QStringList hashed;
    for (const ServerColumn &c : kind.columns) {
        all << quoted(c.name);
        sets << quoted(c.name) + u" = ?"_s;
        if (c.downloads()) {
            down << selected(c);
            // Each value with its length in front (-1 for null), so no two rows read alike.
            hashed << u"IFNULL(LENGTH(%1), -1), %1"_s.arg(quoted(c.name));
        }
    }
    Statements s;
    s.rowHash = u"MD5(CONCAT_WS(',', %1))"_s.arg(hashed.join(u", "_s));
    s.count = u"SELECT COUNT(*) FROM %1"_s.arg(t);
    // A page ends with its last row in the table's own order of `id` together with every row
    // equal to it in that order (duplicates, and ids that differ only in letter case under a
    // case-insensitive collation), so the next page, after that id, skips none of them. The bound
    // is read first, so that the page itself is a plain range on a key on `id`.
    const QString bound = u"SELECT %1 FROM %2 %3 ORDER BY `id` LIMIT ?, 1"_s;
    s.firstBound = bound.arg(selected(kind.columns.front()), t, QString());
    s.nextBound = bound.arg(selected(kind.columns.front()), t, u"WHERE `id` > ?"_s);
    s.select = u"SELECT %1, %2 FROM %3 WHERE "_s.arg(down.join(u", "_s), s.rowHash, t);
    s.exists = u"SELECT COUNT(*) FROM %1 WHERE %2"_s.arg(t, kSameId);
    s.insert =
        u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(t, all.join(u", "_s), QStringList(all.size(), u"?"_s).join(u", "_s));
    s.update = u"UPDATE %1 SET %2 WHERE %3"_s.arg(t, sets.join(u", "_s), kSameId);
    return s;
}

/// A downloaded row as the server had it when it was read: its exact `id` and its hash.
struct ReadRow {
    QString id;
    QByteArray hash;
};

/// Deletes downloaded rows from the server, only where they are still as they were read: a row
/// that a device rewrote after the read stays and comes with the next download, and a row that
/// only resembles one (an id in other letter case) is never touched. Rows equal to one read, exact
/// duplicates included, go. One statement, so this holds on tables without transactions too.
void deleteServerRows(CloudConnection &cloud, const QString &table, const QString &rowHash,
                      const std::vector<ReadRow> &rows)
{
    if (rows.empty())
        return;
    const QString marks = QStringList(static_cast<qsizetype>(rows.size()), u"?"_s).join(u", "_s);
    QSqlQuery &q =
        cloud.prepared(u"DELETE FROM %1 WHERE `id` IN (%2) AND %3 IN (%2)"_s.arg(quoted(table), marks, rowHash));
    int i = 0;
    for (const ReadRow &r : rows)
        q.bindValue(i++, r.id);
    for (const ReadRow &r : rows)
        q.bindValue(i++, r.hash);
    execChecked(cloud, q, table + u": delete"_s);
}

/// A page of rows as a server thread read it: the local values of each row's downloaded columns
/// with `synced` true after them, and each row as it was read.
struct ReadPage {
    std::vector<std::vector<QVariant>> records;
    std::vector<ReadRow> rows;
    bool last = false; ///< no rows follow this page
};

/// Where a page starts: after the last `id` of the page before (none for the first page), or
/// nowhere when the page before was the last.
struct PageStart {
    bool end = false;
    std::optional<QString> after;
};

/// Rows in the first page of a download; each next page has twice as many, up to kMostPageRows.
/// The first rows show soon, and a long download commits locally a few times only.
constexpr int kFirstPageRows = 100;
constexpr int kMostPageRows = 1000;

/// Reads one page of about `rows` rows into `out`, on a server thread. It starts where the page
/// before ends (`start`, which that page's job gives), and gives where the next one starts
/// (`next`) as soon as it knows, before it reads its own rows: pages are read two at a time.
void readPage(CloudConnection &cloud, const Statements &sql, const QString &table, int rows,
              const std::vector<Conversie> &conversies, const std::shared_future<PageStart> &start,
              std::promise<PageStart> &next, ReadPage &out)
{
    bool told = false;
    try {
        // The page before runs on the other thread; only a thread stopped at exit never gives it.
        if (start.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
            throw Error(table + u": the server did not answer"_s);
        const PageStart from = start.get();
        if (from.end) {
            out.last = true;
            next.set_value({true, {}});
            return;
        }
        const std::optional<QString> &after = from.after;
        // The last id of this page, or none when fewer than a page of rows are left.
        std::optional<QString> bound;
        {
            QSqlQuery &b = cloud.prepared(after ? sql.nextBound : sql.firstBound);
            int i = 0;
            if (after)
                b.bindValue(i++, *after);
            b.bindValue(i, rows - 1);
            execChecked(cloud, b, table);
            if (b.next())
                bound = text(b.value(0));
            b.finish();
        }
        out.last = !bound;
        told = true;
        next.set_value(bound ? PageStart{false, bound} : PageStart{true, {}});

        QSqlQuery &q = cloud.prepared(sql.page(after.has_value(), bound.has_value()));
        int i = 0;
        if (after)
            q.bindValue(i++, *after);
        if (bound)
            q.bindValue(i, *bound);
        execChecked(cloud, q, table);
        const int columns = static_cast<int>(conversies.size());
        while (q.next()) {
            std::vector<QVariant> values;
            values.reserve(conversies.size() + 1);
            for (int c = 0; c < columns; ++c)
                values.push_back(fromServer(conversies[static_cast<std::size_t>(c)], q.value(c)));
            values.emplace_back(true);
            // The row's hash follows its columns.
            out.rows.push_back({text(q.value(0)), q.value(columns).toByteArray()});
            out.records.push_back(std::move(values));
        }
        q.finish();
    } catch (...) {
        // The next page can't start where this one does not end.
        if (!told)
            next.set_exception(std::current_exception());
        throw;
    }
}

} // namespace

int countServerRows(const RecordKind &kind, const QString &table)
{
    return countServerRows(UniConnectionCloud(), kind, table);
}

int countServerRows(CloudConnection &cloud, const RecordKind &kind, const QString &table)
{
    QSqlQuery &q = cloud.prepared(statementsFor(kind, table).count);
    execChecked(cloud, q, table);
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

bool downloadRows(const RecordKind &kind, const QString &table, Dataset &local)
{
    // The table name is taken here once: a post below may set off an upload that points the
    // shared server table component at another device, and the download must stay on its inbox.
    const Statements sql = statementsFor(kind, table);
    std::vector<Conversie> conversies;
    QStringList fields;
    for (const ServerColumn &c : kind.columns) {
        if (c.downloads()) {
            conversies.push_back(c.conversie);
            fields << c.name;
        }
    }
    fields << u"synced"_s;
    const QString idField = u"id"_s;

    // Rows are stored a page at a time through a dataset of their own on the same table, with the
    // table's record hooks (a new record's id, an edit clearing `synced`, the before- and after-post
    // hooks) but not its move handlers: the shown table and the windows that follow it would
    // otherwise be rebuilt for every row. The shown table is re-read now and then, and moves once,
    // at the end, to the last record taken over.
    Dataset store(local.name(), local.connectionName());
    store.setTableName(local.tableName());
    store.setStructureOnly(true);
    for (DatasetEvent e :
         {DatasetEvent::AfterEdit, DatasetEvent::NewRecord, DatasetEvent::BeforePost, DatasetEvent::AfterPost})
        store.copyHandlers(local, e);

    // Rows are read a page at a time in ascending `id`, each page after the last `id` of the one
    // before, so a row that can't be taken over is never read twice in one run. Two server threads
    // take turns reading the next two pages while this one is stored (one waits for the server to
    // work out a page while the other takes in the page before); a third deletes a page from the
    // inbox once it is committed here. A job owns what it reads: an abandoned wait leaves it to
    // finish on its own.
    struct PageRead {
        std::shared_ptr<ServerJob> job;
        std::shared_ptr<ReadPage> page;
    };
    std::deque<PageRead> reads;
    ServerThread *readers[] = {&serverThread(), &secondReaderThread()};
    std::size_t turn = 0;
    int pageRows = kFirstPageRows;
    std::shared_future<PageStart> nextStart = [] {
        std::promise<PageStart> first;
        first.set_value({});
        return first.get_future().share();
    }();
    const auto startRead = [&] {
        auto out = std::make_shared<ReadPage>();
        auto next = std::make_shared<std::promise<PageStart>>();
        auto job = readers[turn]->start([=, start = nextStart, rows = pageRows](CloudConnection &cloud) {
            readPage(cloud, sql, table, rows, conversies, start, *next, *out);
        });
        nextStart = next->get_future().share();
        turn = 1 - turn;
        pageRows = std::min(2 * pageRows, kMostPageRows);
        reads.push_back({job, out});
    };
    std::vector<std::shared_ptr<ServerJob>> deletes;
    // A failed delete ends the download at the next page: the rows it left come again next time.
    const auto checkDeletes = [&deletes] {
        while (!deletes.empty() && deletes.front()->done()) {
            const std::shared_ptr<ServerJob> job = deletes.front();
            deletes.erase(deletes.begin());
            serverThread().wait(job);
        }
    };

    bool came = false;
    QString last;
    int stored = 0;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceRefresh;
    sinceRefresh.start();
    bool refreshDue = false;
    // The list is re-read a few times a second while rows come, not for every page: on a large
    // file a re-read costs as much as storing a page.
    const auto refreshList = [&](bool always) {
        if (!refreshDue || local.isEditing() || (!always && sinceRefresh.elapsed() < 500))
            return;
        local.refresh();
        refreshDue = false;
        sinceRefresh.restart();
    };
    // A download that ends early: the progress goes, and the list shows what was stored (a failing
    // re-read must not hide the reason the download ended).
    const auto endShown = [&] {
        if (downloadProgress)
            downloadProgress(-1);
        try {
            if (local.isActive())
                refreshList(true);
        } catch (...) {
        }
    };
    try {
        startRead();
        startRead();
        for (;;) {
            const PageRead read = reads.front();
            reads.pop_front();
            serverThread().wait(read.job);
            ReadPage page = std::move(*read.page);
            if (page.rows.empty())
                break;
            came = true;
            last = page.rows.back().id;
            if (!page.last)
                startRead();
            if (!store.isActive())
                store.open();
            {
                // One local transaction per page, so the download doesn't wait for the disk once
                // per record. Rows are deleted from the server only after the commit: a download
                // killed half-way leaves each row on the server, or stored locally, or both (the
                // next download then updates the stored record again). What a failing page stored
                // before its failure is kept.
                Transaction transaction(local.database(), table + u": store downloaded page"_s);
                refreshDue = true;
                try {
                    store.storeRecords(idField, fields, page.records);
                } catch (...) {
                    transaction.tryCommit();
                    throw;
                }
                transaction.commit();
            }
            stored += static_cast<int>(page.rows.size());
            deletes.push_back(inboxCleanupThread().start(
                [table, rowHash = sql.rowHash, rows = std::move(page.rows)](CloudConnection &cloud) {
                    deleteServerRows(cloud, table, rowHash, rows);
                }));
            checkDeletes();
            if (downloadProgress && clock.elapsed() > 1000)
                downloadProgress(stored);
            // The user may have started an edit meanwhile: the list is then left as it is.
            refreshList(false);
            if (page.last)
                break;
        }
        for (const std::shared_ptr<ServerJob> &job : deletes)
            serverThread().wait(job);
    } catch (const SilentAbort &) {
        endShown();
        // The connection went while the download ran (a page's server thread or a stored row's
        // connect step could not log in again): the user hears of it, once for the outage. What
        // was stored stays, and the rest comes with the next download. A download ended on
        // purpose (the program closing) stays silent.
        if (serverThread().abandoned())
            throw;
        reportLost(
            table + u": download"_s,
            QSqlError(u"Lost connection to server during the download"_s, {}, QSqlError::ConnectionError, u"2013"_s),
            {});
    } catch (...) {
        // What was stored stays stored, and the list shows it; the first error is the one reported.
        endShown();
        throw;
    }
    if (downloadProgress)
        downloadProgress(-1);
    if (local.isEditing())
        return came;
    if (came) {
        refreshList(true);
        // The move handlers run once, for the record then current: a move to the last record
        // taken over runs them, and when that record is already current (its row was stored or
        // changed under the cursor), they run for it again, so the windows show what was stored.
        const int row = local.currentRow();
        local.locate(idField, last);
        if (local.currentRow() == row)
            local.showCurrentAgain();
    } else {
        local.refresh();
    }
    return came;
}

bool uploadRunning() { return g_uploadsRunning > 0; }

void uploadRecord(const RecordKind &kind, const QString &table, const Dataset &local)
{
    const Statements sql = statementsFor(kind, table);
    const QString id = text(local.asString(u"id"_s));
    QVariantList values;
    values.reserve(static_cast<qsizetype>(kind.columns.size()));
    for (const ServerColumn &c : kind.columns)
        values << toServer(c.conversie, local, c.name);

    // The server is written on a thread of its own: a slow or hung server holds the post that
    // uploads, not the window, which goes on painting, ticking and counting meanwhile. The user's
    // clicks and keys wait until the upload is done, so nothing new starts halfway through a post,
    // and no download starts meanwhile either.
    ++g_uploadsRunning;
    const auto done = qScopeGuard([] { --g_uploadsRunning; });
    uploadThread().run(
        [sql, id, values, table](CloudConnection &cloud) {
            QSqlQuery &exists = cloud.prepared(sql.exists);
            exists.bindValue(0, id);
            exists.bindValue(1, id);
            execChecked(cloud, exists, table);
            const bool found = exists.next() && exists.value(0).toInt() > 0;
            exists.finish();

            QSqlQuery &q = cloud.prepared(found ? sql.update : sql.insert);
            int i = 0;
            for (const QVariant &v : values)
                q.bindValue(i++, v);
            if (found) {
                q.bindValue(i++, id);
                q.bindValue(i, id);
            }
            execChecked(cloud, q, table);
        },
        QEventLoop::ExcludeUserInputEvents);
}

// --- The routines of the program ---------------------------------------------------------------------

namespace {

int countInbox(ServerTable &component)
{
    connectCloudOrAbort();
    component.setTableName(serverTableName(component.kind(), 0));
    return countServerRows(component.kind(), component.tableName());
}

Dataset &localTable(const RecordKind &kind)
{
    if (!FGlobals)
        throw Error(u"The data module is not there"_s);
    if (&kind == &werkbonKind())
        return FGlobals->Bontable;
    if (&kind == &opdrachtgeverKind())
        return FGlobals->OpdrachtgeverTable;
    return FGlobals->OnderdeelTable;
}

bool g_downloadRunning = false;

bool downloadInbox(ServerTable &component)
{
    if (g_downloadRunning)
        return false;
    g_downloadRunning = true;
    serverThread().resetAbandoned();
    const auto ended = qScopeGuard([] {
        g_downloadRunning = false;
        serverThread().resetAbandoned();
    });
    // Logs the server thread in; a failed login ends the download before anything changed. A
    // connection the server dropped meanwhile (a restart) is opened again here, and the other
    // server threads then open theirs afresh too.
    serverThread().run([](CloudConnection &cloud) {
        try {
            cloud.connectAlive();
        } catch (const DatabaseError &) {
            throw SilentAbort();
        }
    });
    Dataset &local = localTable(component.kind());
    if (&component.kind() == &werkbonKind()) {
        local.close();
        local.open();
    } else {
        // A pending edit is posted now, before the inbox is read, so its after-post upload is
        // done and out of the way.
        local.checkBrowseMode();
    }
    component.setTableName(serverTableName(component.kind(), 0));
    return downloadRows(component.kind(), component.tableName(), local);
}

void uploadCurrent(ServerTable &component)
{
    uploadRecord(component.kind(), component.tableName(), localTable(component.kind()));
}

} // namespace

bool downloadRunning() { return g_downloadRunning; }

int Check_Table_KL() { return countInbox(KLTable()); }
int Check_Table_OG() { return countInbox(OGTable()); }
int Check_Table_OD() { return countInbox(ODTable()); }

bool Check_KLTable() { return downloadInbox(KLTable()); }
bool Check_OGTable() { return downloadInbox(OGTable()); }
bool Check_ODTable() { return downloadInbox(ODTable()); }

void Copy_2_KLTable() { uploadCurrent(KLTable()); }
void Copy_2_OGTable() { uploadCurrent(OGTable()); }
void Copy_2_ODTable() { uploadCurrent(ODTable()); }

} // namespace klusvel
