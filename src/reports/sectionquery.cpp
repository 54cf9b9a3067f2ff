#include "reports/sectionquery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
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

/// SQLite's printf repeats a %c once for each unit of its precision, on and on after the value has
/// passed the length limit, and a function call is never interrupted: printf('%.*c', 9e8, 'x')
/// holds the query for seconds, whatever its time limit. Whether a format asks for a width, or a
/// precision other than a text's cut, beyond the longest value a query may make, read as SQLite
/// reads it: a number in the format kept to 31 bits, a `*` taking the next argument as a C int,
/// its sign dropped.
bool asksTooWide(const char *format, int argc, sqlite3_value **argv)
{
    int next = 1; // the arguments after the format
    auto starArgument = [&]() -> qint64 {
        const qint64 wide = next < argc ? sqlite3_value_int64(argv[next]) : 0;
        ++next;
        // Past the limit either as SQLite's int or as the whole number, to be safe both ways.
        const auto narrow = static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(wide)));
        return std::max(std::abs(wide == std::numeric_limits<qint64>::min() ? wide + 1 : wide),
                        std::abs(qint64{narrow}));
    };
    auto literal = [](const char *&p) {
        quint32 n = 0;
        while (*p >= '0' && *p <= '9')
            n = n * 10 + static_cast<quint32>(*p++ - '0');
        return qint64{n & 0x7fffffffU};
    };
    for (const char *p = format; p && *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        while (*p && std::strchr("-+ #!0,", *p))
            ++p;
        const qint64 width = *p == '*' ? (++p, starArgument()) : literal(p);
        qint64 precision = 0;
        if (*p == '.') {
            ++p;
            precision = *p == '*' ? (++p, starArgument()) : literal(p);
        }
        while (*p == 'l')
            ++p;
        if (!*p || *p == 'T' || *p == 'S' || !std::strchr("dsgzqQwcouxXfeEGinpr%", *p))
            return false; // SQLite's printf ends its output here
        // The precision of a text only cuts it; of anything else it makes the value that long.
        const bool cuts = std::strchr("szqQw", *p) != nullptr;
        if (width > kQueryMaxValueBytes || (!cuts && precision > kQueryMaxValueBytes))
            return true;
        if (*p != '%' && *p != 'n')
            ++next; // the value converted
    }
    return false;
}

/// printf and format for a section query: refuse a width or precision beyond the longest value a
/// query may make, and leave the rest to SQLite's own printf, on a connection of their own with
/// the same limit (this one's printf is this function). Past the query's deadline a call stops the
/// query, so that a row of slow calls cannot run on between the progress handler's turns.
class BoundedPrintf {
public:
    explicit BoundedPrintf(const QDeadlineTimer *deadline) : m_deadline(deadline)
    {
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const QString why = m_db ? message(m_db) : QStringLiteral("cannot open a connection in memory");
            sqlite3_close_v2(m_db);
            refuse(QStringLiteral("De query van het rapport kan niet worden uitgevoerd: er is te weinig geheugen. "
                                  "Sluit andere programma's en probeer het opnieuw."),
                   why);
        }
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kQueryMaxValueBytes);
    }
    ~BoundedPrintf()
    {
        for (const auto &[argc, stmt] : m_calls)
            sqlite3_finalize(stmt);
        sqlite3_close_v2(m_db);
    }
    BoundedPrintf(const BoundedPrintf &) = delete;
    BoundedPrintf &operator=(const BoundedPrintf &) = delete;

    /// Makes printf and format on `db` this one's.
    void install(sqlite3 *db)
    {
        for (const char *name : {"printf", "format"})
            sqlite3_create_function_v2(db, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, this,
                                       &BoundedPrintf::call, nullptr, nullptr, nullptr);
    }

private:
    static void call(sqlite3_context *context, int argc, sqlite3_value **argv)
    {
        auto *self = static_cast<BoundedPrintf *>(sqlite3_user_data(context));
        if (self->m_deadline && self->m_deadline->hasExpired())
            return sqlite3_result_error_code(context, SQLITE_INTERRUPT);
        if (argc < 1)
            return sqlite3_result_null(context);
        if (asksTooWide(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), argc, argv))
            return sqlite3_result_error_toobig(context);
        sqlite3_stmt *stmt = self->statement(argc);
        if (!stmt)
            return sqlite3_result_error(context, sqlite3_errmsg(self->m_db), -1);
        for (int i = 0; i < argc; ++i)
            sqlite3_bind_value(stmt, i + 1, argv[i]);
        if (const int rc = sqlite3_step(stmt); rc == SQLITE_ROW) {
            sqlite3_result_value(context, sqlite3_column_value(stmt, 0));
        } else {
            sqlite3_result_error(context, sqlite3_errmsg(self->m_db), -1);
            sqlite3_result_error_code(context, rc);
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

    /// "SELECT printf(?1, …, ?argc)", prepared once for each number of arguments.
    sqlite3_stmt *statement(int argc)
    {
        sqlite3_stmt *&stmt = m_calls[argc];
        if (!stmt) {
            QByteArray sql = "SELECT printf(?1";
            for (int i = 2; i <= argc; ++i)
                sql += ",?" + QByteArray::number(i);
            sql += ')';
            sqlite3_prepare_v2(m_db, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr);
        }
        return stmt;
    }

    const QDeadlineTimer *m_deadline;
    sqlite3 *m_db = nullptr;
    std::map<int, sqlite3_stmt *> m_calls;
};

/// A read-only connection to the database file and the one statement of the query, prepared.
class ReadingStatement {
public:
    ReadingStatement(const QString &file, const QString &sql, QDeadlineTimer *deadline) : m_printf(deadline)
    {
        const QByteArray path = file.toUtf8();
        if (sqlite3_open_v2(path.constData(), &m_h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK)
            refuse(QStringLiteral("De query van het rapport kan de database niet lezen. Controleer of het "
                                  "databasebestand er nog is."),
                   m_h.db ? message(m_h.db) : file);
        sqlite3_exec(m_h.db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        limitStatementSizes(m_h.db);
        if (deadline) {
            sqlite3_busy_timeout(m_h.db, static_cast<int>(std::min<qint64>(deadline->remainingTime(), 5000)));
            sqlite3_progress_handler(m_h.db, 1000, pastDeadline, deadline);
        }
        m_printf.install(m_h.db);
        sqlite3_set_authorizer(m_h.db, onlyReading, &m_deniedFunction);
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_h.db, text.constData(), static_cast<int>(text.size()), &m_h.stmt, &tail) !=
            SQLITE_OK) {
            if (!m_deniedFunction.isEmpty())
                refuse(QStringLiteral("De query van het rapport roept de functie %1 aan, die een rapport niet mag "
                                      "gebruiken: alleen functies die een waarde berekenen (zoals sum, count, substr, "
                                      "printf, date) zijn toegestaan. Pas de query aan in de rapportontwerper.")
                           .arg(m_deniedFunction),
                       message(m_h.db));
            if (sqlite3_errcode(m_h.db) == SQLITE_AUTH)
                refuse(kOnlyReading, message(m_h.db));
            if (sqlite3_errcode(m_h.db) == SQLITE_TOOBIG)
                refuse(QStringLiteral("De query van het rapport is te lang. ") + kNarrowDown, message(m_h.db));
            refuse(QStringLiteral("De query van het rapport klopt niet en is niet uitgevoerd. Pas de query aan in "
                                  "de rapportontwerper."),
                   message(m_h.db));
        }
        if (!m_h.stmt)
            refuse(QStringLiteral("De query van het rapport is leeg. Vul een SELECT-opdracht in, of maak de query "
                                  "leeg in de rapportontwerper."));
        // Anything after the first statement but blanks and comments is a second statement.
        sqlite3_stmt *second = nullptr;
        const char *rest = nullptr;
        const int rc = sqlite3_prepare_v2(m_h.db, tail, -1, &second, &rest);
        const bool more = rc != SQLITE_OK || second;
        sqlite3_finalize(second);
        if (more || !sqlite3_stmt_readonly(m_h.stmt) || sqlite3_column_count(m_h.stmt) == 0)
            refuse(kOnlyReading, QStringLiteral("not one reading statement: ") + sql);
    }
    ReadingStatement(const ReadingStatement &) = delete;
    ReadingStatement &operator=(const ReadingStatement &) = delete;

    sqlite3 *db() const { return m_h.db; }
    sqlite3_stmt *stmt() const { return m_h.stmt; }

    /// The names of the columns, made unique (without regard to letter case) and never empty.
    QStringList columns() const
    {
        QStringList out;
        for (int c = 0; c < sqlite3_column_count(m_h.stmt); ++c) {
            const char *n = sqlite3_column_name(m_h.stmt, c);
            QString name = n && *n ? QString::fromUtf8(n) : QStringLiteral("kolom%1").arg(c + 1);
            const QString stem = name;
            for (int i = 2; out.contains(name, Qt::CaseInsensitive); ++i)
                name = stem + u'_' + QString::number(i);
            out << name;
        }
        return out;
    }

private:
    /// The connection and its statement, let go also when the constructor refuses the query.
    struct Handles {
        sqlite3 *db = nullptr;
        sqlite3_stmt *stmt = nullptr;
        Handles() = default;
        Handles(const Handles &) = delete;
        Handles &operator=(const Handles &) = delete;
        ~Handles()
        {
            sqlite3_finalize(stmt);
            sqlite3_close_v2(db);
        }
    };
    BoundedPrintf m_printf; // outlives the connection that calls it
    Handles m_h;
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
