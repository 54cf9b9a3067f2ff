// Figures of the main window on a database with years of data.
//
//   bench_mainwindow [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts)
// in a temporary folder. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <vector>

#include "benchdb.h"
#include "data/globals.h"
#include "data/id.h"
#include "detail/financieelpage.h"
#include "detail/handlers.h"
#include "shell/tcrdbgrid.h"
#include "shell/tfmain.h"

using namespace klusvel;

namespace {

QString g_db;

/// The start-up's own steps up to a window on screen: the windows, the handlers, the database with
/// its three tables open on their first records, the work-order page's grids. The server login and
/// the settings file are left out; they do not depend on the size of the data.
void startUp()
{
    ResultDB = g_db;
    V_Locatie = QStringLiteral("K");
    V_Machine = QStringLiteral("D");
    V_Gebruiker = QStringLiteral("KL");
    FMain = new TFMain();
    FGlobals = new TFGlobals();
    FMain->bindData(*FGlobals);
    installDetailHandlers(*FGlobals);
    FMain->installHandlers(*FGlobals);
    FGlobals->Initialiseer_DB();
    FinancieelPage &page = *FMain->FinancieelPage1;
    page.Init_StringGridWeek();
    page.Init_StringGridGebruikt();
    page.Init_StringGridBenodigd();
    page.Init_StringGridTot();
    FMain->setPanelText(2, ResultDB);
    FMain->show();
    // Visible means exposed and painted once.
    while (!FMain->windowHandle() || !FMain->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

void shutDown()
{
    FGlobals->Sluit_Tabellen();
    delete FMain;
    FMain = nullptr;
    delete FGlobals;
    FGlobals = nullptr;
}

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
        FMain->CRDBGridKlusvel->clearMarks();
        FGlobals->Bontable.first();
        state.ResumeTiming();
        FMain->Markeer1Click();
    }
    state.counters["marked"] = static_cast<double>(FMain->CRDBGridKlusvel->marks().size());
    shutDown();
}
BENCHMARK(BM_MarkeerAllWorkOrders)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, g_db);
}
