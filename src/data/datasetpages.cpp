#include "data/dataset.h"

// The page cache: rows of the list read a page at a time by their keys, for the list grids and for
// a walk through the list, and the values of one column for every row.

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include "data/datasetshared.h"
#include "data/errors.h"

namespace klusvel {

using namespace datasetshared;

void Dataset::dropCaches() const
{
    m_pages.clear();
    m_pageOrder.clear();
}

bool Dataset::loadCurrentFromPage()
{
    // Only on a walk through the list (or where a grid already read the rows): the page costs one
    // statement for many records, a single record one statement of its own.
    const int previous = m_lastLoadedRow;
    m_lastLoadedRow = m_row;
    if (m_row < 0)
        return false;
    const int pageNo = m_row / kPageSize;
    if (m_pages.find(pageNo) == m_pages.end() && (previous < 0 || std::abs(m_row - previous) != 1))
        return false;
    const Page &page = pageAt(pageNo);
    const auto r = static_cast<std::size_t>(m_row - pageNo * kPageSize);
    if (r >= page.values.size() || page.keys[r] != m_currentKey || page.values[r].empty())
        return false;
    // The page holds every field, the binary ones left null.
    m_record = page.values[r];
    bool anyBinary = false;
    for (const FieldDef &f : m_fields)
        anyBinary = anyBinary || f.type == FieldType::Binary;
    // Pictures are read when something asks for them: a walk through the list never shows them.
    m_binaryPending = anyBinary;
    return true;
}

const Dataset::Page &Dataset::pageAt(int pageNo) const
{
    auto it = m_pages.find(pageNo);
    if (it == m_pages.end()) {
        auto page = std::make_shared<Page>();
        const int from = pageNo * kPageSize;
        const int to = std::min(recordCount(), from + kPageSize);
        QStringList cols;
        std::vector<int> fieldOfColumn;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].type == FieldType::Binary)
                continue;
            cols << quoted(m_fields[i].name);
            fieldOfColumn.push_back(static_cast<int>(i));
        }
        QStringList marks;
        QVariantList binds;
        for (int r = from; r < to; ++r) {
            const QVariant &k = m_keys[static_cast<std::size_t>(r)];
            page->keys.push_back(k);
            if (!k.isValid())
                continue;
            marks << QStringLiteral("?");
            binds << k;
        }
        page->values.assign(page->keys.size(), std::vector<QVariant>());
        if (!binds.isEmpty()) {
            QSqlQuery q = exec(QStringLiteral("read rows of"),
                               QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                                   .arg(keyColumn(), cols.join(u','), quoted(m_table), marks.join(u',')),
                               binds);
            QHash<QString, std::vector<QVariant>> byKey;
            while (q.next()) {
                std::vector<QVariant> vals(m_fields.size());
                for (std::size_t c = 0; c < fieldOfColumn.size(); ++c)
                    vals[static_cast<std::size_t>(fieldOfColumn[c])] = q.value(static_cast<int>(c) + 1);
                byKey.insert(keyText(q.value(0)), std::move(vals));
            }
            checkFetched(q, QStringLiteral("read rows of"));
            for (std::size_t r = 0; r < page->keys.size(); ++r)
                page->values[r] = byKey.take(keyText(page->keys[r]));
        }
        if (m_pages.size() >= kMaxPages) {
            m_pages.erase(m_pageOrder.front());
            m_pageOrder.erase(m_pageOrder.begin());
        }
        it = m_pages.emplace(pageNo, std::move(page)).first;
        m_pageOrder.push_back(pageNo);
    }
    return *it->second;
}

std::vector<QVariant> Dataset::columnValues(int fieldIndex) const
{
    QSqlQuery q = selectList({m_fields.at(static_cast<std::size_t>(fieldIndex)).name});
    std::vector<QVariant> values;
    values.reserve(m_keys.size());
    while (q.next())
        values.push_back(q.value(0));
    checkFetched(q, QStringLiteral("read"));
    return values;
}

QVariant Dataset::rowValue(int row, int fieldIndex) const
{
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return QVariant();
    // The current record answers for its own row (it may be edited); not while a deleted one is
    // still current during the removal signals.
    if (row == m_row && m_keys[static_cast<std::size_t>(row)] == m_currentKey)
        return value(fieldIndex);
    const FieldType type = m_fields[static_cast<std::size_t>(fieldIndex)].type;
    const QVariant key = m_keys[static_cast<std::size_t>(row)];
    if (type == FieldType::Binary) {
        QSqlQuery q = exec(QStringLiteral("read a picture of"),
                           QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                               .arg(quoted(m_fields[static_cast<std::size_t>(fieldIndex)].name), quoted(m_table),
                                    keyColumn()),
                           {key});
        if (q.next())
            return q.value(0);
        checkFetched(q, QStringLiteral("read a picture of"));
        return QVariant();
    }
    const int pageNo = row / kPageSize;
    const Page &page = pageAt(pageNo);
    const auto r = static_cast<std::size_t>(row - pageNo * kPageSize);
    if (r >= page.values.size() || page.keys[r] != key)
        return QVariant();
    const auto &vals = page.values[r];
    return static_cast<std::size_t>(fieldIndex) < vals.size() ? vals[static_cast<std::size_t>(fieldIndex)] : QVariant();
}

} // namespace klusvel
