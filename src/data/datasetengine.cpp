/*
 * Reads local files through the SQLite C interface. sqliteHandle() takes the raw connection from
 * the Qt driver; EngineQuery prepares a statement, binds each value through boundValue() and
 * bindEngineValue(), steps rows with next() and reads columns with engineValue(). A failure is
 * kept in m_error as a QSqlError rather than thrown. RowKeys holds one key per row, either as
 * 64-bit numbers with kNone for a missing key, or as QVariants, depending on m_numeric.
 */
#include "data/datasetkeys.h"
#include "data/datasetshared.h"

// Reading a local file through the engine's own interface, and the list of row keys.

#include <algorithm>

#include <QSqlDriver>

#include <sqlite3.h>

namespace klusvel::datasetshared {

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    // Another driver, or no driver at all, gives nullptr, so callers must fall back to the Qt
    // query path.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QSqlError sqliteError(sqlite3 *db, const QString &what, int code)
{
    return QSqlError(what, QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError, QString::number(code));
}

int bindEngineValue(sqlite3_stmt *statement, int at, const QVariant &v, bool copy)
{
    // With copy, SQLite takes its own copy of text and blobs; without it, the variant's data must
    // stay alive until the statement is done.
    const auto lifetime = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    if (v.isNull())
        return sqlite3_bind_null(statement, at);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(statement, at, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        // ULongLong is not listed here and so is bound as text by the default branch.
        return sqlite3_bind_int64(statement, at, v.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, at, v.toDouble());
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(v.constData());
        return sqlite3_bind_blob64(statement, at, bytes->constData(), static_cast<sqlite3_uint64>(bytes->size()),
                                   lifetime);
    }
    case QMetaType::QString: {
        const auto *s = static_cast<const QString *>(v.constData());
        // The length is given in bytes: two per UTF-16 code unit.
        return sqlite3_bind_text16(statement, at, s->utf16(), static_cast<int>(s->size() * 2), lifetime);
    }
    default: {
        const QString s = v.toString();
        // The converted string is a local value, so it is always copied.
        return sqlite3_bind_text16(statement, at, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

EngineQuery::EngineQuery(sqlite3 *db, const QString &sql, const QVariantList &binds) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        m_error = sqliteError(db, QStringLiteral("Unable to execute statement"), rc);
        // Finalizing a null statement is a no-op in SQLite, so this covers a prepare that failed
        // with or without a statement.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return;
    }
    for (int i = 0; i < binds.size(); ++i) {
        // SQLite numbers parameters from 1.
        rc = bindEngineValue(m_statement, i + 1, boundValue(binds.at(i)), true);
        if (rc != SQLITE_OK) {
            m_error = sqliteError(db, QStringLiteral("Unable to bind parameters"), rc);
            return;
        }
    }
}

EngineQuery::~EngineQuery() { sqlite3_finalize(m_statement); }

bool EngineQuery::next()
{
    if (!isValid())
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE ends the rows with no error; any other code is kept in m_error.
    if (rc != SQLITE_DONE)
        m_error = sqliteError(m_db, QStringLiteral("Unable to fetch row"), rc);
    return false;
}

qint64 EngineQuery::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

QVariant EngineQuery::value(int column) const { return engineValue(m_statement, column); }

QVariant engineValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        // A NULL column comes back as a null QString variant, not as an invalid one.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default: {
        const void *text = sqlite3_column_text16(statement, column);
        const int bytes = sqlite3_column_bytes16(statement, column);
        // bytes16 counts bytes, so halving it gives the number of QChars.
        return QVariant(QString(static_cast<const QChar *>(text), bytes / static_cast<int>(sizeof(QChar))));
    }
    }
}

} // namespace klusvel::datasetshared

namespace klusvel {

// --- row keys ------------------------------------------------------------------------------------

qint64 RowKeys::number(const QVariant &key) const
{
    // An invalid, null or non-numeric key is stored as kNone.
    if (!key.isValid() || key.isNull())
        return kNone;
    bool ok = false;
    const qint64 n = key.toLongLong(&ok);
    return ok ? n : kNone;
}

QVariant RowKeys::at(std::size_t i) const
{
    if (!m_numeric)
        return m_others.at(i);
    const qint64 n = m_numbers.at(i);
    return n == kNone ? QVariant() : QVariant(static_cast<qlonglong>(n));
}

bool RowKeys::holds(std::size_t i, const QVariant &key) const
{
    if (!m_numeric)
        return key.isValid() && m_others[i] == key;
    const qint64 n = number(key);
    // kNone never matches, so the placeholder of a new record is never found by key.
    return n != kNone && m_numbers[i] == n;
}

void RowKeys::set(std::size_t i, const QVariant &key)
{
    if (m_numeric)
        m_numbers[i] = number(key);
    else
        m_others[i] = key;
}

void RowKeys::insert(std::size_t i, const QVariant &key)
{
    if (m_numeric)
        m_numbers.insert(m_numbers.begin() + static_cast<std::ptrdiff_t>(i), number(key));
    else
        m_others.insert(m_others.begin() + static_cast<std::ptrdiff_t>(i), key);
}

void RowKeys::erase(std::size_t i)
{
    if (m_numeric)
        m_numbers.erase(m_numbers.begin() + static_cast<std::ptrdiff_t>(i));
    else
        m_others.erase(m_others.begin() + static_cast<std::ptrdiff_t>(i));
}

void RowKeys::push(const QVariant &key)
{
    if (m_numeric)
        m_numbers.push_back(number(key));
    else
        m_others.push_back(key);
}

int RowKeys::find(const QVariant &key, int hint) const
{
    const int n = static_cast<int>(size());
    if (!key.isValid() || n == 0)
        return -1;
    if (hint >= 0) {
        // The search runs outward from the hint: for hint 10 it checks 10, 9, 11, 8, 12, and so on
        // up to 64 away, then falls back to a full scan.
        for (int d = 0; d <= 64; ++d) {
            if (hint - d >= 0 && hint - d < n && holds(static_cast<std::size_t>(hint - d), key))
                return hint - d;
            if (d > 0 && hint + d < n && holds(static_cast<std::size_t>(hint + d), key))
                return hint + d;
        }
    }
    if (m_numeric) {
        const qint64 wanted = number(key);
        // A key that is not a number cannot be in the numeric list.
        if (wanted == kNone)
            return -1;
        const auto it = std::find(m_numbers.begin(), m_numbers.end(), wanted);
        return it == m_numbers.end() ? -1 : static_cast<int>(it - m_numbers.begin());
    }
    const auto it = std::find(m_others.begin(), m_others.end(), key);
    return it == m_others.end() ? -1 : static_cast<int>(it - m_others.begin());
}

} // namespace klusvel
