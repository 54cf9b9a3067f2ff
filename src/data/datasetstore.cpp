#include "data/dataset.h"

// Storing a batch of records by a matching field (a download's page): the existing records are
// read in one statement and every record is written through a statement prepared once, with the
// same record handlers as an edit or append and a post, but without moving through the list.

#include <algorithm>
#include <map>
#include <memory>

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include "data/datasetshared.h"
#include "data/errors.h"

namespace klusvel {

using namespace datasetshared;

namespace {

struct StoredRecord {
    QVariant key;
    std::vector<QVariant> values;
};

/// A write statement on a local file, bound and run through the engine's own interface: for a
/// record of 140 fields the SQL module's binding costs more than the engine's storing of the row.
/// It binds as the SQL module does (texts as UTF-16, byte arrays as blobs), so what is stored is
/// the same either way.
class EngineStatement {
public:
    EngineStatement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v3(db, text.constData(), static_cast<int>(text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            m_error = sqliteError(db, QStringLiteral("Unable to execute statement"), rc);
        }
    }
    ~EngineStatement() { sqlite3_finalize(m_statement); }
    EngineStatement(const EngineStatement &) = delete;
    EngineStatement &operator=(const EngineStatement &) = delete;

    /// Runs the statement with `values` (each as boundValue() gives it; they must stay as they
    /// are until it returns); false on failure, with the engine's error in error().
    bool run(const std::vector<QVariant> &values)
    {
        if (!m_statement)
            return false;
        sqlite3_reset(m_statement);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int rc = bind(static_cast<int>(i) + 1, values[i]);
            if (rc != SQLITE_OK) {
                m_error = sqliteError(m_db, QStringLiteral("Unable to bind parameters"), rc);
                return false;
            }
        }
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE) {
            m_error = sqliteError(m_db, QStringLiteral("Unable to fetch row"), rc);
            return false;
        }
        return true;
    }
    const QSqlError &error() const { return m_error; }

private:
    int bind(int at, const QVariant &v) { return bindEngineValue(m_statement, at, v, false); }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QSqlError m_error;
};

} // namespace

void Dataset::storeRecords(const QString &matchField, const QStringList &fields,
                           const std::vector<std::vector<QVariant>> &records)
{
    requireActive();
    checkBrowseMode();
    if (records.empty())
        return;
    std::vector<int> targets;
    targets.reserve(static_cast<std::size_t>(fields.size()));
    for (const QString &f : fields)
        targets.push_back(checkedFieldIndex(f));
    const int match = checkedFieldIndex(matchField);
    const auto matchAt = std::find(targets.begin(), targets.end(), match);
    if (matchAt == targets.end())
        throw Error(QStringLiteral("%1: %2 is not among the stored fields").arg(m_name, matchField));
    const auto matchPos = static_cast<std::size_t>(matchAt - targets.begin());
    const std::size_t n = m_fields.size();
    QStringList columns;
    for (const FieldDef &f : m_fields)
        columns << quoted(f.name);

    // The records already there, each value's first in list order.
    QHash<QString, StoredRecord> existing;
    {
        QStringList marks;
        QVariantList binds;
        QSet<QString> seen;
        for (const std::vector<QVariant> &r : records) {
            const QString v = keyText(storedValue(match, r.at(matchPos)));
            if (!seen.contains(v)) {
                seen.insert(v);
                marks << QStringLiteral("?");
                binds << v;
            }
        }
        const QString column = byteExact(columns[match]);
        QSqlQuery q = exec(QStringLiteral("read the records to store in"),
                           QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 IN (%5)")
                                   .arg(keyColumn(), columns.join(u','), quoted(m_table), column, marks.join(u',')) +
                               orderClause(),
                           binds);
        while (q.next()) {
            StoredRecord rec;
            rec.key = q.value(0);
            rec.values.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                rec.values[i] = q.value(static_cast<int>(i) + 1);
            const QString v = keyText(rec.values[static_cast<std::size_t>(match)]);
            if (!existing.contains(v))
                existing.insert(v, std::move(rec));
        }
        checkFetched(q, QStringLiteral("read the records to store in"));
    }

    // Statements prepared once for the whole batch: one update of every field, and an insert for
    // each set of non-null fields (null fields are left out, so that the table's defaults apply
    // as they do for a post).
    const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                               .arg(quoted(m_table), columns.join(QStringLiteral(" = ?, ")), keyColumn());
    const auto insert = [&](const QByteArray &set) {
        QStringList cols;
        for (std::size_t i = 0; i < n; ++i)
            if (set[static_cast<qsizetype>(i)] == '1')
                cols << columns[static_cast<qsizetype>(i)];
        return cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoted(m_table), cols.join(u','),
                                         QStringList(cols.size(), QStringLiteral("?")).join(u','));
    };
    sqlite3 *engine = isLocal() ? sqliteHandle(database()) : nullptr;
    std::map<QString, std::unique_ptr<EngineStatement>> statements;
    const auto run = [&](const QString &sql, const std::vector<QVariant> &values) {
        if (!engine) {
            const QVariantList binds(values.begin(), values.end());
            return execWrite(QStringLiteral("post to"), sql, binds).numRowsAffected();
        }
        std::unique_ptr<EngineStatement> &statement = statements[sql];
        if (!statement)
            statement = std::make_unique<EngineStatement>(engine, sql);
        std::vector<QVariant> bound;
        bound.reserve(values.size());
        for (const QVariant &v : values)
            bound.push_back(boundValue(v));
        if (!statement->run(bound))
            fail(QStringLiteral("post to"), statement->error(), sql);
        return static_cast<int>(sqlite3_changes(engine));
    };
    QHash<QByteArray, QString> inserts;

    // Whatever happens, no record is left current or half-edited.
    const auto done = qScopeGuard([this] {
        m_insertRow = -1;
        clearCurrent();
        dropCaches();
        setState(DatasetState::Browse);
    });
    m_recordPage.reset();
    std::vector<QVariant> values;
    for (const std::vector<QVariant> &r : records) {
        const auto found = existing.find(keyText(storedValue(match, r.at(matchPos))));
        m_modified = false;
        if (found != existing.end()) {
            m_currentKey = found->key;
            m_record = found->values;
            m_buffer = m_record;
            setState(DatasetState::Edit);
            runHandlers(DatasetEvent::AfterEdit);
        } else {
            m_currentKey = QVariant();
            m_record.assign(n, QVariant());
            m_buffer.assign(n, QVariant());
            setState(DatasetState::Insert);
            runHandlers(DatasetEvent::NewRecord);
        }
        for (std::size_t i = 0; i < targets.size(); ++i)
            setValue(targets[i], r.at(i));
        runHandlers(DatasetEvent::BeforePost);

        values.clear();
        if (m_state == DatasetState::Insert) {
            QByteArray set(static_cast<qsizetype>(n), '0');
            for (std::size_t i = 0; i < n; ++i) {
                if (!m_buffer[i].isNull()) {
                    set[static_cast<qsizetype>(i)] = '1';
                    values.push_back(m_buffer[i]);
                }
            }
            QString &sql = inserts[set];
            if (sql.isEmpty())
                sql = insert(set);
            run(sql, values);
            m_currentKey = engine ? QVariant(static_cast<qlonglong>(sqlite3_last_insert_rowid(engine)))
                                  : insertedKey(*m_writeStatements.at(sql));
        } else {
            values = m_buffer;
            values.push_back(m_currentKey);
            const int affected = run(update, values);
            if (m_strictUpdate && affected != 1)
                throw DatabaseError(QStringLiteral("%1: Update failed. Found %2 records").arg(m_name).arg(affected));
        }
        // A later record with the same value is stored over this one, as it now stands.
        existing.insert(keyText(m_buffer[static_cast<std::size_t>(match)]), StoredRecord{m_currentKey, m_buffer});
        m_record = std::move(m_buffer);
        m_buffer.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        runHandlers(DatasetEvent::AfterPost);
    }
}

} // namespace klusvel
