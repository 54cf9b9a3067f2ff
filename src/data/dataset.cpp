/*
 * Opening a dataset reads its field definitions and then the keys of every row that passes the
 * filter, in sort order, into m_keys. For a local file the keys come through the engine's own
 * interface, and otherwise through a query. The current record is the row at m_row, or just
 * m_currentKey when the record is off the list. It is read as a page of one row, and the binary
 * fields are left for a second query that runs only when they are needed. Every statement goes
 * through exec, which prepares a fresh query each time, or through execKept, which keeps prepared
 * queries by their SQL text. Errors go through fail, which names the dataset, the action, the
 * table and the database. Closing drops the keys, the current record and every cached page and
 * statement.
 */
#include "data/dataset.h"

// The dataset itself: its statements and their errors, opening and closing, the keys of the list,
// the current record and the record handlers. Filtering, moving, fields, editing, the page cache,
// batch storing and what differs per database are in the other dataset*.cpp files.

#include <memory>
#include <utility>

#include <QSqlError>

#include "data/datasetshared.h"
#include "data/errors.h"

namespace klusvel {

using namespace datasetshared;

Dataset::Dataset(QString name, QString connectionName, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_connection(std::move(connectionName))
{
    // The QObject name is the dataset name, so findChild on the parent can find the dataset by it.
    setObjectName(m_name);
}

Dataset::~Dataset() = default;

void Dataset::setTableName(const QString &table)
{
    // Setting the same name again leaves an open dataset open.
    if (table == m_table)
        return;
    // The dataset is closed first so that no key, page or kept statement of the old table stays in
    // use.
    if (isActive())
        close();
    m_table = table;
}

QString Dataset::actionText(const QString &action) const
{
    // "Bontable: read a record of bon in /home/kv/db/klusvelx.db3": what failed, and in which file.
    return QStringLiteral("%1: %2 %3 in %4").arg(m_name, action, m_table, databaseLabel(database()));
}

void Dataset::fail(const QString &action, const QSqlError &error, const QString &statement) const
{
    // fail is declared [[noreturn]], so callers need no code after it.
    throwDatabaseError(actionText(action), error, statement);
}

void Dataset::checkFetched(const QSqlQuery &q, const QString &action) const
{
    // A damaged page shows up only while stepping: next() then just says false, like the end of
    // the rows, and the error waits in lastError().
    if (q.lastError().isValid())
        fail(action, q.lastError(), q.lastQuery());
}

QSqlQuery Dataset::exec(const QString &action, const QString &sql, const QVariantList &binds) const
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DatabaseError(actionText(action) + QStringLiteral(": database not connected"));
    QSqlQuery q(db);
    // The query only steps forward, so the driver does not have to keep rows it has already
    // returned.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(action, q.lastError(), sql);
    // Values are bound in order, one per "?" placeholder, after boundValue has converted each one.
    for (const QVariant &v : binds)
        q.addBindValue(boundValue(v));
    if (!q.exec())
        fail(action, q.lastError(), sql);
    return q;
}

QSqlQuery &Dataset::execKept(const QString &action, const QString &sql, const QVariantList &binds)
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DatabaseError(actionText(action) + QStringLiteral(": database not connected"));
    // With more than 64 kept statements the whole map is emptied at once, not just the oldest
    // entry, and each statement is prepared again when it is next used.
    if (m_writeStatements.size() > 64)
        m_writeStatements.clear();
    // A new SQL text gets an empty slot here, which is why a failed prepare removes the slot
    // again.
    std::unique_ptr<QSqlQuery> &slot = m_writeStatements[sql];
    if (!slot) {
        auto q = std::make_unique<QSqlQuery>(db);
        if (!q->prepare(sql)) {
            const QSqlError error = q->lastError();
            m_writeStatements.erase(sql);
            fail(action, error);
        }
        slot = std::move(q);
    }
    QSqlQuery &q = *slot;
    // The statement is reused, so every position is bound again by its index and no value from the
    // previous run survives.
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, boundValue(binds.at(i)));
    if (!q.exec()) {
        // Not kept: the next use prepares it afresh.
        const std::unique_ptr<QSqlQuery> failed = std::move(slot);
        m_writeStatements.erase(sql);
        fail(action, failed->lastError());
    }
    return q;
}

// --- open and close ------------------------------------------------------------------------

void Dataset::open()
{
    if (isActive())
        return;
    if (m_table.isEmpty())
        throw DatabaseError(m_name + QStringLiteral(": no table name"));
    // The field definitions come first because clearCurrent and loadCurrent size m_record to them.
    readFieldDefs();
    emit rowsAboutToReset();
    // A structure-only open leaves the key list empty, so it ends with eof and no current record.
    if (m_structureOnly)
        m_keys.reset(isLocal());
    else
        loadKeys();
    // No record is current while the views rebuild on rowsReset.
    m_row = -1;
    clearCurrent();
    m_state = DatasetState::Browse;
    emit rowsReset();
    emit stateChanged(m_state);
    if (!m_keys.empty()) {
        m_row = 0;
        loadCurrent();
    }
    // bof is always true after opening, while eof is true only for an empty list.
    m_bof = true;
    m_eof = m_keys.empty();
    emit currentChanged();
    runHandlers(DatasetEvent::AfterOpen);
    if (!m_keys.empty())
        runHandlers(DatasetEvent::AfterScroll);
}

void Dataset::close()
{
    if (!isActive())
        return;
    emit rowsAboutToReset();
    // Emptying the keys makes isEmpty and recordCount report no rows while the dataset is closed.
    m_keys.reset(true);
    m_row = -1;
    m_insertRow = -1;
    clearCurrent();
    // Every page, grid block and prepared statement is dropped, so a reopen, possibly on another
    // table, prepares them all afresh.
    dropCaches();
    m_binaryQuery.reset();
    m_writeStatements.clear();
    m_readStatements.clear();
    m_pageColumns.clear();
    m_gridFields.clear();
    m_gridColumns.clear();
    m_lastLoadedRow = -1;
    m_state = DatasetState::Inactive;
    m_eof = m_bof = true;
    emit rowsReset();
    emit stateChanged(m_state);
    emit currentChanged();
}

void Dataset::requireActive() const
{
    if (!isActive())
        throw Error(m_name + QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

// --- the list of rows ----------------------------------------------------------------------

QSqlQuery Dataset::selectList(const QStringList &fields) const
{
    requireActive();
    QStringList columns;
    // An unknown field throws through checkedFieldIndex before any SQL is built. A list with no
    // fields selects every column with "*".
    for (const QString &f : fields)
        columns << quoted(m_fields[static_cast<std::size_t>(checkedFieldIndex(f))].name);
    QVariantList binds;
    // whereClause appends its values to binds in the same order as its placeholders, and exec
    // binds them in that order.
    const QString sql = QStringLiteral("SELECT %1 FROM %2")
                            .arg(columns.isEmpty() ? QStringLiteral("*") : columns.join(u','), quoted(m_table)) +
                        whereClause(binds) + orderClause();
    return exec(QStringLiteral("read"), sql, binds);
}

void Dataset::loadKeys()
{
    QVariantList binds;
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(keyColumn(), quoted(m_table)) + whereClause(binds) + orderClause();
    const bool local = isLocal();
    m_keys.reset(local);
    // The engine path is taken only when the database yields an SQLite handle; any other database
    // reads the keys through a QSqlQuery.
    sqlite3 *engine = local ? sqliteHandle(database()) : nullptr;
    if (engine) {
        // A million rowids come in a fraction of the time the SQL module takes for them.
        EngineQuery q(engine, sql, binds);
        while (q.next())
            m_keys.pushNumber(q.integer(0));
        // The error is checked only after the loop, because next() also returns false on an error.
        // The half-filled key list is emptied again before fail throws.
        if (q.error().isValid()) {
            m_keys.reset(local);
            fail(QStringLiteral("open"), q.error(), sql);
        }
    } else {
        QSqlQuery q = exec(QStringLiteral("open"), sql, binds);
        while (q.next())
            m_keys.push(q.value(0));
        checkFetched(q, QStringLiteral("open"));
    }
    // The cached pages are dropped because they were built from the row positions of the old key
    // list.
    dropCaches();
}

int Dataset::findKey(const QVariant &key, int hint) const { return m_keys.find(key, hint); }

void Dataset::resetRows()
{
    emit rowsAboutToReset();
    loadKeys();
    emit rowsReset();
}

// --- the current record --------------------------------------------------------------------

void Dataset::clearCurrent()
{
    m_binaryPending = false;
    m_recordUnread = false;
    m_currentKey = QVariant();
    m_recordPage.reset();
    // The record keeps one null value per field, so value(index) stays in range even when no
    // record is current.
    m_record.assign(m_fields.size(), QVariant());
    m_buffer.clear();
    m_modified = false;
}

void Dataset::loadCurrent()
{
    // With m_row at -1 the key is kept, so a record found by locate outside the filter can still
    // be read again.
    if (m_row >= 0)
        m_currentKey = m_keys.at(static_cast<std::size_t>(m_row));
    m_binaryPending = false;
    m_recordPage.reset();
    m_recordUnread = false;
    if (!m_currentKey.isValid()) {
        m_record.assign(m_fields.size(), QVariant());
        return;
    }
    try {
        // The page cache is tried first; only when it does not hold the row is the record read on
        // its own.
        if (!loadCurrentFromPage())
            readCurrentRecord();
    } catch (...) {
        // A record that could not be read is read again when asked for, and fails again: it never
        // shows as an empty record.
        m_record.assign(m_fields.size(), QVariant());
        m_recordUnread = true;
        throw;
    }
}

void Dataset::readCurrentRecord() const
{
    // One record is a page of one row, read as a walk's pages are: the same values, the same texts.
    auto page = std::make_shared<Page>();
    page->keys.push_back(m_currentKey);
    makePageColumns();
    readPage(*page, m_pageColumns, m_pageFields);
    m_recordUnread = false;
    // When the key finds no row, the current record shows as all nulls.
    if (!page->hasRow(0)) {
        m_record.assign(m_fields.size(), QVariant());
        return;
    }
    m_recordPage = std::move(page);
    m_recordPageRow = 0;
    // Binary fields are pending only when the page read fewer columns than the table has fields.
    m_binaryPending = m_pageFields.size() != m_fields.size();
}

void Dataset::loadPendingBinaries() const
{
    if (!m_binaryPending)
        return;
    // The flag is cleared before the read, so a read that fails is not tried again for this
    // record.
    m_binaryPending = false;
    // The record needs its own copy here because the binary values are written into m_record and
    // not into the shared page.
    ownRecord();
    std::vector<int> binaries;
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].type == FieldType::Binary)
            binaries.push_back(static_cast<int>(i));
    // The columns are listed in field order, so result column c belongs to the field at
    // binaries[c].
    if (!m_binaryQuery) {
        QStringList cols;
        for (int i : binaries)
            cols << quoted(m_fields[static_cast<std::size_t>(i)].name);
        m_binaryQuery = std::make_unique<QSqlQuery>(database());
        m_binaryQuery->setForwardOnly(true);
        if (!m_binaryQuery->prepare(
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(cols.join(u','), quoted(m_table), keyColumn()))) {
            const QSqlError err = m_binaryQuery->lastError();
            m_binaryQuery.reset();
            fail(QStringLiteral("read the pictures of a record of"), err);
        }
    }
    QSqlQuery &q = *m_binaryQuery;
    q.bindValue(0, m_currentKey);
    if (!q.exec()) {
        const QSqlError err = q.lastError();
        m_binaryQuery.reset();
        fail(QStringLiteral("read the pictures of a record of"), err);
    }
    if (q.next()) {
        for (std::size_t c = 0; c < binaries.size(); ++c)
            m_record[static_cast<std::size_t>(binaries[c])] = q.value(static_cast<int>(c));
    } else if (q.lastError().isValid()) {
        const QSqlError err = q.lastError();
        m_binaryQuery.reset();
        fail(QStringLiteral("read the pictures of a record of"), err);
    }
    // finish releases the result, so the kept query holds no open result between records.
    q.finish();
}

void Dataset::setState(DatasetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void Dataset::runHandlers(DatasetEvent event)
{
    const auto it = m_handlers.find(event);
    if (it == m_handlers.end())
        return;
    // Copy: a handler may add handlers.
    const std::vector<Handler> handlers = it->second;
    for (const Handler &h : handlers)
        h(*this);
}

// Handlers for the same event run in the order they were added.
void Dataset::addHandler(DatasetEvent event, Handler handler) { m_handlers[event].push_back(std::move(handler)); }

void Dataset::clearHandlers(DatasetEvent event) { m_handlers.erase(event); }

void Dataset::copyHandlers(const Dataset &other, DatasetEvent event)
{
    const auto it = other.m_handlers.find(event);
    if (it == other.m_handlers.end())
        return;
    std::vector<Handler> &mine = m_handlers[event];
    // The copied handlers come after those already present, and copying the same event twice adds
    // them twice.
    mine.insert(mine.end(), it->second.begin(), it->second.end());
}

} // namespace klusvel
