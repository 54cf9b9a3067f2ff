/*
 * Reads the rows of one report section in one of three ways, chosen by start: straight from the
 * query as the pages go, as a copy in an SQLite temporary table, or into memory, stably sorted by
 * the section's own sort. After start, each advance that returns true is followed by one read of
 * that row, and drop ends the use.
 */
#include "reports/reportrows.h"

#include <algorithm>
#include <atomic>

#include <QSqlError>

#include "data/dataset.h"
#include "data/errors.h"

namespace klusvel::rpt {

namespace {

/// Sorts rows held one after the other (`width` values each) by the given columns, keeping the order
/// of rows that sort alike.
void sortRows(std::vector<QVariant> &values, std::size_t width, const std::vector<int> &columns)
{
    // Nothing to sort without sort columns or with at most one row: width 3 with 3 values is one
    // row.
    if (columns.empty() || width == 0 || values.size() <= width)
        return;
    const std::size_t n = values.size() / width;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (int c : columns) {
            const QVariant &x = values[a * width + static_cast<std::size_t>(c)];
            const QVariant &y = values[b * width + static_cast<std::size_t>(c)];
            // Values that compare neither less nor greater fall through to the next sort column;
            // rows equal in every column keep their order.
            const QPartialOrdering o = QVariant::compare(x, y);
            if (o == QPartialOrdering::Less)
                return true;
            if (o == QPartialOrdering::Greater)
                return false;
        }
        return false;
    });
    std::vector<QVariant> sorted;
    sorted.reserve(values.size());
    for (std::size_t i : order)
        for (std::size_t c = 0; c < width; ++c)
            sorted.push_back(std::move(values[i * width + c]));
    values = std::move(sorted);
}

Error cannotRead(const SectionRun &run, const QSqlError &error)
{
    return Error(QStringLiteral("Cannot read table %1. %2").arg(run.table->tableName(), error.text()));
}

} // namespace

void SectionRows::start(const SectionRun &run, QSqlQuery &q, bool direct)
{
    if (direct && run.sortColumns.empty()) {
        // Written in one go, with nothing else running meanwhile: read as it goes. A section with
        // its own sort goes through the sorted copy.
        count = static_cast<std::size_t>(run.table->recordCount());
        // The reader takes the query over, and count is the table's record count.
        reader.emplace(std::move(q));
    } else if (run.table->database().driverName() == u"QSQLITE") {
        copyIntoTemporaryTable(run, q);
    } else {
        readIntoMemory(run, q);
    }
}

void SectionRows::copyIntoTemporaryTable(const SectionRun &run, QSqlQuery &q)
{
    // Counts across every run of the process, so that no two copies on one connection share a
    // name.
    static std::atomic<int> copies{0};
    db = run.table->database();
    const QString name = QStringLiteral("klusvel_report_rows_%1").arg(++copies);
    QSqlQuery statement(db);
    const bool prepared =
        statement.prepare(QStringLiteral("CREATE TEMP TABLE ") + name + QStringLiteral(" AS ") + q.lastQuery());
    // The bound values are taken before finish and bound again in the same order, because the copy
    // runs the query's own SQL.
    const QVariantList binds = q.boundValues();
    q.finish();
    for (const QVariant &v : binds)
        statement.addBindValue(v);
    if (!prepared || !statement.exec())
        throw cannotRead(run, statement.lastError());
    copy = name;
    QSqlQuery counted(db);
    if (counted.exec(QStringLiteral("SELECT count(*) FROM temp.") + name) && counted.next())
        count = static_cast<std::size_t>(counted.value(0).toLongLong());
}

void SectionRows::readIntoMemory(const SectionRun &run, QSqlQuery &q)
{
    const int n = static_cast<int>(run.columns.size());
    while (q.next()) {
        for (int c = 0; c < n; ++c)
            values.push_back(q.value(c));
        ++count;
    }
    // A damaged page shows only as an early end of the rows, with the error kept aside.
    if (q.lastError().isValid())
        throw cannotRead(run, q.lastError());
    sortRows(values, static_cast<std::size_t>(n), run.sortColumns);
    values.shrink_to_fit();
}

void SectionRows::openCopy(const SectionRun &run)
{
    reader.emplace(db);
    reader->setForwardOnly(true);
    // The section's sort by column number; rowid keeps the source's order among equals.
    QString order;
    for (int c : run.sortColumns)
        order += QString::number(c + 1) + u',';
    // Opened at the first advance. SQL counts columns from 1, so sortColumns {2, 0} gives ORDER BY
    // 3,1,rowid.
    if (!reader->exec(QStringLiteral("SELECT * FROM temp.") + copy + QStringLiteral(" ORDER BY ") + order +
                      QStringLiteral("rowid")))
        throw cannotRead(run, reader->lastError());
}

bool SectionRows::advance(const SectionRun &run)
{
    // Rows in memory: next moves in read, not here, so each true advance must be followed by
    // exactly one read.
    if (copy.isEmpty() && !reader)
        return next < count;
    if (!reader)
        openCopy(run);
    const bool more = reader->next();
    // next is false both past the last row and on an error; only lastError tells them apart.
    if (!more && reader->lastError().isValid())
        throw cannotRead(run, reader->lastError());
    return more;
}

void SectionRows::read(std::vector<QVariant> &row, std::size_t width)
{
    if (reader) {
        row.resize(width);
        for (std::size_t c = 0; c < width; ++c)
            row[c] = reader->value(static_cast<int>(c));
    } else {
        // Row `next` starts at next * width: with width 4, the third row (next 2) is values 8 to
        // 11.
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(next * width);
        row.assign(first, first + static_cast<std::ptrdiff_t>(width));
    }
    ++next;
}

void SectionRows::drop()
{
    // The reader goes first, so that none of its statements still reads the copy while the table
    // is dropped.
    reader.reset();
    if (!copy.isEmpty() && db.isOpen())
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + copy); // gone with the connection anyway
    copy.clear();
}

} // namespace klusvel::rpt
