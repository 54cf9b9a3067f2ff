/*
 * Moves the current record through the list held in m_keys and keeps the m_bof and m_eof flags up
 * to date. Every move first calls checkBrowseMode, which ends an edit in progress, and most moves
 * then go through scrollTo, which runs the BeforeScroll and AfterScroll handlers around the change
 * and emits currentChanged. locate and bookmarks find rows by key through findKey, using a row
 * hint. refresh and replaceKeys rebuild the list and put the current record back in place.
 * vacuumKeepingRecords runs VACUUM and hands each open dataset a map from its old rowids to the
 * new ones.
 */
#include "data/dataset.h"

// Moving through the list (first, next, locate, bookmarks) and re-reading it, also after a VACUUM
// renumbered the rows.

#include <algorithm>
#include <map>

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>

#include "data/datasetshared.h"
#include "data/errors.h"

namespace klusvel {

using namespace datasetshared;

void Dataset::checkBrowseMode()
{
    // An edit is ended before any move: posted if a field changed, cancelled otherwise.
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::scrollTo(int row)
{
    runHandlers(DatasetEvent::BeforeScroll);
    m_row = row;
    // Row -1 leaves no record current; the field values are cleared.
    if (row < 0)
        clearCurrent();
    else
        loadCurrent();
    emit currentChanged();
    runHandlers(DatasetEvent::AfterScroll);
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    if (!m_keys.empty())
        scrollTo(0);
    // m_bof is set even on an empty list; m_eof is set only when the list is empty.
    m_bof = true;
    m_eof = m_keys.empty();
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    if (!m_keys.empty())
        scrollTo(recordCount() - 1);
    m_eof = true;
    m_bof = m_keys.empty();
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    if (m_keys.empty()) {
        m_eof = m_bof = true;
        return;
    }
    if (m_row < 0) { // off the list: start at its top
        scrollTo(0);
        m_bof = false;
        m_eof = false;
        return;
    }
    // Example: with 3 rows and m_row 2, only m_eof is set and the current row stays 2.
    if (m_row + 1 >= recordCount()) {
        m_eof = true;
        return;
    }
    scrollTo(m_row + 1);
    m_bof = false;
    m_eof = false;
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_keys.empty()) {
        m_eof = m_bof = true;
        return;
    }
    if (m_row < 0) {
        // Off the list, prior starts from the bottom, as next starts from the top.
        scrollTo(recordCount() - 1);
        m_bof = m_eof = false;
        return;
    }
    if (m_row == 0) {
        m_bof = true;
        return;
    }
    scrollTo(m_row - 1);
    m_bof = false;
    m_eof = false;
}

void Dataset::showCurrentAgain()
{
    requireActive();
    checkBrowseMode();
    // Reloads the same row and sends every scroll notification again without moving.
    scrollTo(m_row);
}

void Dataset::moveTo(int row)
{
    requireActive();
    checkBrowseMode();
    // A row outside the list is ignored, leaving the current record and both flags as they were.
    if (row < 0 || row >= recordCount())
        return;
    if (row != m_row)
        scrollTo(row);
    m_bof = m_eof = false;
}

bool Dataset::locate(const QString &field, const QVariant &value)
{
    requireActive();
    checkBrowseMode();
    const int idx = checkedFieldIndex(field);
    QString column = quoted(m_fields[static_cast<std::size_t>(idx)].name);
    column = byteExact(column);
    // Prefer a match the list shows; fall back to one the filter hides.
    QVariant key;
    int row = -1;
    QVariantList binds;
    QString where = whereClause(binds);
    // The filtered search comes first; its value is bound last because its placeholder follows
    // those of the WHERE clause.
    if (!where.isEmpty()) {
        binds << value;
        key = firstKey(QStringLiteral("SELECT %1 FROM %2").arg(keyColumn(), quoted(m_table)) + where +
                           QStringLiteral(" AND %1 = ?").arg(column) + orderClause() + QStringLiteral(" LIMIT 1"),
                       binds);
    }
    // This fallback can find a record the filter hides; findKey then gives -1, and that record
    // becomes current off the list.
    if (!key.isValid())
        key = firstKey(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(keyColumn(), quoted(m_table), column) +
                           orderClause() + QStringLiteral(" LIMIT 1"),
                       {value});
    if (!key.isValid())
        return false;
    row = findKey(key, m_row);
    // Already on the record: no handlers run and no signal is sent.
    if (row >= 0 && row == m_row) {
        m_bof = m_eof = false;
        return true;
    }
    // scrollTo is not used here because for row -1 it would clear the current record, whereas here
    // the key is set directly.
    runHandlers(DatasetEvent::BeforeScroll);
    m_row = row;
    m_currentKey = key;
    loadCurrent();
    emit currentChanged();
    runHandlers(DatasetEvent::AfterScroll);
    m_bof = m_eof = false;
    return true;
}

QVariant Dataset::firstKey(const QString &sql, const QVariantList &binds)
{
    // A lookup runs again and again with other values (a download locates every record it stores):
    // the statement is prepared once.
    QSqlQuery &q = execKept(QStringLiteral("locate in"), sql, binds);
    QVariant key;
    // An empty result is told apart from a failed fetch by checkFetched, which runs only when no
    // row came back.
    if (q.next())
        key = q.value(0);
    else
        checkFetched(q, QStringLiteral("locate in"));
    // Ends the kept statement's result so that the statement can run again for the next lookup.
    q.finish();
    return key;
}

Bookmark Dataset::bookmark() const
{
    // A record being inserted has no key yet, so it yields an empty bookmark.
    if (!m_currentKey.isValid() || m_state == DatasetState::Insert)
        return {};
    return Bookmark{m_currentKey, m_row};
}

// The hint is the row the bookmark was taken at, so a record that shifted by a few places is found
// near it.
int Dataset::rowOfBookmark(const Bookmark &bm) const { return findKey(bm.key, bm.hint); }

bool Dataset::bookmarkValid(const Bookmark &bm) const { return rowOfBookmark(bm) >= 0; }

bool Dataset::gotoBookmark(const Bookmark &bm)
{
    requireActive();
    checkBrowseMode();
    const int row = rowOfBookmark(bm);
    if (row < 0)
        return false;
    if (row != m_row)
        scrollTo(row);
    m_bof = m_eof = false;
    return true;
}

void Dataset::refresh()
{
    requireActive();
    checkBrowseMode();
    const QVariant key = m_currentKey;
    const int oldRow = m_row;
    resetRows();
    int row = findKey(key, oldRow);
    if (row < 0 && !m_keys.empty())
        row = std::clamp(oldRow, 0, recordCount() - 1);
    m_row = row;
    if (row < 0)
        clearCurrent();
    else
        loadCurrent();
    m_bof = m_eof = m_keys.empty();
    emit currentChanged();
}

void Dataset::replaceKeys(const QHash<qint64, qint64> &newKeys)
{
    requireActive();
    const auto mapped = [&](const QVariant &key) -> QVariant {
        if (!key.isValid())
            return key;
        const auto it = newKeys.constFind(key.toLongLong());
        // An old key that is missing from the map becomes invalid, so that record is no longer
        // current.
        return it == newKeys.constEnd() ? QVariant() : QVariant(it.value());
    };
    m_currentKey = mapped(m_currentKey);
    // The cached binary query and the last loaded row refer to the old rowids, so both are
    // dropped.
    m_binaryQuery.reset();
    m_lastLoadedRow = -1;
    resetRows();
    // Sent once the list has been read again and before the current row is placed.
    emit keysReplaced(newKeys);
    m_row = findKey(m_currentKey, m_row);
    if (m_currentKey.isValid())
        loadCurrent();
    else
        clearCurrent();
    emit currentChanged();
}

void vacuumKeepingRecords(QSqlDatabase db, const std::vector<Dataset *> &open)
{
    // The open tables know their rows by rowid, which VACUUM renumbers in a table without an
    // integer primary key. Every row is known again afterwards by what VACUUM keeps: its `id`
    // and, among rows sharing one `id`, its place (VACUUM copies rows in rowid order). The
    // identities wait in temporary tables of the engine, so that a table of a million rows costs
    // no more memory here than the map of old to new keys.
    for (Dataset *t : open)
        t->checkBrowseMode();
    sqlite3 *engine = sqliteHandle(db);
    std::vector<QString> tables;
    // One saved table per distinct table name, even when several datasets show the same table.
    for (Dataset *t : open)
        if (std::find(tables.begin(), tables.end(), t->tableName()) == tables.end())
            tables.push_back(t->tableName());
    const QString label = databaseLabel(db);
    const auto run = [&](const QString &sql, const QString &action) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throwQueryError(action, q);
    };
    const auto saved = [](std::size_t i) { return QStringLiteral("temp.klusvel_vacuum_%1").arg(i); };
    const auto identities = [&](const QString &table) {
        return QStringLiteral(
                   "SELECT rowid AS r, id, row_number() OVER (PARTITION BY id ORDER BY rowid) AS place FROM %1")
            .arg(db.driver()->escapeIdentifier(table, QSqlDriver::TableName));
    };
    // The temporary tables are dropped on every exit, whether a step throws or not.
    const auto dropSaved = qScopeGuard([&] {
        for (std::size_t i = 0; i < tables.size(); ++i)
            QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(saved(i)));
    });
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const QString action = QStringLiteral("Vacuum: read the rows of %1 in %2").arg(tables[i], label);
        // A table left behind by an earlier run is dropped before a new one is made.
        run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(saved(i)), action);
        run(QStringLiteral("CREATE TABLE %1 AS %2").arg(saved(i), identities(tables[i])), action);
    }

    run(QStringLiteral("VACUUM"), QStringLiteral("Vacuum %1").arg(label));

    std::map<QString, QHash<qint64, qint64>> newKeys;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const QString action = QStringLiteral("Vacuum: read the rows of %1 in %2").arg(tables[i], label);
        // The index on (id, place) speeds up the join that follows.
        run(QStringLiteral("CREATE INDEX %1_identity ON klusvel_vacuum_%2 (id, place)").arg(saved(i)).arg(i), action);
        // IS makes NULL ids match each other. Example: rows with id 5 at old rowids 10 and 30 get
        // places 1 and 2; after VACUUM they sit at rowids 3 and 8, again places 1 and 2, so the
        // map holds 10→3 and 30→8.
        const QString sql =
            QStringLiteral("SELECT b.r, a.r FROM (%1) AS a JOIN %2 AS b ON b.id IS a.id AND b.place = a.place")
                .arg(identities(tables[i]), saved(i));
        QHash<qint64, qint64> &map = newKeys[tables[i]];
        // The engine handle is used directly when there is one; otherwise a forward-only QSqlQuery
        // reads the same pairs.
        if (engine) {
            EngineQuery q(engine, sql);
            while (q.next())
                map.insert(q.integer(0), q.integer(1));
            if (q.error().isValid())
                throwDatabaseError(action, q.error(), sql);
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(sql))
                throwQueryError(action, q);
            while (q.next())
                map.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
            if (q.lastError().isValid())
                throwQueryError(action, q);
        }
    }
    // Each dataset receives the map of its own table.
    for (Dataset *t : open)
        t->replaceKeys(newKeys[t->tableName()]);
}

} // namespace klusvel
