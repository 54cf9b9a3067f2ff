#include "data/dataset.h"

// The page cache: rows of the list read a page at a time by their keys, for the list grids and for
// a walk through the list, and the values of one column for every row.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <sqlite3.h>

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
    const std::shared_ptr<Page> &page = pageAt(pageNo);
    const auto r = static_cast<std::size_t>(m_row - pageNo * kPageSize);
    if (r >= page->keys.size() || page->keys[r] != m_currentKey || !page->hasRow(r))
        return false;
    // The page holds every field, the binary ones left null; the record reads from it in place.
    m_recordPage = page;
    m_recordPageRow = static_cast<int>(r);
    // Pictures are read when something asks for them: a walk through the list never shows them.
    // The page read every field but those.
    m_binaryPending = m_pageFields.size() != m_fields.size();
    return true;
}

void Dataset::ownRecord() const
{
    if (!m_recordPage)
        return;
    m_record = m_recordPage->row(static_cast<std::size_t>(m_recordPageRow));
    m_recordPage.reset();
}

namespace {

enum PackedTag : char { kNull, kInteger, kReal, kText, kBlob };

template <typename T>
void appendRaw(std::string &data, const T &v)
{
    data.append(reinterpret_cast<const char *>(&v), sizeof v);
}

/// A UTF-8 text as the SQL module reads it (which keeps a leading byte-order mark as U+FEFF).
QString utf8Text(const char *text, qsizetype size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text, size));
}

template <typename T>
T read(const char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

QVariant Dataset::Page::value(std::size_t r, std::size_t field) const
{
    if (!packed) {
        const std::vector<QVariant> &vals = values[r];
        return field < vals.size() ? vals[field] : QVariant();
    }
    const quint32 at = starts[r * fieldCount + field];
    if (at >= kNotRead)
        return QVariant();
    const char *p = data.data() + at;
    switch (static_cast<PackedTag>(*p)) {
    case kNull:
        return QVariant(QMetaType::fromType<QString>());
    case kInteger:
        return QVariant(static_cast<qlonglong>(read<qint64>(p + 1)));
    case kReal:
        return QVariant(read<double>(p + 1));
    case kText:
        return QVariant(utf8Text(p + 5, read<qint32>(p + 1)));
    case kBlob:
        return QVariant(QByteArray(p + 5, read<qint32>(p + 1)));
    }
    return QVariant();
}

std::vector<QVariant> Dataset::Page::row(std::size_t r) const
{
    if (!packed)
        return values[r];
    std::vector<QVariant> vals(fieldCount);
    for (std::size_t f = 0; f < fieldCount; ++f)
        vals[f] = value(r, f);
    return vals;
}

void Dataset::readPageFromEngine(Page &page, const QStringList &cols, const std::vector<int> &fieldOfColumn,
                                 const QVariantList &binds) const
{
    sqlite3 *engine = sqliteHandle(database());
    page.packed = true;
    page.fieldCount = m_fields.size();
    page.starts.assign(page.keys.size() * page.fieldCount, Page::kMissingRow);
    page.values.clear();
    // The rows come back in table order; each is put in its place in the page by its key.
    std::vector<std::pair<qint64, std::size_t>> places;
    places.reserve(page.keys.size());
    for (std::size_t r = 0; r < page.keys.size(); ++r)
        if (page.keys[r].isValid())
            places.emplace_back(page.keys[r].toLongLong(), r);
    std::sort(places.begin(), places.end());
    QStringList marks(binds.size(), QStringLiteral("?"));
    const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                            .arg(keyColumn(), cols.join(u','), quoted(m_table), marks.join(u','));
    EngineQuery q(engine, sql, binds);
    sqlite3_stmt *st = q.statement();
    std::string &data = page.data;
    data.reserve(page.keys.size() * 1024);
    while (q.next()) {
        const qint64 key = q.integer(0);
        auto it = std::lower_bound(places.begin(), places.end(), std::pair<qint64, std::size_t>(key, 0));
        if (it == places.end() || it->first != key)
            continue;
        quint32 *starts = page.starts.data() + it->second * page.fieldCount;
        if (starts[0] != Page::kMissingRow)
            continue;
        std::fill(starts, starts + page.fieldCount, Page::kNotRead);
        for (std::size_t c = 0; c < fieldOfColumn.size(); ++c) {
            const int column = static_cast<int>(c) + 1;
            if (data.size() > static_cast<std::size_t>(std::numeric_limits<qint32>::max() - 16))
                throw DatabaseError(actionText(QStringLiteral("read rows of")) + QStringLiteral(": rows too large"));
            starts[fieldOfColumn[c]] = static_cast<quint32>(data.size());
            switch (sqlite3_column_type(st, column)) {
            case SQLITE_INTEGER:
                data.push_back(kInteger);
                appendRaw(data, static_cast<qint64>(sqlite3_column_int64(st, column)));
                break;
            case SQLITE_FLOAT:
                data.push_back(kReal);
                appendRaw(data, sqlite3_column_double(st, column));
                break;
            case SQLITE_NULL:
                data.push_back(kNull);
                break;
            case SQLITE_BLOB: {
                const char *bytes = static_cast<const char *>(sqlite3_column_blob(st, column));
                const qint32 n = sqlite3_column_bytes(st, column);
                data.push_back(kBlob);
                appendRaw(data, n);
                data.append(bytes, n);
                break;
            }
            default: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
                const qint32 n = sqlite3_column_bytes(st, column);
                data.push_back(kText);
                appendRaw(data, n);
                data.append(text, n);
                break;
            }
            }
        }
    }
    if (q.error().isValid())
        fail(QStringLiteral("read rows of"), q.error(), sql);
    data.shrink_to_fit();
}

const std::shared_ptr<Dataset::Page> &Dataset::pageAt(int pageNo) const
{
    auto it = m_pages.find(pageNo);
    if (it == m_pages.end()) {
        auto page = std::make_shared<Page>();
        const int from = pageNo * kPageSize;
        const int to = std::min(recordCount(), from + kPageSize);
        // The columns once per open: quoting a name asks the connection each time.
        if (m_pageColumns.isEmpty()) {
            m_pageFields.clear();
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                if (m_fields[i].type == FieldType::Binary)
                    continue;
                m_pageColumns << quoted(m_fields[i].name);
                m_pageFields.push_back(static_cast<int>(i));
            }
        }
        const QStringList &cols = m_pageColumns;
        const std::vector<int> &fieldOfColumn = m_pageFields;
        QStringList marks;
        QVariantList binds;
        for (int r = from; r < to; ++r) {
            const QVariant k = m_keys.at(static_cast<std::size_t>(r));
            page->keys.push_back(k);
            if (!k.isValid())
                continue;
            marks << QStringLiteral("?");
            binds << k;
        }
        page->values.assign(page->keys.size(), std::vector<QVariant>());
        if (m_keys.numeric() && sqliteHandle(database())) {
            readPageFromEngine(*page, cols, fieldOfColumn, binds);
        } else if (!binds.isEmpty()) {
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
    return it->second;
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
    if (row == m_row && m_keys.holds(static_cast<std::size_t>(row), m_currentKey))
        return value(fieldIndex);
    const FieldType type = m_fields[static_cast<std::size_t>(fieldIndex)].type;
    const QVariant key = m_keys.at(static_cast<std::size_t>(row));
    if (type == FieldType::Binary) {
        QSqlQuery q =
            exec(QStringLiteral("read a picture of"),
                 QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                     .arg(quoted(m_fields[static_cast<std::size_t>(fieldIndex)].name), quoted(m_table), keyColumn()),
                 {key});
        if (q.next())
            return q.value(0);
        checkFetched(q, QStringLiteral("read a picture of"));
        return QVariant();
    }
    const int pageNo = row / kPageSize;
    const Page &page = *pageAt(pageNo);
    const auto r = static_cast<std::size_t>(row - pageNo * kPageSize);
    if (r >= page.keys.size() || page.keys[r] != key || !page.hasRow(r))
        return QVariant();
    return page.value(r, static_cast<std::size_t>(fieldIndex));
}

} // namespace klusvel
