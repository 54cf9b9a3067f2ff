// Figures of the work-order list grid on a database with years of data: showing it, scrolling
// through all of it, re-reading it (sort, reopen) with the grid attached.
//
//   bench_grid [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts)
// in a temporary folder. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>
#include <vector>

#include "benchdb.h"
#include "benchwindow.h"
#include "data/globals.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;

namespace {

QString g_db;

/// The data module on the bench database: upgraded, the three tables open with their own hooks.
void openDatabase()
{
    paths().ResultDB = g_db;
    FGlobals = new TFGlobals();
    FGlobals->Initialiseer_DB();
}

void closeDatabase()
{
    delete FGlobals;
    FGlobals = nullptr;
}

/// A work-order grid the size of the main window's, on screen and painted once.
std::unique_ptr<TCRDBGrid> showGrid()
{
    auto grid = std::make_unique<TCRDBGrid>();
    grid->setObjectName(QStringLiteral("CRDBGridKlusvel"));
    grid->setDataset(&FGlobals->Bontable);
    grid->resize(712, 560);
    grid->show();
    while (!grid->windowHandle() || !grid->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    grid->viewport()->repaint();
    return grid;
}

void BM_ShowWorkOrderGrid(benchmark::State &state)
{
    openDatabase();
    for (auto _ : state) {
        auto grid = showGrid();
        state.PauseTiming();
        grid.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = FGlobals->Bontable.recordCount();
    closeDatabase();
}
BENCHMARK(BM_ShowWorkOrderGrid)->Unit(benchmark::kMillisecond)->Iterations(10);

// Page by page from the first work order to the last, each page painted.
void BM_ScrollWholeWorkOrderGrid(benchmark::State &state)
{
    openDatabase();
    auto grid = showGrid();
    QScrollBar *bar = grid->verticalScrollBar();
    double pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(0);
        grid->viewport()->repaint();
        pages = 0;
        state.ResumeTiming();
        for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
            bar->setValue(v);
            grid->viewport()->repaint();
            ++pages;
        }
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(pages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    grid.reset();
    closeDatabase();
}
BENCHMARK(BM_ScrollWholeWorkOrderGrid)->Unit(benchmark::kMillisecond)->Iterations(2);

// Random jumps (the scroll bar dragged), each painted: pages that are not in the row cache.
void BM_JumpThroughWorkOrderGrid(benchmark::State &state)
{
    openDatabase();
    auto grid = showGrid();
    QScrollBar *bar = grid->verticalScrollBar();
    unsigned seed = 12345;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        bar->setValue(static_cast<int>(seed % static_cast<unsigned>(bar->maximum() + 1)));
        grid->viewport()->repaint();
    }
    grid.reset();
    closeDatabase();
}
BENCHMARK(BM_JumpThroughWorkOrderGrid)->Unit(benchmark::kMillisecond)->Iterations(200);

// A title click: the dataset re-reads its row keys in the new order and the grid follows.
void BM_SortWorkOrderGridByTitle(benchmark::State &state)
{
    openDatabase();
    auto grid = showGrid();
    bool ascending = true;
    for (auto _ : state) {
        FGlobals->Bontable.setSort(QStringLiteral("opdrachtgever"), ascending);
        grid->viewport()->repaint();
        ascending = !ascending;
    }
    grid.reset();
    closeDatabase();
}
BENCHMARK(BM_SortWorkOrderGridByTitle)->Unit(benchmark::kMillisecond)->Iterations(10);

// Closing and reopening the table under the grid (a work-order download does this).
void BM_ReopenWorkOrderTableUnderGrid(benchmark::State &state)
{
    openDatabase();
    auto grid = showGrid();
    for (auto _ : state) {
        FGlobals->Bontable.close();
        FGlobals->Bontable.open();
        grid->viewport()->repaint();
    }
    grid.reset();
    closeDatabase();
}
BENCHMARK(BM_ReopenWorkOrderTableUnderGrid)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return bench::runWindowBenchmarks(argc, argv, g_db); }
