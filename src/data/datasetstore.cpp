#include "data/dataset.h"

// Storing a batch of records by a matching field (a download's page): each record's stored
// counterpart is looked up and the record written through statements prepared once for the batch,
// with the same record handlers as an edit or append and a post, but without moving through the
// list.

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

#include <QHash>
#include <QScopeGuard>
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
        if (!bindAll(values))
            return false;
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE) {
            m_error = sqliteError(m_db, QStringLiteral("Unable to fetch row"), rc);
            return false;
        }
        return true;
    }
    /// Runs a query with `values` (as run() takes them) and gives the columns of its first row in
    /// `row` (empty when it has none); false on failure, with the engine's error in error().
    bool firstRow(const std::vector<QVariant> &values, std::vector<QVariant> &row)
    {
        row.clear();
        if (!bindAll(values))
            return false;
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) {
            const int columns = sqlite3_column_count(m_statement);
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(engineValue(m_statement, c));
        }
        sqlite3_reset(m_statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            m_error = sqliteError(m_db, QStringLiteral("Unable to fetch row"), rc);
            return false;
        }
        return true;
    }
    const QSqlError &error() const { return m_error; }

private:
    bool bindAll(const std::vector<QVariant> &values)
    {
        if (!m_statement)
            return false;
        sqlite3_reset(m_statement);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int rc = bindEngineValue(m_statement, static_cast<int>(i) + 1, values[i], false);
            if (rc != SQLITE_OK) {
                m_error = sqliteError(m_db, QStringLiteral("Unable to bind parameters"), rc);
                return false;
            }
        }
        return true;
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QSqlError m_error;
};

} // namespace

/// A batch of records stored by a matching field, with the dataset's record handlers and statements
/// prepared once for the batch.
class Dataset::BatchStore {
public:
    BatchStore(Dataset &dataset, const QString &matchField, const QStringList &fields,
               const std::vector<std::vector<QVariant>> &records);
    void storeAll();

private:
    QString matchText(const std::vector<QVariant> &record) const;
    const StoredRecord *stored(const QString &match);
    void countMatches();
    QString insertStatement(const QByteArray &set) const;
    int run(const QString &sql, const std::vector<QVariant> &values);
    void beginRecord(std::size_t r);
    void insertRecord();
    void updateRecord();
    void endRecord(std::size_t r);

    Dataset &m_dataset;
    const std::vector<std::vector<QVariant>> &m_records;
    std::vector<int> m_targets; ///< the field of each given value
    int m_match = -1;
    std::size_t m_matchPos = 0; ///< where the matching field's value is among a record's values
    std::size_t m_fieldCount = 0;
    QStringList m_columns;
    StoredRecord m_found;              ///< the stored record last looked up
    std::vector<QString> m_matches;    ///< each record's matching value
    QHash<QString, int> m_comingAgain; ///< how often a value comes again, for values that do
    /// Records stored in this batch whose value comes again, as they now stand.
    QHash<QString, StoredRecord> m_existing;
    QString m_lookUp;
    std::unique_ptr<EngineStatement> m_engineLookUp;
    QString m_update;
    sqlite3 *m_engine = nullptr;
    std::map<QString, std::unique_ptr<EngineStatement>> m_statements;
    QHash<QByteArray, QString> m_inserts;
    std::vector<QVariant> m_values;
    std::vector<QVariant> m_bound;
};

Dataset::BatchStore::BatchStore(Dataset &dataset, const QString &matchField, const QStringList &fields,
                                const std::vector<std::vector<QVariant>> &records)
    : m_dataset(dataset), m_records(records)
{
    m_targets.reserve(static_cast<std::size_t>(fields.size()));
    for (const QString &f : fields)
        m_targets.push_back(m_dataset.checkedFieldIndex(f));
    m_match = m_dataset.checkedFieldIndex(matchField);
    const auto matchAt = std::find(m_targets.begin(), m_targets.end(), m_match);
    if (matchAt == m_targets.end())
        throw Error(QStringLiteral("%1: %2 is not among the stored fields").arg(m_dataset.m_name, matchField));
    m_matchPos = static_cast<std::size_t>(matchAt - m_targets.begin());
    m_fieldCount = m_dataset.m_fields.size();
    for (const FieldDef &f : m_dataset.m_fields)
        m_columns << m_dataset.quoted(f.name);
}

QString Dataset::BatchStore::matchText(const std::vector<QVariant> &record) const
{
    return keyText(m_dataset.storedValue(m_match, record.at(m_matchPos)));
}

/// Each record's matching value, and which values come more than once.
void Dataset::BatchStore::countMatches()
{
    m_matches.reserve(m_records.size());
    QHash<QString, int> seen;
    for (const std::vector<QVariant> &r : m_records) {
        m_matches.push_back(matchText(r));
        if (++seen[m_matches.back()] > 1)
            m_comingAgain[m_matches.back()] = seen[m_matches.back()] - 1;
    }
}

/// The stored record whose matching field holds `match` (the first in list order), or null, through
/// a statement prepared once for the batch; a record stored earlier in the batch is the one found.
const StoredRecord *Dataset::BatchStore::stored(const QString &match)
{
    if (const auto it = m_existing.constFind(match); it != m_existing.constEnd())
        return &*it;
    std::vector<QVariant> row;
    const QString action = QStringLiteral("read the records to store in");
    if (m_engine) {
        if (!m_engineLookUp)
            m_engineLookUp = std::make_unique<EngineStatement>(m_engine, m_lookUp);
        if (!m_engineLookUp->firstRow({boundValue(match)}, row))
            m_dataset.fail(action, m_engineLookUp->error(), m_lookUp);
    } else {
        QSqlQuery &q = m_dataset.execKept(action, m_lookUp, {match});
        if (q.next()) {
            for (int i = 0; i <= static_cast<int>(m_fieldCount); ++i)
                row.push_back(q.value(i));
        }
        m_dataset.checkFetched(q, action);
        q.finish();
    }
    if (row.empty())
        return nullptr;
    m_found.key = row.front();
    m_found.values.assign(std::make_move_iterator(row.begin() + 1), std::make_move_iterator(row.end()));
    return &m_found;
}

/// An insert of the fields that `set` marks '1'. Null fields are left out, so that the table's
/// defaults apply as they do for a post.
QString Dataset::BatchStore::insertStatement(const QByteArray &set) const
{
    QStringList cols;
    for (std::size_t i = 0; i < m_fieldCount; ++i)
        if (set[static_cast<qsizetype>(i)] == '1')
            cols << m_columns[static_cast<qsizetype>(i)];
    return cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_dataset.quoted(m_dataset.m_table))
                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(m_dataset.quoted(m_dataset.m_table), cols.join(u','),
                                     QStringList(cols.size(), QStringLiteral("?")).join(u','));
}

/// Runs a write statement, prepared once for the batch; the rows it changed.
int Dataset::BatchStore::run(const QString &sql, const std::vector<QVariant> &values)
{
    if (!m_engine) {
        const QVariantList binds(values.begin(), values.end());
        return m_dataset.execKept(QStringLiteral("post to"), sql, binds).numRowsAffected();
    }
    std::unique_ptr<EngineStatement> &statement = m_statements[sql];
    if (!statement)
        statement = std::make_unique<EngineStatement>(m_engine, sql);
    m_bound.clear();
    for (const QVariant &v : values)
        m_bound.push_back(boundValue(v));
    if (!statement->run(m_bound))
        m_dataset.fail(QStringLiteral("post to"), statement->error(), sql);
    return static_cast<int>(sqlite3_changes(m_engine));
}

/// Makes `record` the one being edited (its stored record) or inserted (a new one), with the
/// handlers an edit or append runs, sets its values and runs the before-post handlers.
void Dataset::BatchStore::beginRecord(std::size_t r)
{
    const std::vector<QVariant> &record = m_records[r];
    const StoredRecord *found = stored(m_matches[r]);
    m_dataset.m_modified = false;
    if (found) {
        m_dataset.m_currentKey = found->key;
        m_dataset.m_record = found->values;
        m_dataset.m_buffer = m_dataset.m_record;
        m_dataset.setState(DatasetState::Edit);
        m_dataset.runHandlers(DatasetEvent::AfterEdit);
    } else {
        m_dataset.m_currentKey = QVariant();
        m_dataset.m_record.assign(m_fieldCount, QVariant());
        m_dataset.m_buffer.assign(m_fieldCount, QVariant());
        m_dataset.setState(DatasetState::Insert);
        m_dataset.runHandlers(DatasetEvent::NewRecord);
    }
    for (std::size_t i = 0; i < m_targets.size(); ++i)
        m_dataset.setValue(m_targets[i], record.at(i));
    m_dataset.runHandlers(DatasetEvent::BeforePost);
}

void Dataset::BatchStore::insertRecord()
{
    m_values.clear();
    QByteArray set(static_cast<qsizetype>(m_fieldCount), '0');
    for (std::size_t i = 0; i < m_fieldCount; ++i) {
        if (!m_dataset.m_buffer[i].isNull()) {
            set[static_cast<qsizetype>(i)] = '1';
            m_values.push_back(m_dataset.m_buffer[i]);
        }
    }
    QString &sql = m_inserts[set];
    if (sql.isEmpty())
        sql = insertStatement(set);
    run(sql, m_values);
    m_dataset.m_currentKey = m_engine ? QVariant(static_cast<qlonglong>(sqlite3_last_insert_rowid(m_engine)))
                                      : m_dataset.insertedKey(*m_dataset.m_writeStatements.at(sql));
}

void Dataset::BatchStore::updateRecord()
{
    m_values = m_dataset.m_buffer;
    m_values.push_back(m_dataset.m_currentKey);
    const int affected = run(m_update, m_values);
    if (m_dataset.m_strictUpdate && affected != 1)
        throw DatabaseError(QStringLiteral("%1: Update failed. Found %2 records").arg(m_dataset.m_name).arg(affected));
}

/// The record is stored: it becomes the stored record of its value, and the after-post handlers run.
void Dataset::BatchStore::endRecord(std::size_t r)
{
    // A later record with the same value is stored over this one, as it now stands.
    if (const auto again = m_comingAgain.find(m_matches[r]); again != m_comingAgain.end() && again.value()-- > 0)
        m_existing.insert(m_matches[r], StoredRecord{m_dataset.m_currentKey, m_dataset.m_buffer});
    m_dataset.m_record = std::move(m_dataset.m_buffer);
    m_dataset.m_buffer.clear();
    m_dataset.m_modified = false;
    m_dataset.setState(DatasetState::Browse);
    m_dataset.runHandlers(DatasetEvent::AfterPost);
}

void Dataset::BatchStore::storeAll()
{
    m_lookUp = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                   .arg(m_dataset.keyColumn(), m_columns.join(u','), m_dataset.quoted(m_dataset.m_table),
                        m_dataset.byteExact(m_columns[m_match])) +
               m_dataset.orderClause() + QStringLiteral(" LIMIT 1");
    // One update of every field for the whole batch; the inserts are prepared per set of non-null
    // fields as they come.
    m_update =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
            .arg(m_dataset.quoted(m_dataset.m_table), m_columns.join(QStringLiteral(" = ?, ")), m_dataset.keyColumn());
    m_engine = m_dataset.isLocal() ? sqliteHandle(m_dataset.database()) : nullptr;

    // Whatever happens, no record is left current or half-edited.
    const auto done = qScopeGuard([this] {
        m_dataset.m_insertRow = -1;
        m_dataset.clearCurrent();
        m_dataset.dropCaches();
        m_dataset.setState(DatasetState::Browse);
    });
    m_dataset.m_recordPage.reset();
    countMatches();
    for (std::size_t r = 0; r < m_records.size(); ++r) {
        beginRecord(r);
        if (m_dataset.m_state == DatasetState::Insert)
            insertRecord();
        else
            updateRecord();
        endRecord(r);
    }
}

void Dataset::storeRecords(const QString &matchField, const QStringList &fields,
                           const std::vector<std::vector<QVariant>> &records)
{
    requireActive();
    checkBrowseMode();
    if (records.empty())
        return;
    BatchStore(*this, matchField, fields, records).storeAll();
}

} // namespace klusvel
