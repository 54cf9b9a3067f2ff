// Figures of the dataset layer on a database with years of data.
//
//   bench_dataset [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts)
// in a temporary folder. Prints the resident memory after the run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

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
        return {{QStringLiteral("opdrachtgever"), FilterCondition::Op::Equal, bon.asString(QStringLiteral("opdrachtgever"))},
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

// Every work order in turn, as a walk over the whole list does (without the window's handlers).
void BM_WalkAllWorkOrders(benchmark::State &state)
{
    TFGlobals &g = globals();
    g.Open_Tabellen();
    for (auto _ : state)
        for (g.Bontable.first(); !g.Bontable.eof(); g.Bontable.next())
            benchmark::DoNotOptimize(g.Bontable.currentRow());
    state.counters["orders"] = g.Bontable.recordCount();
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, g_db);
}
