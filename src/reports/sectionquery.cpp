#include "reports/sectionquery.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include "data/dataset.h"
#include "data/errors.h"

namespace klusvel::rpt {

namespace {

/// What the query may do: read tables and call functions, nothing else (no PRAGMA, ATTACH, change
/// of any kind).
int onlyReading(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

int pastDeadline(void *deadline) { return static_cast<QDeadlineTimer *>(deadline)->hasExpired() ? 1 : 0; }

QString message(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

/// A read-only connection to the database file and the one statement of the query, prepared.
class ReadingStatement {
public:
    ReadingStatement(const QString &file, const QString &sql, QDeadlineTimer *deadline)
    {
        const QByteArray path = file.toUtf8();
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw Error(QStringLiteral("Cannot open the database for the query: %1").arg(m_db ? message(m_db) : file));
        sqlite3_exec(m_db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        if (deadline) {
            sqlite3_busy_timeout(m_db, static_cast<int>(std::min<qint64>(deadline->remainingTime(), 5000)));
            sqlite3_progress_handler(m_db, 1000, pastDeadline, deadline);
        }
        sqlite3_set_authorizer(m_db, onlyReading, nullptr);
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &m_stmt, &tail) != SQLITE_OK)
            throw Error(sqlite3_errcode(m_db) == SQLITE_AUTH
                            ? QStringLiteral("Query: only a SELECT statement is allowed")
                            : QStringLiteral("Query: %1").arg(message(m_db)));
        if (!m_stmt)
            throw Error(QStringLiteral("Query: there is no statement"));
        // Anything after the first statement but blanks and comments is a second statement.
        sqlite3_stmt *second = nullptr;
        const char *rest = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, tail, -1, &second, &rest);
        const bool more = rc != SQLITE_OK || second;
        sqlite3_finalize(second);
        if (more)
            throw Error(QStringLiteral("Query: only one SELECT statement is allowed"));
        if (!sqlite3_stmt_readonly(m_stmt) || sqlite3_column_count(m_stmt) == 0)
            throw Error(QStringLiteral("Query: only a SELECT statement is allowed"));
    }
    ~ReadingStatement()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close_v2(m_db);
    }
    ReadingStatement(const ReadingStatement &) = delete;
    ReadingStatement &operator=(const ReadingStatement &) = delete;

    sqlite3 *db() const { return m_db; }
    sqlite3_stmt *stmt() const { return m_stmt; }

    /// The names of the columns, made unique (without regard to letter case) and never empty.
    QStringList columns() const
    {
        QStringList out;
        for (int c = 0; c < sqlite3_column_count(m_stmt); ++c) {
            const char *n = sqlite3_column_name(m_stmt, c);
            QString name = n && *n ? QString::fromUtf8(n) : QStringLiteral("kolom%1").arg(c + 1);
            const QString stem = name;
            for (int i = 2; out.contains(name, Qt::CaseInsensitive); ++i)
                name = stem + u'_' + QString::number(i);
            out << name;
        }
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

QString quoted(const QString &name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

QVariant columnValue(sqlite3_stmt *stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, c));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                 sqlite3_column_bytes(stmt, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
    default:
        return {};
    }
}

} // namespace

SectionQuery::SectionQuery(const QString &databaseFile, const QString &sql, int timeLimitMs, qint64 maxValues)
    : m_connection{QStringLiteral("klquery-") + QUuid::createUuid().toString(QUuid::WithoutBraces)}
{
    QDeadlineTimer deadline(timeLimitMs);
    ReadingStatement reading(databaseFile, sql, &deadline);
    const QStringList columns = reading.columns();

    // The copy: a table in memory with the query's columns, typed as the tables they come from.
    QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection.name);
    copy.setDatabaseName(QStringLiteral(":memory:"));
    auto fail = [&](const QSqlError &e) { return Error(QStringLiteral("Query: %1").arg(e.text())); };
    if (!copy.open())
        throw fail(copy.lastError());
    QStringList defs, marks;
    for (int c = 0; c < columns.size(); ++c) {
        const char *type = sqlite3_column_decltype(reading.stmt(), c);
        defs << quoted(columns[c]) + (type ? u' ' + QString::fromUtf8(type) : QString());
        marks << QStringLiteral("?");
    }
    QSqlQuery q(copy);
    if (!q.exec(QStringLiteral("CREATE TABLE rows (") + defs.join(u',') + u')'))
        throw fail(q.lastError());
    if (!copy.transaction())
        throw fail(copy.lastError());
    if (!q.prepare(QStringLiteral("INSERT INTO rows VALUES (") + marks.join(u',') + u')'))
        throw fail(q.lastError());
    const int n = static_cast<int>(columns.size());
    qint64 values = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(reading.stmt())) == SQLITE_ROW) {
        values += n;
        if (values > maxValues)
            throw Error(QStringLiteral("Query: more than %1 values; narrow it down").arg(maxValues));
        if (deadline.hasExpired())
            break;
        for (int c = 0; c < n; ++c)
            q.bindValue(c, columnValue(reading.stmt(), c));
        if (!q.exec())
            throw fail(q.lastError());
    }
    if (rc == SQLITE_INTERRUPT || deadline.hasExpired())
        throw Error(QStringLiteral("Query: stopped after %1 seconds").arg(timeLimitMs / 1000.0));
    if (rc != SQLITE_DONE)
        throw Error(QStringLiteral("Query: %1").arg(message(reading.db())));
    if (!copy.commit())
        throw fail(copy.lastError());

    m_table = std::make_unique<Dataset>(QStringLiteral("SQL"), m_connection.name);
    m_table->setTableName(QStringLiteral("rows"));
    m_table->open();
}

SectionQuery::~SectionQuery() = default;

SectionQuery::Connection::~Connection()
{
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

QString localDatabaseFile(const std::map<QString, Dataset *> &sources)
{
    const auto it = sources.find(QStringLiteral("BonSource"));
    if (it != sources.end() && it->second) {
        QSqlQuery q(it->second->database());
        if (q.exec(QStringLiteral("PRAGMA database_list")))
            while (q.next())
                if (q.value(1).toString() == u"main" && !q.value(2).toString().isEmpty())
                    return q.value(2).toString();
    }
    throw Error(QStringLiteral("Query: there is no local database to read"));
}

QStringList queryColumns(const QString &databaseFile, const QString &sql)
{
    return ReadingStatement(databaseFile, sql, nullptr).columns();
}

} // namespace klusvel::rpt
