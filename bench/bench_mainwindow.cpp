// Figures of the main window on a database with years of data.
//
//   bench_mainwindow [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts)
// in a temporary folder. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <vector>

#include "benchdb.h"
#include "benchwindow.h"
#include "data/globals.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;

namespace {

QString g_db;

void startUp() { bench::startMainWindow(g_db); }
void shutDown() { bench::closeMainWindow(); }

void BM_StartUpToVisibleMainWindow(benchmark::State &state)
{
    for (auto _ : state) {
        startUp();
        state.PauseTiming();
        state.counters["orders"] = FGlobals->Bontable.recordCount();
        shutDown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToVisibleMainWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// "Klusvel" > "Markeer": walks every work order with the window on screen and the work-order page
// following each one.
void BM_MarkeerAllWorkOrders(benchmark::State &state)
{
    startUp();
    for (auto _ : state) {
        state.PauseTiming();
        bench::child<TCRDBGrid>(*startup().FMain, "CRDBGridKlusvel")->clearMarks();
        FGlobals->Bontable.first();
        state.ResumeTiming();
        startup().FMain->Markeer1Click();
    }
    state.counters["marked"] =
        static_cast<double>(bench::child<TCRDBGrid>(*startup().FMain, "CRDBGridKlusvel")->marks().size());
    shutDown();
}
BENCHMARK(BM_MarkeerAllWorkOrders)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv) { return bench::runWindowBenchmarks(argc, argv, g_db); }
