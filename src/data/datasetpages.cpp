#include "data/dataset.h"

// The page cache: rows of the list read a page at a time by their keys, for the list grids and for
// a walk through the list, and the values of one column for every row.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <QByteArrayView>
#include <QHash>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

#include "data/datasetshared.h"
#include "data/errors.h"

namespace klusvel {

using namespace datasetshared;

void Dataset::dropCaches() const
{
    m_pages.clear();
    m_pageOrder.clear();
    m_gridBlocks.clear();
    m_gridBlockOrder.clear();
    m_lastGridBlock = nullptr;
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
    const bool known = m_pages.find(pageNo) != m_pages.end();
    if (!known && (previous < 0 || std::abs(m_row - previous) != 1))
        return false;
    // A walk that looked at no field of the last page reads the next one without its values:
    // the engine still reads every row (a damaged one shows), but nothing is copied.
    const bool keepValues = known || m_valuesLookedAt;
    if (!known)
        m_valuesLookedAt = false;
    const std::shared_ptr<Page> &page = pageAt(pageNo, keepValues);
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

void Dataset::keepCurrentValues() const
{
    m_valuesLookedAt = true;
    if (!m_recordPage || m_recordPage->hasValues)
        return;
    auto page = std::make_shared<Page>();
    page->keys = m_recordPage->keys;
    readPage(*page, m_pageColumns, m_pageFields);
    for (auto &[pageNo, kept] : m_pages)
        if (kept == m_recordPage)
            kept = page;
    m_recordPage = std::move(page);
}

const char *Dataset::currentRaw(int fieldIndex) const
{
    if (isEditing())
        return nullptr;
    if (m_recordUnread)
        readCurrentRecord();
    if (!m_recordPage)
        return nullptr;
    keepCurrentValues();
    if (!m_recordPage->packed)
        return nullptr;
    return m_recordPage->raw(static_cast<std::size_t>(m_recordPageRow), static_cast<std::size_t>(fieldIndex));
}

void Dataset::ownRecord() const
{
    if (!m_recordPage)
        return;
    keepCurrentValues();
    m_record = m_recordPage->row(static_cast<std::size_t>(m_recordPageRow));
    m_recordPage.reset();
}

namespace {

template <typename T>
T read(const char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

bool isAscii(const char *s, qsizetype n)
{
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8)
        if (read<quint64>(s + i) & 0x8080808080808080ULL)
            return false;
    for (; i < n; ++i)
        if (static_cast<uchar>(s[i]) & 0x80)
            return false;
    return true;
}

/// Whether QString::fromUtf8 makes of these bytes what the engine's own conversion makes of them
/// (the SQL module reads every text that way). It does for every well-formed text except one that
/// begins with a byte-order mark (kept by the engine, dropped by Qt) or holds U+FFFE or U+FFFF
/// (which the engine replaces); for malformed bytes, such as a text cut in the middle of a
/// character by another program, only the engine's conversion gives the SQL module's text.
bool readsAsTheEngine(const char *s, qsizetype n)
{
    if (isAscii(s, n))
        return true;
    const QByteArrayView bytes(s, n);
    if (bytes.startsWith("\xEF\xBB\xBF") || !bytes.isValidUtf8())
        return false;
    for (qsizetype at = bytes.indexOf('\xEF'); at >= 0 && at + 2 < n; at = bytes.indexOf('\xEF', at + 1))
        if (static_cast<uchar>(s[at + 1]) == 0xBF && (static_cast<uchar>(s[at + 2]) & 0xFE) == 0xBE)
            return false;
    return true;
}

void appendBytes(std::string &data, char tag, const void *bytes, int n)
{
    char head[5] = {tag};
    const auto length = static_cast<qint32>(n);
    std::memcpy(head + 1, &length, sizeof length);
    data.append(head, sizeof head);
    data.append(static_cast<const char *>(bytes), static_cast<std::size_t>(n));
}

template <typename T>
void appendNumber(std::string &data, char tag, T v)
{
    char item[1 + sizeof v] = {tag};
    std::memcpy(item + 1, &v, sizeof v);
    data.append(item, sizeof item);
}

} // namespace

/// Packs one value of a row. The connection is used by one thread only, so its values are read
/// without taking its lock for each call.
void Dataset::Page::pack(std::string &data, sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        appendNumber(data, kInteger, static_cast<qint64>(sqlite3_value_int64(v)));
        break;
    case SQLITE_FLOAT:
        appendNumber(data, kReal, sqlite3_value_double(v));
        break;
    case SQLITE_NULL:
        data.push_back(kNull);
        break;
    case SQLITE_BLOB:
        appendBytes(data, kBlob, sqlite3_value_blob(v), sqlite3_value_bytes(v));
        break;
    default: {
        // The stored bytes as they are (asking for them as a blob copies nothing).
        const auto *text = static_cast<const char *>(sqlite3_value_blob(v));
        const int n = sqlite3_value_bytes(v);
        if (readsAsTheEngine(text, n)) {
            appendBytes(data, kText, text, n);
        } else {
            const void *utf16 = sqlite3_value_text16(v);
            appendBytes(data, kText16, utf16, sqlite3_value_bytes16(v));
        }
        break;
    }
    }
}

qint64 Dataset::Page::integer(const char *raw) { return read<qint64>(raw + 1); }

double Dataset::Page::real(const char *raw) { return read<double>(raw + 1); }

QString Dataset::Page::text(const char *raw)
{
    const qint32 n = read<qint32>(raw + 1);
    if (tag(raw) == kText)
        return QString::fromUtf8(raw + 5, n);
    QString s(n / 2, Qt::Uninitialized);
    std::memcpy(s.data(), raw + 5, static_cast<std::size_t>(n / 2) * sizeof(QChar));
    return s;
}

QVariant Dataset::Page::value(std::size_t r, std::size_t field) const
{
    if (!packed) {
        const std::vector<QVariant> &vals = values[r];
        return field < vals.size() ? vals[field] : QVariant();
    }
    const char *p = raw(r, field);
    if (!p)
        return QVariant();
    switch (tag(p)) {
    case kNull:
        return QVariant(QMetaType::fromType<QString>());
    case kInteger:
        return QVariant(static_cast<qlonglong>(integer(p)));
    case kReal:
        return QVariant(real(p));
    case kText:
    case kText16:
        return QVariant(text(p));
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
                                 bool keepValues) const
{
    page.packed = true;
    page.hasValues = keepValues;
    page.fieldCount = m_fields.size();
    page.found.assign(page.keys.size(), 0);
    if (keepValues)
        page.starts.assign(page.keys.size() * page.fieldCount, Page::kNotRead);
    else
        page.starts.clear();
    page.values.clear();
    // The rows come back in table order; each is put in its place in the page by its key.
    std::vector<std::pair<qint64, std::size_t>> places;
    places.reserve(page.keys.size());
    for (std::size_t r = 0; r < page.keys.size(); ++r)
        if (page.keys[r].isValid())
            places.emplace_back(page.keys[r].toLongLong(), r);
    std::sort(places.begin(), places.end());
    if (places.empty())
        return;
    // Prepared once per set of columns and number of rows through the SQL module, which finalizes
    // it when the connection closes, and run through the engine's own interface.
    const ReadStatementKey statementKey{&cols == &m_gridColumns, keepValues, static_cast<int>(places.size())};
    std::unique_ptr<QSqlQuery> &kept = m_readStatements[statementKey];
    if (!kept) {
        QString marks = QStringLiteral("?");
        for (std::size_t i = 1; i < places.size(); ++i)
            marks += QStringLiteral(",?");
        // Without values the engine is asked for the last column only: it still finds every row and
        // reads its record up to its end (a damaged one shows), but makes no value of the others.
        const QString columns = keepValues || cols.isEmpty() ? cols.join(u',') : cols.last();
        const QString sql =
            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)").arg(keyColumn(), columns, quoted(m_table), marks);
        auto q = std::make_unique<QSqlQuery>(database());
        if (!q->prepare(sql)) {
            const QSqlError error = q->lastError();
            m_readStatements.erase(statementKey);
            fail(QStringLiteral("read rows of"), error, sql);
        }
        kept = std::move(q);
    }
    const QVariant handle = kept->result() ? kept->result()->handle() : QVariant();
    sqlite3_stmt *st = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0
                           ? *static_cast<sqlite3_stmt *const *>(handle.constData())
                           : nullptr;
    const QString sql = kept->lastQuery();
    if (!st) {
        m_readStatements.erase(statementKey);
        throw DatabaseError(actionText(QStringLiteral("read rows of")) + QStringLiteral(": database not connected"));
    }
    sqlite3 *engine = sqlite3_db_handle(st);
    const auto reset = qScopeGuard([st] { sqlite3_reset(st); });
    for (std::size_t i = 0; i < places.size(); ++i)
        sqlite3_bind_int64(st, static_cast<int>(i) + 1, places[i].first);
    std::string &data = page.data;
    std::size_t &rowBytes = m_packedRowBytes[statementKey.grid ? 1 : 0];
    if (keepValues)
        data.reserve(places.size() * rowBytes + rowBytes / 2);
    std::size_t rows = 0;
    // The engine gives the rows in the order of their keys, as the places are: the next place is
    // looked at first, and only a row out of that order is looked for.
    auto expected = places.begin();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_int64(st, 0);
        auto it = expected != places.end() && expected->first == key
                      ? expected
                      : std::lower_bound(places.begin(), places.end(), std::pair<qint64, std::size_t>(key, 0));
        if (it == places.end() || it->first != key)
            continue;
        expected = std::next(it);
        if (page.found[it->second])
            continue;
        page.found[it->second] = 1;
        if (!keepValues)
            continue;
        ++rows;
        quint32 *starts = page.starts.data() + it->second * page.fieldCount;
        if (data.size() > static_cast<std::size_t>(std::numeric_limits<qint32>::max()) / 2)
            throw DatabaseError(actionText(QStringLiteral("read rows of")) + QStringLiteral(": rows too large"));
        for (std::size_t c = 0; c < fieldOfColumn.size(); ++c) {
            starts[fieldOfColumn[c]] = static_cast<quint32>(data.size());
            Page::pack(data, sqlite3_column_value(st, static_cast<int>(c) + 1));
        }
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("read rows of"), sqliteError(engine, QStringLiteral("Unable to fetch row"), rc), sql);
    // Room for rows of a little more than the average size of these; what a page leaves over is
    // given back when it is much.
    if (rows > 0)
        rowBytes = data.size() / rows + data.size() / rows / 32 + 16;
    if (data.capacity() - data.size() > data.size() / 16)
        data.shrink_to_fit();
}

void Dataset::readPage(Page &page, const QStringList &cols, const std::vector<int> &fieldOfColumn,
                       bool keepValues) const
{
    if (m_keys.numeric() && sqliteHandle(database())) {
        readPageFromEngine(page, cols, fieldOfColumn, keepValues);
        return;
    }
    QStringList marks;
    QVariantList binds;
    for (const QVariant &k : page.keys) {
        if (!k.isValid())
            continue;
        marks << QStringLiteral("?");
        binds << k;
    }
    page.values.assign(page.keys.size(), std::vector<QVariant>());
    if (binds.isEmpty())
        return;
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
    for (std::size_t r = 0; r < page.keys.size(); ++r)
        page.values[r] = byKey.take(keyText(page.keys[r]));
}

void Dataset::makePageColumns() const
{
    // The columns once per open: quoting a name asks the connection each time.
    if (!m_pageColumns.isEmpty())
        return;
    m_pageFields.clear();
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].type == FieldType::Binary)
            continue;
        m_pageColumns << quoted(m_fields[i].name);
        m_pageFields.push_back(static_cast<int>(i));
    }
}

namespace {

/// Keeps `n` as the most recently used of a cache, dropping the least recently used beyond `max`.
template <typename Cache>
void useCached(Cache &cache, std::vector<int> &order, int n, std::size_t max)
{
    const auto at = std::find(order.begin(), order.end(), n);
    if (at != order.end())
        order.erase(at);
    order.push_back(n);
    while (order.size() > max) {
        cache.erase(order.front());
        order.erase(order.begin());
    }
}

} // namespace

const std::shared_ptr<Dataset::Page> &Dataset::pageAt(int pageNo, bool keepValues) const
{
    auto it = m_pages.find(pageNo);
    if (it == m_pages.end()) {
        auto page = std::make_shared<Page>();
        const int from = pageNo * kPageSize;
        const int to = std::min(recordCount(), from + kPageSize);
        makePageColumns();
        for (int r = from; r < to; ++r)
            page->keys.push_back(m_keys.at(static_cast<std::size_t>(r)));
        readPage(*page, m_pageColumns, m_pageFields, keepValues);
        it = m_pages.emplace(pageNo, std::move(page)).first;
        useCached(m_pages, m_pageOrder, pageNo, kMaxPages);
    }
    return it->second;
}

void Dataset::keepGridBlock(int from) const
{
    // Blocks are of more than one length: what is kept is bounded by their rows.
    useCached(m_gridBlocks, m_gridBlockOrder, from, std::numeric_limits<std::size_t>::max());
    std::size_t rows = 0;
    for (const auto &[first, block] : m_gridBlocks)
        rows += block->keys.size();
    while (rows > kMaxGridRows && m_gridBlockOrder.size() > 1) {
        const auto oldest = m_gridBlocks.find(m_gridBlockOrder.front());
        if (oldest != m_gridBlocks.end()) {
            rows -= oldest->second->keys.size();
            m_gridBlocks.erase(oldest);
        }
        m_gridBlockOrder.erase(m_gridBlockOrder.begin());
    }
}

const Dataset::Page &Dataset::gridBlockAt(int row, int fieldIndex, int &first) const
{
    // A grid shows a few dozen rows of a few fields: it reads those, a few rows a statement from the
    // first row it asks for on (or up to the rows it has, when it scrolls up), and not the whole
    // pages a walk reads. The fields are those it has asked for so far.
    const auto field = static_cast<std::size_t>(fieldIndex);
    if (m_gridFields.size() != m_fields.size())
        m_gridFields.assign(m_fields.size(), 0);
    if (!m_gridFields[field]) {
        m_gridFields[field] = 1;
        m_gridColumns.clear();
        m_gridBlocks.clear();
        m_gridBlockOrder.clear();
        m_lastGridBlock = nullptr;
        std::erase_if(m_readStatements, [](const auto &entry) { return entry.first.grid; });
    }
    const auto holds = [row](int from, const Page &block) {
        return row >= from && row < from + static_cast<int>(block.keys.size());
    };
    if (m_lastGridBlock && holds(m_lastGridFirst, *m_lastGridBlock)) {
        first = m_lastGridFirst;
        return *m_lastGridBlock;
    }
    if (m_gridColumns.isEmpty()) {
        m_gridColumnFields.clear();
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (!m_gridFields[i])
                continue;
            m_gridColumns << quoted(m_fields[i].name);
            m_gridColumnFields.push_back(static_cast<int>(i));
        }
    }
    const bool readsOn = m_lastGridBlock && row == m_lastGridFirst + static_cast<int>(m_lastGridBlock->keys.size());
    auto it = m_gridBlocks.upper_bound(row);
    const int next = it == m_gridBlocks.end() ? recordCount() : it->first;
    if (it != m_gridBlocks.begin() && holds(std::prev(it)->first, *std::prev(it)->second)) {
        --it;
        keepGridBlock(it->first);
    } else {
        // A run up to the next block kept would make statements of every length: then a block.
        const int rows = readsOn && next - row >= kGridRunRows ? kGridRunRows : kGridBlockRows;
        const int from = next - row < rows ? std::max(0, next - rows) : row;
        const int to = std::min(recordCount(), from + rows);
        auto block = std::make_shared<Page>();
        for (int r = from; r < to; ++r)
            block->keys.push_back(m_keys.at(static_cast<std::size_t>(r)));
        readPage(*block, m_gridColumns, m_gridColumnFields);
        it = m_gridBlocks.insert_or_assign(from, std::move(block)).first;
        keepGridBlock(from);
    }
    m_lastGridFirst = first = it->first;
    m_lastGridBlock = it->second.get();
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
    // A walk's page that holds the row answers; otherwise the grid's block.
    const int pageNo = row / kPageSize;
    const auto walked = m_pages.find(pageNo);
    const bool fromPage = walked != m_pages.end() && walked->second->hasValues;
    int first = pageNo * kPageSize;
    const Page &page = fromPage ? *walked->second : gridBlockAt(row, fieldIndex, first);
    const auto r = static_cast<std::size_t>(row - first);
    if (r >= page.keys.size() || page.keys[r] != key || !page.hasRow(r))
        return QVariant();
    return page.value(r, static_cast<std::size_t>(fieldIndex));
}

} // namespace klusvel
