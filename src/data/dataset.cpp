#include "data/dataset.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QLocale>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include "data/datasetshared.h"
#include "data/errors.h"
#include "data/fieldformat.h"

namespace klusvel {

using namespace datasetshared;

namespace {

QString opText(FilterCondition::Op op)
{
    switch (op) {
    case FilterCondition::Op::Equal:
        return QStringLiteral("=");
    case FilterCondition::Op::GreaterOrEqual:
        return QStringLiteral(">=");
    case FilterCondition::Op::LessOrEqual:
        return QStringLiteral("<=");
    case FilterCondition::Op::BeginsWith:
        return QStringLiteral("LIKE");
    }
    return QStringLiteral("=");
}

// A LIKE pattern that matches the texts beginning with `prefix`, its wildcards escaped with "\".
QString beginsWithPattern(const QString &prefix)
{
    QString pattern;
    pattern.reserve(prefix.size() + 1);
    for (const QChar c : prefix) {
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern += u'\\';
        pattern += c;
    }
    return pattern + u'%';
}

} // namespace

Dataset::Dataset(QString name, QString connectionName, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_connection(std::move(connectionName))
{
    setObjectName(m_name);
}

Dataset::~Dataset() = default;

void Dataset::setTableName(const QString &table)
{
    if (table == m_table)
        return;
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
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(action, q.lastError(), sql);
    for (const QVariant &v : binds)
        q.addBindValue(boundValue(v));
    if (!q.exec())
        fail(action, q.lastError(), sql);
    return q;
}

QSqlQuery &Dataset::execWrite(const QString &action, const QString &sql, const QVariantList &binds)
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DatabaseError(actionText(action) + QStringLiteral(": database not connected"));
    if (m_writeStatements.size() > 64)
        m_writeStatements.clear();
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
    readFieldDefs();
    emit rowsAboutToReset();
    if (m_structureOnly)
        m_keys.reset(isLocal());
    else
        loadKeys();
    m_row = -1;
    clearCurrent();
    m_state = DatasetState::Browse;
    emit rowsReset();
    emit stateChanged(m_state);
    if (!m_keys.empty()) {
        m_row = 0;
        loadCurrent();
    }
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
    m_keys.reset(true);
    m_row = -1;
    m_insertRow = -1;
    clearCurrent();
    dropCaches();
    m_currentQuery.reset();
    m_binaryQuery.reset();
    m_writeStatements.clear();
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

QString Dataset::whereClause(QVariantList &binds) const
{
    if (!m_filtered || m_filter.isEmpty())
        return QString();
    const bool mysql = database().driverName() == u"QMYSQL";
    QStringList parts;
    for (const FilterCondition &c : m_filter) {
        const int idx = checkedFieldIndex(c.field);
        QString column = quoted(m_fields[static_cast<std::size_t>(idx)].name);
        // Whole-text comparisons, exact to the letter, as on the local database.
        column = byteExact(column);
        if (c.op == FilterCondition::Op::BeginsWith) {
            const QString prefix = c.value.toString();
            if (mysql) {
                parts << QStringLiteral("(%1 LIKE ? ESCAPE '\\\\')").arg(column);
                binds << beginsWithPattern(prefix);
            } else {
                // The local LIKE ignores the case of ASCII letters; the second test holds it to the letter.
                parts << QStringLiteral("(%1 LIKE ? ESCAPE '\\' AND substr(%1, 1, length(?)) = ?)").arg(column);
                binds << beginsWithPattern(prefix) << prefix << prefix;
            }
            continue;
        }
        parts << QStringLiteral("(%1 %2 ?)").arg(column, opText(c.op));
        binds << c.value;
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString Dataset::orderClause() const
{
    QString field = m_sortField.isEmpty() ? m_indexField : m_sortField;
    const bool asc = m_sortField.isEmpty() ? true : m_sortAscending;
    const QString key = keyColumn();
    const QString dir = asc ? QString() : QStringLiteral(" DESC");
    const int idx = field.isEmpty() ? -1 : fieldIndex(field);
    if (idx < 0)
        return QStringLiteral(" ORDER BY ") + key + dir;
    QString col = quoted(m_fields[static_cast<std::size_t>(idx)].name);
    // With a filter, reading the rows in index order means one random read per row; reading them
    // in table order and sorting what passes is several times faster on a large table.
    if (isLocal() && m_filtered && !m_filter.isEmpty())
        col.prepend(u'+');
    if (key == u"id" && field.compare(u"id", Qt::CaseInsensitive) == 0)
        return QStringLiteral(" ORDER BY ") + col + dir;
    return QStringLiteral(" ORDER BY %1%2, %3%2").arg(col, dir, key);
}

QSqlQuery Dataset::selectList(const QStringList &fields) const
{
    requireActive();
    QStringList columns;
    for (const QString &f : fields)
        columns << quoted(m_fields[static_cast<std::size_t>(checkedFieldIndex(f))].name);
    QVariantList binds;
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
    sqlite3 *engine = local ? sqliteHandle(database()) : nullptr;
    if (engine) {
        // A million rowids come in a fraction of the time the SQL module takes for them.
        EngineQuery q(engine, sql, binds);
        while (q.next())
            m_keys.pushNumber(q.integer(0));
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
    m_currentKey = QVariant();
    m_recordPage.reset();
    m_record.assign(m_fields.size(), QVariant());
    m_buffer.clear();
    m_modified = false;
}

void Dataset::loadCurrent()
{
    if (m_row >= 0)
        m_currentKey = m_keys.at(static_cast<std::size_t>(m_row));
    m_binaryPending = false;
    m_recordPage.reset();
    if (m_currentKey.isValid() && loadCurrentFromPage())
        return;
    m_record.assign(m_fields.size(), QVariant());
    if (!m_currentKey.isValid())
        return;
    if (!m_currentQuery) {
        m_currentQuery = std::make_unique<QSqlQuery>(database());
        m_currentQuery->setForwardOnly(true);
        // The columns in field order, so each value lands in its field without a lookup by name.
        QStringList cols;
        for (const FieldDef &f : m_fields)
            cols << quoted(f.name);
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(cols.join(u','), quoted(m_table), keyColumn());
        if (!m_currentQuery->prepare(sql)) {
            const QSqlError err = m_currentQuery->lastError();
            m_currentQuery.reset();
            fail(QStringLiteral("read a record of"), err);
        }
    }
    QSqlQuery &q = *m_currentQuery;
    q.bindValue(0, m_currentKey);
    if (!q.exec()) {
        const QSqlError err = q.lastError();
        m_currentQuery.reset();
        fail(QStringLiteral("read a record of"), err);
    }
    if (q.next()) {
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            m_record[i] = q.value(static_cast<int>(i));
    } else if (q.lastError().isValid()) {
        const QSqlError err = q.lastError();
        m_currentQuery.reset();
        fail(QStringLiteral("read a record of"), err);
    }
    q.finish();
}

void Dataset::loadPendingBinaries() const
{
    if (!m_binaryPending)
        return;
    m_binaryPending = false;
    ownRecord();
    std::vector<int> binaries;
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].type == FieldType::Binary)
            binaries.push_back(static_cast<int>(i));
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

void Dataset::addHandler(DatasetEvent event, Handler handler) { m_handlers[event].push_back(std::move(handler)); }

void Dataset::clearHandlers(DatasetEvent event) { m_handlers.erase(event); }

void Dataset::copyHandlers(const Dataset &other, DatasetEvent event)
{
    const auto it = other.m_handlers.find(event);
    if (it == other.m_handlers.end())
        return;
    std::vector<Handler> &mine = m_handlers[event];
    mine.insert(mine.end(), it->second.begin(), it->second.end());
}

// --- navigation ----------------------------------------------------------------------------

void Dataset::checkBrowseMode()
{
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
    scrollTo(m_row);
}

void Dataset::moveTo(int row)
{
    requireActive();
    checkBrowseMode();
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
    if (!where.isEmpty()) {
        binds << value;
        QSqlQuery q = exec(QStringLiteral("locate in"),
                           QStringLiteral("SELECT %1 FROM %2").arg(keyColumn(), quoted(m_table)) + where +
                               QStringLiteral(" AND %1 = ?").arg(column) + orderClause() + QStringLiteral(" LIMIT 1"),
                           binds);
        if (q.next())
            key = q.value(0);
        else
            checkFetched(q, QStringLiteral("locate in"));
    }
    if (!key.isValid()) {
        QSqlQuery q = exec(QStringLiteral("locate in"),
                           QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(keyColumn(), quoted(m_table), column) +
                               orderClause() + QStringLiteral(" LIMIT 1"),
                           {value});
        if (q.next())
            key = q.value(0);
        else
            checkFetched(q, QStringLiteral("locate in"));
    }
    if (!key.isValid())
        return false;
    row = findKey(key, m_row);
    if (row >= 0 && row == m_row) {
        m_bof = m_eof = false;
        return true;
    }
    runHandlers(DatasetEvent::BeforeScroll);
    m_row = row;
    m_currentKey = key;
    loadCurrent();
    emit currentChanged();
    runHandlers(DatasetEvent::AfterScroll);
    m_bof = m_eof = false;
    return true;
}

Bookmark Dataset::bookmark() const
{
    if (!m_currentKey.isValid() || m_state == DatasetState::Insert)
        return {};
    return Bookmark{m_currentKey, m_row};
}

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
        return it == newKeys.constEnd() ? QVariant() : QVariant(it.value());
    };
    m_currentKey = mapped(m_currentKey);
    m_currentQuery.reset();
    m_binaryQuery.reset();
    m_lastLoadedRow = -1;
    resetRows();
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
    const auto dropSaved = qScopeGuard([&] {
        for (std::size_t i = 0; i < tables.size(); ++i)
            QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(saved(i)));
    });
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const QString action = QStringLiteral("Vacuum: read the rows of %1 in %2").arg(tables[i], label);
        run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(saved(i)), action);
        run(QStringLiteral("CREATE TABLE %1 AS %2").arg(saved(i), identities(tables[i])), action);
    }

    run(QStringLiteral("VACUUM"), QStringLiteral("Vacuum %1").arg(label));

    std::map<QString, QHash<qint64, qint64>> newKeys;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const QString action = QStringLiteral("Vacuum: read the rows of %1 in %2").arg(tables[i], label);
        run(QStringLiteral("CREATE INDEX %1_identity ON klusvel_vacuum_%2 (id, place)").arg(saved(i)).arg(i), action);
        const QString sql =
            QStringLiteral("SELECT b.r, a.r FROM (%1) AS a JOIN %2 AS b ON b.id IS a.id AND b.place = a.place")
                .arg(identities(tables[i]), saved(i));
        QHash<qint64, qint64> &map = newKeys[tables[i]];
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
    for (Dataset *t : open)
        t->replaceKeys(newKeys[t->tableName()]);
}

// --- fields --------------------------------------------------------------------------------

int Dataset::fieldIndex(const QString &name) const { return m_fieldByName.value(name.toLower(), -1); }

int Dataset::checkedFieldIndex(const QString &name) const
{
    const int idx = fieldIndex(name);
    if (idx < 0)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(m_name, name));
    return idx;
}

void Dataset::setFieldVisible(const QString &field, bool visible)
{
    m_fields[static_cast<std::size_t>(checkedFieldIndex(field))].visible = visible;
}

void Dataset::setDisplayFormat(const QString &field, const QString &format)
{
    FieldDef &f = m_fields[static_cast<std::size_t>(checkedFieldIndex(field))];
    if (f.type != FieldType::Float)
        throw Error(QStringLiteral("Invalid type cast"));
    f.displayFormat = format;
}

QVariant Dataset::value(int fieldIndex) const
{
    const auto i = static_cast<std::size_t>(fieldIndex);
    if (m_binaryPending && i < m_fields.size() && m_fields[i].type == FieldType::Binary)
        loadPendingBinaries();
    if (isEditing())
        return i < m_buffer.size() ? m_buffer[i] : QVariant();
    if (m_recordPage)
        return i < m_fields.size() ? m_recordPage->value(static_cast<std::size_t>(m_recordPageRow), i) : QVariant();
    return i < m_record.size() ? m_record[i] : QVariant();
}

QVariant Dataset::value(const QString &field) const { return value(checkedFieldIndex(field)); }

QString Dataset::asString(const QString &field) const
{
    const int idx = checkedFieldIndex(field);
    const QVariant v = value(idx);
    if (v.isNull())
        return QString();
    FieldDef plain = m_fields[static_cast<std::size_t>(idx)];
    if (plain.type == FieldType::Binary)
        return v.toString();
    plain.displayFormat.clear(); // the value as text, not as shown
    return formatFieldValue(plain, v);
}

qint64 Dataset::asInteger(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    return static_cast<qint64>(v.toDouble());
}

double Dataset::asFloat(const QString &field) const
{
    const QVariant v = value(field);
    return v.isNull() ? 0.0 : v.toDouble();
}

bool Dataset::asBoolean(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        if (ok)
            return n != 0;
        return s.compare(u"true", Qt::CaseInsensitive) == 0;
    }
    return v.toBool();
}

QByteArray Dataset::asBytes(const QString &field) const
{
    const QVariant v = value(field);
    return v.isNull() ? QByteArray() : v.toByteArray();
}

QString Dataset::displayText(int fieldIndex) const
{
    return formatFieldValue(m_fields.at(static_cast<std::size_t>(fieldIndex)), value(fieldIndex));
}

QVariant Dataset::storedValue(int fieldIndex, const QVariant &v) const
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (m_fields[static_cast<std::size_t>(fieldIndex)].type) {
    case FieldType::Integer:
        return v.toLongLong();
    case FieldType::Float:
        return v.toDouble();
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    case FieldType::Binary:
        return v.toByteArray();
    default:
        return v.toString();
    }
}

void Dataset::requireEditing() const
{
    if (!isEditing())
        throw Error(m_name + QStringLiteral(": Dataset not in edit or insert mode"));
}

void Dataset::setValue(int fieldIndex, const QVariant &value)
{
    requireEditing();
    const auto i = static_cast<std::size_t>(fieldIndex);
    if (i >= m_buffer.size())
        throw Error(QStringLiteral("%1: Field index %2 out of range").arg(m_name).arg(fieldIndex));
    m_buffer[i] = storedValue(fieldIndex, value);
    m_modified = true;
    emit fieldChanged(fieldIndex);
}

void Dataset::setValue(const QString &field, const QVariant &value) { setValue(checkedFieldIndex(field), value); }

// --- editing -------------------------------------------------------------------------------

void Dataset::edit()
{
    requireActive();
    if (isEditing())
        return;
    if (!m_currentKey.isValid()) {
        append();
        return;
    }
    loadPendingBinaries();
    ownRecord();
    m_buffer = m_record;
    m_modified = false;
    setState(DatasetState::Edit);
    runHandlers(DatasetEvent::AfterEdit);
}

void Dataset::append() { beginAddRecord(true); }

void Dataset::insert() { beginAddRecord(false); }

void Dataset::beginAddRecord(bool atEnd)
{
    requireActive();
    checkBrowseMode();
    runHandlers(DatasetEvent::BeforeScroll);
    const int row = atEnd || m_row < 0 ? recordCount() : m_row;
    m_rowBeforeInsert = m_row;
    emit rowAboutToBeInserted(row);
    m_keys.insert(static_cast<std::size_t>(row), QVariant());
    dropCaches();
    m_insertRow = row;
    m_row = row;
    m_currentKey = QVariant();
    m_recordPage.reset();
    m_record.assign(m_fields.size(), QVariant());
    m_buffer.assign(m_fields.size(), QVariant());
    m_modified = false;
    setState(DatasetState::Insert);
    emit rowInserted(row);
    emit currentChanged();
    try {
        runHandlers(DatasetEvent::NewRecord);
    } catch (...) {
        // No record is left behind when its new-record handler fails.
        emit rowAboutToBeRemoved(row);
        m_keys.erase(static_cast<std::size_t>(row));
        m_insertRow = -1;
        m_row = m_rowBeforeInsert;
        m_buffer.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        if (m_row >= 0)
            loadCurrent();
        else
            clearCurrent();
        emit rowRemoved(row);
        emit currentChanged();
        throw;
    }
    m_modified = false;
    m_bof = m_eof = false;
    runHandlers(DatasetEvent::AfterScroll);
}

void Dataset::post()
{
    if (!isEditing())
        return;
    runHandlers(DatasetEvent::BeforePost);
    const bool inserting = m_state == DatasetState::Insert;
    if (inserting) {
        QStringList cols, marks;
        QVariantList binds;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (m_buffer[i].isNull())
                continue;
            cols << quoted(m_fields[i].name);
            marks << QStringLiteral("?");
            binds << m_buffer[i];
        }
        const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
                                           : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                 .arg(quoted(m_table), cols.join(u','), marks.join(u','));
        QSqlQuery &q = execWrite(QStringLiteral("post to"), sql, binds);
        QVariant key = insertedKey(q);
        m_keys.set(static_cast<std::size_t>(m_insertRow), key);
        m_currentKey = key;
        m_row = m_insertRow;
        m_insertRow = -1;
    } else {
        QStringList sets;
        QVariantList binds;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const QVariant &now = m_buffer[i];
            const QVariant &was = m_record[i];
            if (now.isNull() == was.isNull() && (now.isNull() || now == was))
                continue;
            sets << quoted(m_fields[i].name) + QStringLiteral(" = ?");
            binds << now;
        }
        if (!sets.isEmpty()) {
            binds << m_currentKey;
            QSqlQuery &q = execWrite(QStringLiteral("post to"),
                                     QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                         .arg(quoted(m_table), sets.join(QStringLiteral(", ")), keyColumn()),
                                     binds);
            const int n = q.numRowsAffected();
            if (m_strictUpdate && n != 1)
                throw DatabaseError(QStringLiteral("%1: Update failed. Found %2 records").arg(m_name).arg(n));
        }
    }
    m_recordPage.reset();
    m_record = m_buffer;
    m_buffer.clear();
    m_modified = false;
    dropCaches();
    setState(DatasetState::Browse);
    if (m_row >= 0) {
        // Read back what the database stored (types, defaults): this one record. A read-back is no
        // step of a walk, or rows appended one after another would each read a whole page.
        m_lastLoadedRow = -1;
        loadCurrent();
        emit rowUpdated(m_row);
    }
    emit currentChanged();
    runHandlers(DatasetEvent::AfterPost);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    if (m_state == DatasetState::Insert) {
        const int row = m_insertRow;
        emit rowAboutToBeRemoved(row);
        m_keys.erase(static_cast<std::size_t>(row));
        dropCaches();
        m_insertRow = -1;
        m_buffer.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        emit rowRemoved(row);
        int back = m_rowBeforeInsert;
        if (back >= row)
            back = row; // the record that stood at the insert position
        if (back >= recordCount())
            back = recordCount() - 1;
        m_row = back;
        if (m_row >= 0)
            loadCurrent();
        else
            clearCurrent();
        emit currentChanged();
        runHandlers(DatasetEvent::AfterScroll);
        return;
    }
    m_buffer.clear();
    m_modified = false;
    setState(DatasetState::Browse);
    emit currentChanged();
}

void Dataset::remove()
{
    requireActive();
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (!m_currentKey.isValid())
        throw Error(m_name + QStringLiteral(": Cannot perform this operation on an empty dataset"));
    runHandlers(DatasetEvent::BeforeScroll);
    QSqlQuery &q =
        execWrite(QStringLiteral("delete from"),
                  QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(m_table), keyColumn()), {m_currentKey});
    const int n = q.numRowsAffected();
    if (m_strictUpdate && n != 1)
        throw DatabaseError(QStringLiteral("%1: Delete failed. Found %2 records").arg(m_name).arg(n));
    m_buffer.clear();
    m_modified = false;
    setState(DatasetState::Browse);
    const int row = m_row;
    if (row >= 0) {
        emit rowAboutToBeRemoved(row);
        m_keys.erase(static_cast<std::size_t>(row));
        dropCaches();
        emit rowRemoved(row);
    }
    m_row = m_keys.empty() ? -1 : std::min(std::max(row, 0), recordCount() - 1);
    if (m_row >= 0)
        loadCurrent();
    else
        clearCurrent();
    m_eof = m_bof = m_keys.empty();
    emit currentChanged();
    runHandlers(DatasetEvent::AfterScroll);
}

// --- filter and sort -----------------------------------------------------------------------

void Dataset::setFilter(const QList<FilterCondition> &conditions)
{
    if (isActive())
        for (const FilterCondition &c : conditions)
            checkedFieldIndex(c.field);
    if (conditions == m_filter)
        return;
    if (isActive() && m_filtered)
        checkBrowseMode();
    m_filter = conditions;
    if (isActive() && m_filtered)
        reloadAtTop();
}

void Dataset::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (isActive())
        checkBrowseMode();
    m_filtered = on;
    if (isActive())
        reloadAtTop();
}

void Dataset::reloadAtTop()
{
    resetRows();
    scrollTo(m_keys.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_keys.empty();
}

QString Dataset::filterText() const
{
    QStringList parts;
    for (const FilterCondition &c : m_filter) {
        if (c.op == FilterCondition::Op::Equal)
            parts << QStringLiteral("(%1 = '%2')").arg(c.field.toUpper(), c.value.toString());
        else if (c.op == FilterCondition::Op::BeginsWith)
            parts << QStringLiteral("(%1 LIKE '%2')").arg(c.field.toUpper(), beginsWithPattern(c.value.toString()));
        else
            parts << QStringLiteral("( %1 %2 '%3' )").arg(c.field.toUpper(), opText(c.op), c.value.toString());
    }
    return parts.join(QStringLiteral(" AND "));
}

void Dataset::setSort(const QString &field, bool ascending)
{
    if (!field.isEmpty())
        checkedFieldIndex(field);
    if (field == m_sortField && ascending == m_sortAscending)
        return;
    m_sortField = field;
    m_sortAscending = ascending;
    if (!isActive())
        return;
    checkBrowseMode();
    resetRows();
    if (m_currentKey.isValid())
        m_row = findKey(m_currentKey, -1);
    emit currentChanged();
}

// --- rows for list grids -------------------------------------------------------------------

} // namespace klusvel
