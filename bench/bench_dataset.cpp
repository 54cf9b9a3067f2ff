// Figures of the dataset layer on a database with years of data, each list operation beside the
// same work done in-process through the SQLite C API (the BM_SQLite_* lines, on a connection of
// their own to the same file, in the same run).
//
//   bench_dataset [--db FILE | --million] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts;
// with --million 1,000,000, 20,000 and 100,000) in a temporary folder. Prints the resident memory
// after the run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

#include <sqlite3.h>

#include "benchdb.h"
#include "data/globals.h"
#include "data/id.h"

using namespace klusvel;

namespace {

QString g_db;

/// The data module connected to the big file, with every table closed.
TFGlobals &globals() { return bench::benchGlobals(g_db); }

void BM_OpenThreeTablesOnFirstWorkOrder(benchmark::State &state)
{
    TFGlobals &g = globals();
    for (auto _ : state) {
        g.Open_Tabellen();
        benchmark::DoNotOptimize(g.Bontable.asString(QStringLiteral("bonnr")));
        state.PauseTiming();
        g.Sluit_Tabellen();
        state.ResumeTiming();
    }
    state.counters["orders"] = 0;
}
BENCHMARK(BM_OpenThreeTablesOnFirstWorkOrder)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MoveToLastWorkOrder(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    for (auto _ : state) {
        g.Bontable.last();
        state.PauseTiming();
        g.Bontable.first();
        state.ResumeTiming();
    }
    state.counters["orders"] = g.Bontable.recordCount();
    g.Sluit_Tabellen();
}
BENCHMARK(BM_MoveToLastWorkOrder)->Unit(benchmark::kMillisecond)->Iterations(50);

/// Conditions on a client that exists and the last years of dates (both indexed), or on a mechanic
/// and a work location (no index: every row is read).
QList<FilterCondition> benchFilter(Dataset &bon, bool indexed)
{
    bon.moveTo(bon.recordCount() / (indexed ? 2 : 3));
    if (indexed)
        return {{QStringLiteral("opdrachtgever"), FilterCondition::Op::Equal,
                 bon.asString(QStringLiteral("opdrachtgever"))},
                {QStringLiteral("datum"), FilterCondition::Op::GreaterOrEqual, QStringLiteral("2024-01-01")}};
    return {{QStringLiteral("monteur"), FilterCondition::Op::Equal, bon.asString(QStringLiteral("monteur"))},
            {QStringLiteral("werklocatie"), FilterCondition::Op::GreaterOrEqual, QStringLiteral("M")}};
}

/// Times switching the filter on (`apply`) or off, the other half of each round untimed.
void filterRounds(benchmark::State &state, bool indexed, bool apply)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    Dataset &bon = g.Bontable;
    const QList<FilterCondition> conditions = benchFilter(bon, indexed);
    int shown = 0;
    for (auto _ : state) {
        if (!apply)
            state.PauseTiming();
        bon.setFilter(conditions);
        bon.setFiltered(true);
        shown = bon.recordCount();
        if (apply)
            state.PauseTiming();
        else
            state.ResumeTiming();
        bon.setFiltered(false);
        if (apply)
            state.ResumeTiming();
    }
    state.counters["shown"] = apply ? shown : bon.recordCount();
    bon.setFilter({});
    g.Sluit_Tabellen();
}

void BM_ApplyTwoConditionFilter(benchmark::State &state) { filterRounds(state, true, true); }
BENCHMARK(BM_ApplyTwoConditionFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ApplyUnindexedFilter(benchmark::State &state) { filterRounds(state, false, true); }
BENCHMARK(BM_ApplyUnindexedFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ClearTwoConditionFilter(benchmark::State &state) { filterRounds(state, true, false); }
BENCHMARK(BM_ClearTwoConditionFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LocateWorkOrderById(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    QStringList ids;
    for (int row : {10, 20000, 50000, 77777, 99990})
        ids << g.Bontable.rowValue(row, g.Bontable.fieldIndex(QStringLiteral("id"))).toString();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g.Bontable.locate(QStringLiteral("id"), ids[i++ % ids.size()]));
    g.Sluit_Tabellen();
}
BENCHMARK(BM_LocateWorkOrderById)->Unit(benchmark::kMicrosecond);

/// The id of the work order at nine tenths of the list, where a lookup has far to look.
QString idNearTheEnd(Dataset &bon)
{
    return bon.rowValue(bon.recordCount() * 9 / 10, bon.fieldIndex(QStringLiteral("id"))).toString();
}

// The first locate after the list was read afresh: nothing about the rows is kept from before.
void BM_FirstLocateAfterOpen(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    const QString id = idNearTheEnd(g.Bontable);
    for (auto _ : state) {
        state.PauseTiming();
        g.Bontable.close();
        g.Bontable.open();
        state.ResumeTiming();
        if (!g.Bontable.locate(QStringLiteral("id"), id))
            state.SkipWithError("not found");
    }
    g.Sluit_Tabellen();
}
BENCHMARK(BM_FirstLocateAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstLocateAfterFilter(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    Dataset &bon = g.Bontable;
    const QString id = idNearTheEnd(bon);
    bon.setFilter({{QStringLiteral("datum"), FilterCondition::Op::GreaterOrEqual, QStringLiteral("2000-01-01")}});
    for (auto _ : state) {
        state.PauseTiming();
        bon.setFiltered(true);
        state.ResumeTiming();
        if (!bon.locate(QStringLiteral("id"), id))
            state.SkipWithError("not found");
        state.PauseTiming();
        bon.setFiltered(false);
        state.ResumeTiming();
    }
    state.counters["shown"] = bon.recordCount();
    bon.setFilter({});
    g.Sluit_Tabellen();
}
BENCHMARK(BM_FirstLocateAfterFilter)->Unit(benchmark::kMillisecond)->Iterations(10);

// Every work order in turn, as a walk over the whole list does (without the window's handlers).
void BM_WalkAllWorkOrders(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    for (auto _ : state)
        for (g.Bontable.first(); !g.Bontable.eof(); g.Bontable.next())
            benchmark::DoNotOptimize(g.Bontable.currentRow());
    state.counters["orders"] = g.Bontable.recordCount();
    state.counters["per order"] =
        benchmark::Counter(static_cast<double>(g.Bontable.recordCount()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    g.Sluit_Tabellen();
}
BENCHMARK(BM_WalkAllWorkOrders)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScrollGridPage(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    const int rows = g.Bontable.recordCount();
    int start = 0;
    for (auto _ : state) {
        // What a grid asks for when it shows 40 rows of 16 columns at a new place.
        start = (start + 4099) % (rows - 40);
        for (int r = start; r < start + 40; ++r)
            for (int f = 0; f < 16; ++f)
                benchmark::DoNotOptimize(g.Bontable.rowValue(r, f));
    }
    g.Sluit_Tabellen();
}
BENCHMARK(BM_ScrollGridPage)->Unit(benchmark::kMicrosecond);

// What keeping the open tables on their records costs a vacuum: the bare statement beside the
// menu command, which reads every row's identity before and after.
void BM_VacuumBareStatement(benchmark::State &state)
{
    TFGlobals &g = globals();
    for (auto _ : state) {
        QSqlQuery q(QSqlDatabase::database(kLocalConnection, false));
        if (!q.exec(QStringLiteral("VACUUM")))
            state.SkipWithError("VACUUM failed");
    }
    benchmark::DoNotOptimize(&g);
}
BENCHMARK(BM_VacuumBareStatement)->Unit(benchmark::kMillisecond)->Iterations(3);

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

// The check that keeps a damaged file from replacing a backup, beside the copy itself.
void BM_BackupCopyOnly(benchmark::State &state)
{
    const QString target = g_db + QStringLiteral(".copy");
    for (auto _ : state) {
        QFile::remove(target);
        QFile::copy(g_db, target);
    }
    QFile::remove(target);
}
BENCHMARK(BM_BackupCopyOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BackupQuickCheck(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TFGlobals::checkDatabase(g_db));
}
BENCHMARK(BM_BackupQuickCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- the same through the SQLite C API, in-process --------------------------------------------------

/// A read-only connection of its own to the benchmark's file.
class Engine {
public:
    Engine()
    {
        if (sqlite3_open_v2(g_db.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            bench::fail(QStringLiteral("cannot open %1").arg(g_db));
    }
    ~Engine() { sqlite3_close(m_db); }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    /// Runs `sql` with text parameters, calling `row` for every row; returns the number of rows.
    template <typename Row>
    qint64 each(const char *sql, const QStringList &params, Row row)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            bench::fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        std::vector<QByteArray> texts;
        for (int i = 0; i < params.size(); ++i) {
            texts.push_back(params[i].toUtf8());
            sqlite3_bind_text(st, i + 1, texts.back().constData(), static_cast<int>(texts.back().size()),
                              SQLITE_STATIC);
        }
        qint64 n = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            row(st);
            ++n;
        }
        if (rc != SQLITE_DONE)
            bench::fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_finalize(st);
        return n;
    }

private:
    sqlite3 *m_db = nullptr;
};

/// What the list needs on opening a table: every row key in id order, then the first row whole.
void openTable(Engine &e, const char *keys, const char *first)
{
    std::vector<sqlite3_int64> rowids;
    e.each(keys, {}, [&](sqlite3_stmt *st) { rowids.push_back(sqlite3_column_int64(st, 0)); });
    e.each(first, {}, [](sqlite3_stmt *st) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    });
}

void BM_SQLite_OpenThreeTablesOnFirstWorkOrder(benchmark::State &state)
{
    Engine e;
    for (auto _ : state) {
        openTable(e, "SELECT rowid FROM bon ORDER BY id", "SELECT * FROM bon ORDER BY id LIMIT 1");
        openTable(e, "SELECT rowid FROM opdrachtgever ORDER BY id", "SELECT * FROM opdrachtgever ORDER BY id LIMIT 1");
        openTable(e, "SELECT rowid FROM onderdeel ORDER BY id", "SELECT * FROM onderdeel ORDER BY id LIMIT 1");
    }
}
BENCHMARK(BM_SQLite_OpenThreeTablesOnFirstWorkOrder)->Unit(benchmark::kMillisecond)->Iterations(10);

// The row of a work order found by its id: the key, and its place in the id order.
void BM_SQLite_LocateWorkOrderById(benchmark::State &state)
{
    Engine e;
    QString id;
    e.each(
        "SELECT id FROM bon ORDER BY id LIMIT 1 OFFSET (SELECT count(*) * 9 / 10 FROM bon)", {},
        [&](sqlite3_stmt *st) { id = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))); });
    for (auto _ : state)
        e.each("SELECT rowid FROM bon WHERE id = ? LIMIT 1", {id},
               [](sqlite3_stmt *st) { benchmark::DoNotOptimize(sqlite3_column_int64(st, 0)); });
}
BENCHMARK(BM_SQLite_LocateWorkOrderById)->Unit(benchmark::kMillisecond)->Iterations(10);

// Every work order in id order with every field read, as the walk reads them.
void BM_SQLite_WalkAllWorkOrders(benchmark::State &state)
{
    Engine e;
    qint64 n = 0;
    for (auto _ : state)
        n = e.each("SELECT * FROM bon ORDER BY id", {}, [](sqlite3_stmt *st) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (sqlite3_column_type(st, c) != SQLITE_BLOB)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        });
    state.counters["orders"] = static_cast<double>(n);
    state.counters["per order"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SQLite_WalkAllWorkOrders)->Unit(benchmark::kMillisecond)->Iterations(2);

/// The keys of the rows that pass the filter the dataset benchmark applies, in the list's order.
void sqliteFilter(benchmark::State &state, bool indexed)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    const QList<FilterCondition> conditions = benchFilter(g.Bontable, indexed);
    g.Sluit_Tabellen();
    Engine e;
    const QString sql =
        indexed ? QStringLiteral("SELECT rowid FROM bon WHERE (opdrachtgever = ?) AND (datum >= ?) ORDER BY +id")
                : QStringLiteral("SELECT rowid FROM bon WHERE (monteur = ?) AND (werklocatie >= ?) ORDER BY +id");
    const QByteArray text = sql.toUtf8();
    qint64 n = 0;
    for (auto _ : state) {
        std::vector<sqlite3_int64> rowids;
        n = e.each(text.constData(), {conditions[0].value.toString(), conditions[1].value.toString()},
                   [&](sqlite3_stmt *st) { rowids.push_back(sqlite3_column_int64(st, 0)); });
    }
    state.counters["shown"] = static_cast<double>(n);
}

void BM_SQLite_ApplyTwoConditionFilter(benchmark::State &state) { sqliteFilter(state, true); }
BENCHMARK(BM_SQLite_ApplyTwoConditionFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SQLite_ApplyUnindexedFilter(benchmark::State &state) { sqliteFilter(state, false); }
BENCHMARK(BM_SQLite_ApplyUnindexedFilter)->Unit(benchmark::kMillisecond)->Iterations(20);

// What a grid reads at a new place: 40 rows of 16 columns, by the row keys read at the open.
void BM_SQLite_ScrollGridPage(benchmark::State &state)
{
    Engine e;
    std::vector<sqlite3_int64> rowids;
    e.each("SELECT rowid FROM bon ORDER BY id", {},
           [&](sqlite3_stmt *st) { rowids.push_back(sqlite3_column_int64(st, 0)); });
    const auto rows = static_cast<qint64>(rowids.size());
    qint64 start = 0;
    for (auto _ : state) {
        start = (start + 4099) % (rows - 40);
        QStringList keys;
        for (qint64 r = start; r < start + 40; ++r)
            keys << QString::number(rowids[static_cast<std::size_t>(r)]);
        const QByteArray sql = QStringLiteral("SELECT * FROM bon WHERE rowid IN (%1)").arg(keys.join(u',')).toUtf8();
        e.each(sql.constData(), {}, [](sqlite3_stmt *st) {
            for (int c = 0; c < 16; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        });
    }
}
BENCHMARK(BM_SQLite_ScrollGridPage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, g_db);
}
