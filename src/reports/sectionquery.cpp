#include "reports/sectionquery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QLocale>
#include <QSet>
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

/// The functions a query may call: those that make a value of their arguments (and the aggregate
/// and window functions over such values). Anything else, such as a function that talks to the
/// program's inside (fts3_tokenizer hands out a pointer) or loads code, is refused.
bool plainValueFunction(const char *name)
{
    static const QSet<QByteArray> allowed = [] {
        QSet<QByteArray> s;
        for (const char *n :
             {"abs", "avg", "char", "coalesce", "concat", "concat_ws", "count", "date", "datetime", "format", "glob",
              "group_concat", "hex", "ifnull", "iif", "instr", "julianday", "length", "like", "likelihood", "likely",
              "lower", "ltrim", "max", "min", "nullif", "octet_length", "printf", "quote", "random", "replace", "round",
              "rtrim", "sign", "strftime", "string_agg", "substr", "substring", "sum", "time", "timediff", "total",
              "trim", "typeof", "unhex", "unicode", "unixepoch", "unlikely", "upper", "zeroblob",
              // mathematics
              "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees",
              "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh",
              "sqrt", "tan", "tanh", "trunc",
              // window functions
              "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value",
              "last_value", "nth_value"})
            s.insert(QByteArray(n));
        return s;
    }();
    return name && allowed.contains(QByteArray(name).toLower());
}

/// What the query may do: read tables and call plain value functions, nothing else (no PRAGMA,
/// ATTACH, change of any kind).
int onlyReading(void *denied, int action, const char *, const char *function, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (plainValueFunction(function))
            return SQLITE_OK;
        *static_cast<QString *>(denied) = QString::fromUtf8(function);
        return SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

/// Sizes no single statement of a query may pass, so that no one SQL call (a printf of a billion
/// characters, a zeroblob) can build a value that exhausts the program before its time is up.
void limitStatementSizes(sqlite3 *db)
{
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kQueryMaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 1000);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 200);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 100);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 0);
}

/// What to do about a refused query, said the same way wherever it is refused.
const QString kNarrowDown = QStringLiteral("Beperk de query in de rapportontwerper, bijvoorbeeld met WHERE of LIMIT.");
const QString kOnlyReading = QStringLiteral("De query van het rapport mag alleen gegevens lezen: één SELECT-opdracht, "
                                            "zonder PRAGMA, ATTACH of wijzigingen. Pas de query aan in de "
                                            "rapportontwerper.");

template <typename Number>
QString dutch(Number n)
{
    return QLocale(QLocale::Dutch, QLocale::Netherlands).toString(n);
}

/// Refuses a query with a Dutch reason; the engine's own words, which only a developer reads, go to
/// standard error.
[[noreturn]] void refuse(const QString &reason, const QString &technical = {})
{
    if (!technical.isEmpty())
        std::fprintf(stderr, "klusvel: section query refused: %s\n", qPrintable(technical));
    throw Error(reason);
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
            refuse(QStringLiteral("De query van het rapport kan de database niet lezen. Controleer of het "
                                  "databasebestand er nog is."),
                   m_db ? message(m_db) : file);
        sqlite3_exec(m_db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        limitStatementSizes(m_db);
        if (deadline) {
            sqlite3_busy_timeout(m_db, static_cast<int>(std::min<qint64>(deadline->remainingTime(), 5000)));
            sqlite3_progress_handler(m_db, 1000, pastDeadline, deadline);
        }
        sqlite3_set_authorizer(m_db, onlyReading, &m_deniedFunction);
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &m_stmt, &tail) != SQLITE_OK) {
            if (!m_deniedFunction.isEmpty())
                refuse(QStringLiteral("De query van het rapport roept de functie %1 aan, die een rapport niet mag "
                                      "gebruiken: alleen functies die een waarde berekenen (zoals sum, count, substr, "
                                      "printf, date) zijn toegestaan. Pas de query aan in de rapportontwerper.")
                           .arg(m_deniedFunction),
                       message(m_db));
            if (sqlite3_errcode(m_db) == SQLITE_AUTH)
                refuse(kOnlyReading, message(m_db));
            if (sqlite3_errcode(m_db) == SQLITE_TOOBIG)
                refuse(QStringLiteral("De query van het rapport is te lang. ") + kNarrowDown, message(m_db));
            refuse(QStringLiteral("De query van het rapport klopt niet en is niet uitgevoerd. Pas de query aan in "
                                  "de rapportontwerper."),
                   message(m_db));
        }
        if (!m_stmt)
            refuse(QStringLiteral("De query van het rapport is leeg. Vul een SELECT-opdracht in, of maak de query "
                                  "leeg in de rapportontwerper."));
        // Anything after the first statement but blanks and comments is a second statement.
        sqlite3_stmt *second = nullptr;
        const char *rest = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, tail, -1, &second, &rest);
        const bool more = rc != SQLITE_OK || second;
        sqlite3_finalize(second);
        if (more || !sqlite3_stmt_readonly(m_stmt) || sqlite3_column_count(m_stmt) == 0)
            refuse(kOnlyReading, QStringLiteral("not one reading statement: ") + sql);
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
    QString m_deniedFunction; // set by the authorizer
};

/// The bytes a value takes once copied out of the query.
qint64 valueBytes(sqlite3_stmt *stmt, int c)
{
    const int type = sqlite3_column_type(stmt, c);
    return 16 + (type == SQLITE_TEXT   ? 2 * qint64{sqlite3_column_bytes(stmt, c)}
                 : type == SQLITE_BLOB ? sqlite3_column_bytes(stmt, c)
                                       : 0);
}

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

/// Steps the query to its end, keeping its values; throws Error when it runs too long or brings
/// too much.
void readRows(ReadingStatement &reading, const QDeadlineTimer &deadline, int timeLimitMs, qint64 maxValues,
              qint64 maxBytes, std::vector<QVariant> &out)
{
    const int n = sqlite3_column_count(reading.stmt());
    qint64 values = 0;
    qint64 bytes = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(reading.stmt())) == SQLITE_ROW) {
        values += n;
        if (values > maxValues)
            refuse(QStringLiteral("De query van het rapport levert meer dan %1 waarden op. ").arg(dutch(maxValues)) +
                   kNarrowDown);
        if (deadline.hasExpired())
            break;
        for (int c = 0; c < n; ++c) {
            bytes += valueBytes(reading.stmt(), c);
            if (bytes > maxBytes)
                refuse(QStringLiteral("De query van het rapport levert meer dan %1 MB aan gegevens op. ")
                           .arg(maxBytes >> 20) +
                       kNarrowDown);
            out.push_back(columnValue(reading.stmt(), c));
        }
    }
    if (rc == SQLITE_INTERRUPT || deadline.hasExpired())
        refuse(QStringLiteral("De query van het rapport is na %1 seconden gestopt: ze duurt te lang. ")
                   .arg(dutch(timeLimitMs / 1000.0)) +
               kNarrowDown);
    if (rc == SQLITE_TOOBIG)
        refuse(QStringLiteral("De query van het rapport maakt een waarde van meer dan %1 MB. ")
                       .arg(kQueryMaxValueBytes >> 20) +
                   kNarrowDown,
               message(reading.db()));
    if (rc != SQLITE_DONE)
        refuse(QStringLiteral("De query van het rapport is mislukt. Pas de query aan in de rapportontwerper."),
               message(reading.db()));
}

/// Reads the rows on a thread of its own while the calling thread asks `keepGoing` every few
/// milliseconds, so the window keeps painting; when it says stop, the query is interrupted at once
/// and SilentAbort thrown.
std::vector<QVariant> readOffThread(ReadingStatement &reading, const QDeadlineTimer &deadline, int timeLimitMs,
                                    qint64 maxValues, qint64 maxBytes, const std::function<bool()> &keepGoing)
{
    std::vector<QVariant> values;
    if (!keepGoing) {
        readRows(reading, deadline, timeLimitMs, maxValues, maxBytes, values);
        return values;
    }
    std::exception_ptr refused;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            readRows(reading, deadline, timeLimitMs, maxValues, maxBytes, values);
        } catch (...) {
            refused = std::current_exception();
        }
        done = true;
    });
    bool cancelled = false;
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!cancelled && !keepGoing()) {
            cancelled = true;
            sqlite3_interrupt(reading.db());
        }
    }
    worker.join();
    if (cancelled)
        throw SilentAbort();
    if (refused)
        std::rethrow_exception(refused);
    return values;
}

} // namespace

SectionQuery::SectionQuery(const QString &databaseFile, const QString &sql, const std::function<bool()> &keepGoing,
                           int timeLimitMs, qint64 maxValues, qint64 maxBytes)
    : m_connection{QStringLiteral("klquery-") + QUuid::createUuid().toString(QUuid::WithoutBraces)}
{
    QDeadlineTimer deadline(timeLimitMs);
    ReadingStatement reading(databaseFile, sql, &deadline);
    const QStringList columns = reading.columns();
    const std::vector<QVariant> values = readOffThread(reading, deadline, timeLimitMs, maxValues, maxBytes, keepGoing);

    // The copy: a table in memory with the query's columns, typed as the tables they come from.
    QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection.name);
    copy.setDatabaseName(QStringLiteral(":memory:"));
    auto fail = [&](const QSqlError &e) {
        std::fprintf(stderr, "klusvel: section query: %s\n", qPrintable(e.text()));
        return Error(QStringLiteral("De rijen van de query van het rapport kunnen niet worden bewaard. Sluit andere "
                                    "programma's of beperk de query."));
    };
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
    const std::size_t n = static_cast<std::size_t>(columns.size());
    for (std::size_t at = 0; at < values.size(); at += n) {
        for (std::size_t c = 0; c < n; ++c)
            q.bindValue(static_cast<int>(c), values[at + c]);
        if (!q.exec())
            throw fail(q.lastError());
        if (keepGoing && (at / n) % 2000 == 1999 && !keepGoing())
            throw SilentAbort();
    }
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
    throw Error(QStringLiteral("Er is geen lokale database waarop de query van het rapport kan worden uitgevoerd."));
}

QStringList queryColumns(const QString &databaseFile, const QString &sql)
{
    return ReadingStatement(databaseFile, sql, nullptr).columns();
}

} // namespace klusvel::rpt
