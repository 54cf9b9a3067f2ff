// Figures of the dataset layer on a database with years of data. Every dataset benchmark BM_X has
// a counterpart BM_SQLite_X that does the same work in-process through the SQLite C API, on a
// connection of its own to the same file, in the same run: the same rows, the same fields, each
// field read by its own type (a text as a QString, an integer, a floating-point number, a Boolean;
// pictures are left out on both sides), in the same order (by id, twin ids by their row, as the
// list keeps them). At the end a table gives each dataset figure as a ratio of its counterpart.
//
//   bench_dataset [--db FILE | --million] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts;
// with --million 1,000,000, 20,000 and 100,000) in a temporary folder. Prints the resident memory
// after the run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include <sqlite3.h>

#include "benchdb.h"
#include "data/globals.h"

using namespace klusvel;

namespace {

QString g_db;

/// The data module connected to the big file, with every table closed.
TFGlobals &globals() { return bench::benchGlobals(g_db); }

/// The fields a record is read by: every field but the pictures, each with its type.
struct ReadField {
    QString name;
    FieldType type;
};

std::vector<ReadField> readFields(const Dataset &table)
{
    std::vector<ReadField> fields;
    for (const FieldDef &f : table.fieldDefs())
        if (f.type != FieldType::Binary)
            fields.push_back({f.name, f.type});
    return fields;
}

/// Reads every field of the current record by its own type, by name, as an export or report does.
void readRecord(const Dataset &table, const std::vector<ReadField> &fields)
{
    for (const ReadField &f : fields) {
        switch (f.type) {
        case FieldType::Integer:
            benchmark::DoNotOptimize(table.asInteger(f.name));
            break;
        case FieldType::Float:
            benchmark::DoNotOptimize(table.asFloat(f.name));
            break;
        case FieldType::Boolean:
            benchmark::DoNotOptimize(table.asBoolean(f.name));
            break;
        default:
            benchmark::DoNotOptimize(table.asString(f.name));
            break;
        }
    }
}

/// The work orders' fields, taken once from the table.
const std::vector<ReadField> &bonFields()
{
    static const std::vector<ReadField> fields = [] {
        // Taken the first time a benchmark reads a record, perhaps with the table open: it stays
        // as it was.
        TFGlobals &g = globals();
        const bool wasOpen = g.Bontable.isActive();
        g.Bontable.open();
        std::vector<ReadField> f = readFields(g.Bontable);
        if (!wasOpen)
            g.Bontable.close();
        return f;
    }();
    return fields;
}

void perOrder(benchmark::State &state, double orders)
{
    state.counters["orders"] = orders;
    state.counters["per order"] =
        benchmark::Counter(orders, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- the dataset ---------------------------------------------------------------------------------

// Opening the three lists on their first records, each first record read whole.
void BM_OpenThreeTablesOnFirstWorkOrder(benchmark::State &state)
{
    TFGlobals &g = globals();
    const std::vector<ReadField> bon = bonFields();
    g.Open_Tabellen();
    const std::vector<ReadField> clients = readFields(g.OpdrachtgeverTable);
    const std::vector<ReadField> parts = readFields(g.OnderdeelTable);
    g.Sluit_Tabellen();
    for (auto _ : state) {
        g.Open_Tabellen();
        readRecord(g.Bontable, bon);
        readRecord(g.OpdrachtgeverTable, clients);
        readRecord(g.OnderdeelTable, parts);
        state.PauseTiming();
        g.Sluit_Tabellen();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenThreeTablesOnFirstWorkOrder)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MoveToLastWorkOrder(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    for (auto _ : state) {
        g.Bontable.last();
        readRecord(g.Bontable, bonFields());
        state.PauseTiming();
        g.Bontable.first();
        state.ResumeTiming();
    }
    g.Sluit_Tabellen();
}
BENCHMARK(BM_MoveToLastWorkOrder)->Unit(benchmark::kMicrosecond)->Iterations(50);

/// Conditions on a client that exists and the last years of dates (both indexed), or on a mechanic
/// and a work location (no index: every row is read).
QList<FilterCondition> benchFilter(bool indexed)
{
    TFGlobals &g = globals();
    Dataset &bon = g.Bontable;
    const bool wasOpen = bon.isActive();
    bon.open();
    bon.moveTo(bon.recordCount() / (indexed ? 2 : 3));
    QList<FilterCondition> conditions;
    if (indexed)
        conditions = {{QStringLiteral("opdrachtgever"), FilterCondition::Op::Equal,
                       bon.asString(QStringLiteral("opdrachtgever"))},
                      {QStringLiteral("datum"), FilterCondition::Op::GreaterOrEqual, QStringLiteral("2024-01-01")}};
    else
        conditions = {{QStringLiteral("monteur"), FilterCondition::Op::Equal, bon.asString(QStringLiteral("monteur"))},
                      {QStringLiteral("werklocatie"), FilterCondition::Op::GreaterOrEqual, QStringLiteral("M")}};
    if (!wasOpen)
        bon.close();
    return conditions;
}

/// Times switching the filter on (`apply`) or off, with the first record of the list read whole;
/// the other half of each round untimed.
void filterRounds(benchmark::State &state, bool indexed, bool apply)
{
    TFGlobals &g = globals();
    const QList<FilterCondition> conditions = benchFilter(indexed);
    g.Open_Tabellen();
    Dataset &bon = g.Bontable;
    int shown = 0;
    for (auto _ : state) {
        if (!apply)
            state.PauseTiming();
        bon.setFilter(conditions);
        bon.setFiltered(true);
        shown = bon.recordCount();
        if (apply)
            readRecord(bon, bonFields());
        if (apply)
            state.PauseTiming();
        else
            state.ResumeTiming();
        bon.setFiltered(false);
        if (!apply)
            readRecord(bon, bonFields());
        if (apply)
            state.ResumeTiming();
    }
    state.counters["shown"] = apply ? shown : bon.recordCount();
    bon.setFilter({});
    g.Sluit_Tabellen();
}

// A scan of the whole table takes long enough for the load of a shared machine to move it: it
// runs in five rounds, each side in turn (see main), and the ratio is of their medians.
void filterBenchmark(benchmark::internal::Benchmark *b)
{
    b->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
}

void BM_ApplyTwoConditionFilter(benchmark::State &state) { filterRounds(state, true, true); }
BENCHMARK(BM_ApplyTwoConditionFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ApplyUnindexedFilter(benchmark::State &state) { filterRounds(state, false, true); }
BENCHMARK(BM_ApplyUnindexedFilter)->Unit(benchmark::kMillisecond)->Apply(filterBenchmark);

void BM_ClearTwoConditionFilter(benchmark::State &state) { filterRounds(state, true, false); }
BENCHMARK(BM_ClearTwoConditionFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

/// The ids of the work orders at these fractions of the list.
QStringList idsAt(std::initializer_list<double> fractions)
{
    TFGlobals &g = globals();
    Dataset &bon = g.Bontable;
    const bool wasOpen = bon.isActive();
    bon.open();
    QStringList ids;
    for (double f : fractions)
        ids << bon.rowValue(static_cast<int>(bon.recordCount() * f), bon.fieldIndex(QStringLiteral("id"))).toString();
    if (!wasOpen)
        bon.close();
    return ids;
}

const QStringList &locateIds()
{
    static const QStringList ids = idsAt({0.0001, 0.2, 0.5, 0.77777, 0.9999});
    return ids;
}

/// The id of the work order at nine tenths of the list, where a lookup has far to look.
const QString &idNearTheEnd()
{
    static const QString id = idsAt({0.9}).front();
    return id;
}

// A work order found by its id and read whole.
void BM_LocateWorkOrderById(benchmark::State &state)
{
    TFGlobals &g = globals();
    const QStringList &ids = locateIds();
    g.Open_Tabellen();
    int i = 0;
    for (auto _ : state) {
        if (!g.Bontable.locate(QStringLiteral("id"), ids[i++ % ids.size()]))
            state.SkipWithError("not found");
        readRecord(g.Bontable, bonFields());
    }
    g.Sluit_Tabellen();
}
BENCHMARK(BM_LocateWorkOrderById)->Unit(benchmark::kMicrosecond)->MinTime(1);

// The first locate after the list was read afresh: nothing about the rows is kept from before.
void BM_FirstLocateAfterOpen(benchmark::State &state)
{
    TFGlobals &g = globals();
    const QString &id = idNearTheEnd();
    g.Open_Tabellen();
    for (auto _ : state) {
        state.PauseTiming();
        g.Bontable.close();
        g.Bontable.open();
        state.ResumeTiming();
        if (!g.Bontable.locate(QStringLiteral("id"), id))
            state.SkipWithError("not found");
        readRecord(g.Bontable, bonFields());
    }
    g.Sluit_Tabellen();
}
BENCHMARK(BM_FirstLocateAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

const QString kEveryDate = QStringLiteral("2000-01-01");

void BM_FirstLocateAfterFilter(benchmark::State &state)
{
    TFGlobals &g = globals();
    const QString &id = idNearTheEnd();
    g.Open_Tabellen();
    Dataset &bon = g.Bontable;
    bon.setFilter({{QStringLiteral("datum"), FilterCondition::Op::GreaterOrEqual, kEveryDate}});
    for (auto _ : state) {
        state.PauseTiming();
        bon.setFiltered(true);
        state.ResumeTiming();
        if (!bon.locate(QStringLiteral("id"), id))
            state.SkipWithError("not found");
        readRecord(bon, bonFields());
        state.PauseTiming();
        bon.setFiltered(false);
        state.ResumeTiming();
    }
    state.counters["shown"] = bon.recordCount();
    bon.setFilter({});
    g.Sluit_Tabellen();
}
BENCHMARK(BM_FirstLocateAfterFilter)->Unit(benchmark::kMillisecond)->Iterations(10);

// The walks and the grid page run a few times, each side in turn (see main), and the ratio is of
// their medians: one walk at 100,000 work orders is too short for the load of a shared machine to
// even out. Each side walks once before it is timed, so that neither times preparing its
// statements or filling its cache.
void repeated(benchmark::internal::Benchmark *b) { b->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true); }

void walkBenchmark(benchmark::internal::Benchmark *b) { repeated(b->Unit(benchmark::kMillisecond)); }

// Every work order in turn, as a walk over the whole list does (without the window's handlers),
// reading no field, or every field as an export or a report does.
void datasetWalk(benchmark::State &state, bool readFields)
{
    TFGlobals &g = globals();
    const std::vector<ReadField> &fields = bonFields();
    g.Open_Tabellen();
    Dataset &bon = g.Bontable;
    const auto walk = [&] {
        for (bon.first(); !bon.eof(); bon.next()) {
            if (readFields)
                readRecord(bon, fields);
            else
                benchmark::DoNotOptimize(bon.currentRow());
        }
    };
    walk();
    for (auto _ : state)
        walk();
    perOrder(state, bon.recordCount());
    g.Sluit_Tabellen();
}

void BM_WalkAllWorkOrders(benchmark::State &state) { datasetWalk(state, false); }
BENCHMARK(BM_WalkAllWorkOrders)->Apply(walkBenchmark);

void BM_WalkAllWorkOrdersReadingEveryField(benchmark::State &state) { datasetWalk(state, true); }
BENCHMARK(BM_WalkAllWorkOrdersReadingEveryField)->Apply(walkBenchmark);

constexpr int kGridRows = 40;
constexpr int kGridColumns = 16;

// What a grid asks for when it shows 40 rows of 16 columns at a new place.
void BM_ScrollGridPage(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    const int rows = g.Bontable.recordCount();
    int start = 0;
    for (auto _ : state) {
        start = (start + 4099) % (rows - kGridRows);
        for (int r = start; r < start + kGridRows; ++r)
            for (int f = 0; f < kGridColumns; ++f)
                benchmark::DoNotOptimize(g.Bontable.rowValue(r, f));
    }
    g.Sluit_Tabellen();
}
BENCHMARK(BM_ScrollGridPage)->Unit(benchmark::kMicrosecond)->Apply(repeated);

// The menu command: VACUUM, and the open tables brought back to the same records. Its counterpart
// is the bare statement, so the ratio is what keeping the records costs.
void BM_VacuumWithOpenTables(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    g.Bontable.last();
    for (auto _ : state)
        g.Vacuum();
    g.Sluit_Tabellen();
}
BENCHMARK(BM_VacuumWithOpenTables)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- the same through the SQLite C API, in-process ------------------------------------------------

/// A connection of its own to the benchmark's file (read-only unless asked otherwise), with the
/// column types of the tables as the dataset takes them from their declarations.
class Engine {
public:
    explicit Engine(bool writable = false)
    {
        const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(g_db.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK)
            bench::fail(QStringLiteral("cannot open %1").arg(g_db));
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Engine()
    {
        for (auto &[sql, st] : m_statements)
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    /// Runs `sql` (prepared once) with the given parameters, calling `row` for every row; returns
    /// the number of rows.
    template <typename Row>
    qint64 each(const std::string &sql, const std::vector<QVariant> &params, Row row)
    {
        sqlite3_stmt *&st = m_statements[sql];
        if (!st && sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            bench::fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        std::vector<QByteArray> texts;
        texts.reserve(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            if (params[i].typeId() == QMetaType::QString) {
                texts.push_back(params[i].toString().toUtf8());
                sqlite3_bind_text(st, at, texts.back().constData(), static_cast<int>(texts.back().size()),
                                  SQLITE_STATIC);
            } else {
                sqlite3_bind_int64(st, at, params[i].toLongLong());
            }
        }
        qint64 n = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            row(st);
            ++n;
        }
        if (rc != SQLITE_DONE)
            bench::fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return n;
    }

    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            bench::fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

private:
    sqlite3 *m_db = nullptr;
    std::map<std::string, sqlite3_stmt *> m_statements;
};

/// The columns of a table but the pictures, for a SELECT, with their types.
struct Columns {
    std::string list;
    std::vector<FieldType> types;
};

Columns columnsOf(const std::vector<ReadField> &fields)
{
    Columns c;
    for (const ReadField &f : fields) {
        if (!c.list.empty())
            c.list += ',';
        c.list += '"' + f.name.toStdString() + '"';
        c.types.push_back(f.type);
    }
    return c;
}

const Columns &bonColumns()
{
    static const Columns c = columnsOf(bonFields());
    return c;
}

/// Reads every column of the row by its own type.
void readRow(sqlite3_stmt *st, const std::vector<FieldType> &types, int offset = 0)
{
    for (std::size_t i = 0; i < types.size(); ++i) {
        const int c = static_cast<int>(i) + offset;
        switch (types[i]) {
        case FieldType::Integer:
            benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
            break;
        case FieldType::Float:
            benchmark::DoNotOptimize(sqlite3_column_double(st, c));
            break;
        case FieldType::Boolean:
            benchmark::DoNotOptimize(sqlite3_column_int64(st, c) != 0);
            break;
        default: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            benchmark::DoNotOptimize(QString::fromUtf8(text, sqlite3_column_bytes(st, c)));
            break;
        }
        }
    }
}

std::vector<sqlite3_int64> keysOf(Engine &e, const std::string &sql, const std::vector<QVariant> &params = {})
{
    std::vector<sqlite3_int64> rowids;
    e.each(sql, params, [&](sqlite3_stmt *st) { rowids.push_back(sqlite3_column_int64(st, 0)); });
    return rowids;
}

/// Reads the row of `rowid` of `table` whole.
void readRowById(Engine &e, const char *table, const Columns &columns, sqlite3_int64 rowid)
{
    e.each("SELECT " + columns.list + " FROM " + table + " WHERE rowid = ?", {QVariant(qlonglong(rowid))},
           [&](sqlite3_stmt *st) { readRow(st, columns.types); });
}

/// What the list needs on opening a table: every row key in id order, then the first row whole.
void openTable(Engine &e, const char *table, const Columns &columns)
{
    const std::vector<sqlite3_int64> rowids =
        keysOf(e, std::string("SELECT rowid FROM ") + table + " ORDER BY id, rowid");
    if (!rowids.empty())
        readRowById(e, table, columns, rowids.front());
}

void BM_SQLite_OpenThreeTablesOnFirstWorkOrder(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    const Columns clients = columnsOf(readFields(g.OpdrachtgeverTable));
    const Columns parts = columnsOf(readFields(g.OnderdeelTable));
    g.Sluit_Tabellen();
    Engine e;
    for (auto _ : state) {
        openTable(e, "bon", bonColumns());
        openTable(e, "opdrachtgever", clients);
        openTable(e, "onderdeel", parts);
    }
}
BENCHMARK(BM_SQLite_OpenThreeTablesOnFirstWorkOrder)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SQLite_MoveToLastWorkOrder(benchmark::State &state)
{
    Engine e;
    const std::vector<sqlite3_int64> rowids = keysOf(e, "SELECT rowid FROM bon ORDER BY id, rowid");
    readRowById(e, "bon", bonColumns(), rowids.back()); // as warm as the dataset's connection
    for (auto _ : state)
        readRowById(e, "bon", bonColumns(), rowids.back());
}
BENCHMARK(BM_SQLite_MoveToLastWorkOrder)->Unit(benchmark::kMicrosecond)->Iterations(50);

/// The keys of the rows that pass the filter, in the list's order, and the first row whole.
void sqliteFilter(benchmark::State &state, bool indexed)
{
    const QList<FilterCondition> conditions = benchFilter(indexed);
    Engine e;
    const std::string sql =
        indexed ? "SELECT rowid FROM bon WHERE (opdrachtgever = ?) AND (datum >= ?) ORDER BY +id, rowid"
                : "SELECT rowid FROM bon WHERE (monteur = ?) AND (werklocatie >= ?) ORDER BY +id, rowid";
    std::size_t n = 0;
    for (auto _ : state) {
        const std::vector<sqlite3_int64> rowids = keysOf(e, sql, {conditions[0].value, conditions[1].value});
        if (!rowids.empty())
            readRowById(e, "bon", bonColumns(), rowids.front());
        n = rowids.size();
    }
    state.counters["shown"] = static_cast<double>(n);
}

void BM_SQLite_ApplyTwoConditionFilter(benchmark::State &state) { sqliteFilter(state, true); }
BENCHMARK(BM_SQLite_ApplyTwoConditionFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SQLite_ApplyUnindexedFilter(benchmark::State &state) { sqliteFilter(state, false); }
BENCHMARK(BM_SQLite_ApplyUnindexedFilter)->Unit(benchmark::kMillisecond)->Apply(filterBenchmark);

void BM_SQLite_ClearTwoConditionFilter(benchmark::State &state)
{
    Engine e;
    std::size_t n = 0;
    for (auto _ : state) {
        const std::vector<sqlite3_int64> rowids = keysOf(e, "SELECT rowid FROM bon ORDER BY id, rowid");
        readRowById(e, "bon", bonColumns(), rowids.front());
        n = rowids.size();
    }
    state.counters["shown"] = static_cast<double>(n);
}
BENCHMARK(BM_SQLite_ClearTwoConditionFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

/// A work order found by its id: its key, its place in the list (the keys read at the open, looked
/// through from where the list stands), and the row whole.
void locateRow(Engine &e, const std::string &sql, std::vector<QVariant> params,
               const std::vector<sqlite3_int64> &rowids, std::size_t &at)
{
    sqlite3_int64 rowid = 0;
    e.each(sql, params, [&](sqlite3_stmt *st) { rowid = sqlite3_column_int64(st, 0); });
    const auto near = rowids.begin() + static_cast<std::ptrdiff_t>(std::min(at, rowids.size()));
    auto it = std::find(near, rowids.end(), rowid);
    if (it == rowids.end())
        it = std::find(rowids.begin(), near, rowid);
    at = static_cast<std::size_t>(it - rowids.begin());
    readRowById(e, "bon", bonColumns(), rowid);
}

const std::string kLocateSql = "SELECT rowid FROM bon WHERE id = ? ORDER BY id, rowid LIMIT 1";

void BM_SQLite_LocateWorkOrderById(benchmark::State &state)
{
    const QStringList &ids = locateIds();
    Engine e;
    const std::vector<sqlite3_int64> rowids = keysOf(e, "SELECT rowid FROM bon ORDER BY id, rowid");
    std::size_t at = 0;
    int i = 0;
    for (auto _ : state)
        locateRow(e, kLocateSql, {ids[i++ % ids.size()]}, rowids, at);
}
BENCHMARK(BM_SQLite_LocateWorkOrderById)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_SQLite_FirstLocateAfterOpen(benchmark::State &state)
{
    const QString &id = idNearTheEnd();
    Engine e;
    const std::vector<sqlite3_int64> rowids = keysOf(e, "SELECT rowid FROM bon ORDER BY id, rowid");
    std::size_t warm = 0; // the engine's cache as warm as the dataset's connection keeps it
    locateRow(e, kLocateSql, {id}, rowids, warm);
    for (auto _ : state) {
        std::size_t at = 0;
        locateRow(e, kLocateSql, {id}, rowids, at);
    }
}
BENCHMARK(BM_SQLite_FirstLocateAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SQLite_FirstLocateAfterFilter(benchmark::State &state)
{
    const QString &id = idNearTheEnd();
    Engine e;
    const std::vector<sqlite3_int64> rowids =
        keysOf(e, "SELECT rowid FROM bon WHERE datum >= ? ORDER BY +id, rowid", {kEveryDate});
    const std::string sql = "SELECT rowid FROM bon WHERE datum >= ? AND id = ? ORDER BY +id, rowid LIMIT 1";
    std::size_t warm = 0;
    locateRow(e, sql, {kEveryDate, id}, rowids, warm);
    for (auto _ : state) {
        std::size_t at = 0;
        locateRow(e, sql, {kEveryDate, id}, rowids, at);
    }
}
BENCHMARK(BM_SQLite_FirstLocateAfterFilter)->Unit(benchmark::kMillisecond)->Iterations(10);

/// Every work order in id order, each row made current by the engine, its columns read or not.
void sqliteWalk(benchmark::State &state, bool readFields)
{
    Engine e;
    qint64 n = 0;
    // A walk that reads no field asks the engine, as the dataset does, for each row's key and its
    // last column: every row is found and its record read to its end, and no value is made of the
    // columns nobody looks at.
    const std::string &all = bonColumns().list;
    const std::string sql =
        "SELECT " + (readFields ? all : "rowid," + all.substr(all.rfind(',') + 1)) + " FROM bon ORDER BY id, rowid";
    const auto walk = [&] {
        return e.each(sql, {}, [&](sqlite3_stmt *st) {
            if (readFields)
                readRow(st, bonColumns().types);
        });
    };
    walk();
    for (auto _ : state)
        n = walk();
    perOrder(state, static_cast<double>(n));
}

void BM_SQLite_WalkAllWorkOrders(benchmark::State &state) { sqliteWalk(state, false); }
BENCHMARK(BM_SQLite_WalkAllWorkOrders)->Apply(walkBenchmark);

void BM_SQLite_WalkAllWorkOrdersReadingEveryField(benchmark::State &state) { sqliteWalk(state, true); }
BENCHMARK(BM_SQLite_WalkAllWorkOrdersReadingEveryField)->Apply(walkBenchmark);

// The 40 rows at the new place by the row keys read at the open, the first 16 columns of each.
void BM_SQLite_ScrollGridPage(benchmark::State &state)
{
    Engine e;
    const std::vector<sqlite3_int64> rowids = keysOf(e, "SELECT rowid FROM bon ORDER BY id, rowid");
    std::vector<QVariant> params(kGridRows);
    std::string sql = "SELECT rowid";
    std::vector<FieldType> types;
    {
        TFGlobals &g = globals();
        g.Bontable.open();
        for (int f = 0; f < kGridColumns; ++f) {
            sql += ",\"" + g.Bontable.fieldDef(f).name.toStdString() + '"';
            types.push_back(g.Bontable.fieldDef(f).type);
        }
        g.Bontable.close();
    }
    sql += " FROM bon WHERE rowid IN (?";
    for (int r = 1; r < kGridRows; ++r)
        sql += ",?";
    sql += ')';
    const auto rows = static_cast<qint64>(rowids.size());
    qint64 start = 0;
    for (auto _ : state) {
        start = (start + 4099) % (rows - kGridRows);
        for (int r = 0; r < kGridRows; ++r)
            params[static_cast<std::size_t>(r)] = QVariant(qlonglong(rowids[static_cast<std::size_t>(start + r)]));
        e.each(sql, params, [&](sqlite3_stmt *st) { readRow(st, types, 1); });
    }
}
BENCHMARK(BM_SQLite_ScrollGridPage)->Unit(benchmark::kMicrosecond)->Apply(repeated);

void BM_SQLite_VacuumWithOpenTables(benchmark::State &state)
{
    Engine e(true);
    for (auto _ : state)
        e.exec("VACUUM");
}
BENCHMARK(BM_SQLite_VacuumWithOpenTables)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Shows the runs as the console does and keeps each one's time per iteration, for the ratios: of a
/// benchmark run more than once, the median.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string name = run.run_name.function_name;
            name = name.substr(0, name.find('/'));
            if (!median && m_medians.count(name))
                continue;
            if (median)
                m_medians.insert(name);
            m_times[name] = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kSecond) /
                            benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// Each dataset figure beside its counterpart's.
    void printRatios() const
    {
        std::printf("\n%-45s %14s %14s %7s\n", "dataset vs C API, same work", "dataset", "C API", "ratio");
        for (const auto &[name, seconds] : m_times) {
            if (name.rfind("BM_SQLite_", 0) == 0)
                continue;
            const auto other = m_times.find("BM_SQLite_" + name.substr(3));
            if (other == m_times.end() || other->second <= 0)
                continue;
            std::printf("%-45s %11.3f ms %11.3f ms %6.2fx\n", name.substr(3).c_str(), seconds * 1e3,
                        other->second * 1e3, seconds / other->second);
        }
    }

private:
    std::map<std::string, double> m_times; // seconds per iteration
    std::set<std::string> m_medians;       // the benchmarks whose time is a median
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The runs of a benchmark repeated and its counterpart's are taken in a shuffled order, so that
    // a change in the machine's load falls on both sides alike (unless the command line says
    // otherwise).
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int n = static_cast<int>(args.size());
    RatioReporter reporter;
    const int status = bench::runBenchmarks(n, args.data(), g_db, &reporter);
    reporter.printRatios();
    return status;
}
