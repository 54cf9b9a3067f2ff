#include "data/dataset.h"

// The filter and the sort order of the list, and the WHERE and ORDER BY clauses they make.

#include <QSqlError>

#include "data/errors.h"

namespace klusvel {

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

} // namespace klusvel
