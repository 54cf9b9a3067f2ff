// Figures of the layout reports on a database with years of data: the work-order overview's
// first preview page, the whole overview to PDF, the hour tables, and the hour report from the
// command to its PDF and to its first preview page.
//
//   QT_QPA_PLATFORM=offscreen bench_reports [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders) in a temporary folder.
// Prints the peak resident memory, which the whole-overview PDF sets.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <functional>

#include <QFile>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTimer>

#include "benchdb.h"
#include "benchwindow.h"
#include "data/globals.h"
#include "data/id.h"
#include "reports/layoutreports.h"
#include "reports/tfpreview.h"
#include "reports/uurtabellen.h"
#include "shell/klusvel.h"

using namespace klusvel;

namespace {

QString g_db;

TFGlobals &globals()
{
    static TFGlobals &g = []() -> TFGlobals & {
        TFGlobals &m = bench::benchGlobals(g_db);
        m.Open_Tabellen();
        return m;
    }();
    return g;
}

UurTabellen &tabellen()
{
    static auto *t = new UurTabellen(qApp);
    return *t;
}

rpt::Environment environment()
{
    TFGlobals &g = globals();
    rpt::Environment env;
    env.sources = {{QStringLiteral("BonSource"), &g.Bontable},
                   {QStringLiteral("OpdrachtgeverSource"), &g.OpdrachtgeverTable},
                   {QStringLiteral("OnderdeelSource"), &g.OnderdeelTable},
                   {QStringLiteral("DagSource"), &tabellen().DagTable},
                   {QStringLiteral("TabSource"), &tabellen().TabTable}};
    return env;
}

const QString kOverview = QStringLiteral(KLUSVEL_SOURCE_DIR "/dist/rapport/klusvelnen.qr2");

double peakMiB() { return bench::statusMiB("VmHWM:"); }

/// Opens the preview of a layout and paints its first page; the closing is not timed.
void firstPage(benchmark::State &state, const QString &layout, const rpt::Environment &env)
{
    TFPreview *preview = previewLayout(layout, env, nullptr);
    if (!preview) {
        state.SkipWithError("layout not loaded");
        return;
    }
    QCoreApplication::processEvents();
    state.PauseTiming();
    delete preview;
    state.ResumeTiming();
}

/// From the command to the first page painted in the preview window.
void BM_OverviewPreviewFirstPage(benchmark::State &state)
{
    const rpt::Environment env = environment();
    for (auto _ : state)
        firstPage(state, kOverview, env);
}
BENCHMARK(BM_OverviewPreviewFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OverviewWholeToPdf(benchmark::State &state)
{
    const rpt::Environment env = environment();
    const int rows = globals().Bontable.recordCount();
    QTemporaryDir dir;
    for (auto _ : state)
        if (!exportLayout(kOverview, env, dir.filePath(QStringLiteral("klusvelnen.pdf"))))
            state.SkipWithError("layout not loaded");
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["peak MiB"] = peakMiB();
}
BENCHMARK(BM_OverviewWholeToPdf)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_MaakDagTab(benchmark::State &state)
{
    TFGlobals &g = globals();
    for (auto _ : state)
        tabellen().Maak_Dag_Tab(g.Bontable,
                                {QStringLiteral("Werktijd"), QStringLiteral("Overwerk"), QStringLiteral("Reistijd")});
    state.counters["day rows"] = tabellen().DagTable.recordCount();
}
BENCHMARK(BM_MaakDagTab)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const QString kHours = QStringLiteral(KLUSVEL_SOURCE_DIR "/dist/rapport/uren-datum-monteur.qr2");

/// The hour tables of the whole base as "Uren Datum/Monteur" makes them, sorted by date and mechanic.
void makeHourTables()
{
    tabellen().Maak_Dag_Tab(globals().Bontable,
                            {QStringLiteral("Werktijd"), QStringLiteral("Overwerk"), QStringLiteral("Reistijd")});
    tabellen().setDagSort(QStringLiteral("datum;monteur"));
}

/// The command "Uren Datum/Monteur", "PDF": the hour tables, their sort and the whole report to
/// PDF. Rows are the report's day rows.
void BM_HourReportToPdf(benchmark::State &state)
{
    const rpt::Environment env = environment();
    QTemporaryDir dir;
    for (auto _ : state) {
        makeHourTables();
        if (!exportLayout(kHours, env, dir.filePath(QStringLiteral("uren.pdf"))))
            state.SkipWithError("layout not loaded");
    }
    const double rows = tabellen().DagTable.recordCount();
    state.counters["day rows"] = rows;
    state.counters["rows/s"] =
        benchmark::Counter(rows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["orders/s"] = benchmark::Counter(static_cast<double>(globals().Bontable.recordCount()) *
                                                        static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["peak MiB"] = peakMiB();
}
BENCHMARK(BM_HourReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// The report of "Uren Datum/Monteur", "PDF", once its tables are made: layout and pages only.
void BM_HourReportExportOnly(benchmark::State &state)
{
    const rpt::Environment env = environment();
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        makeHourTables();
        state.ResumeTiming();
        if (!exportLayout(kHours, env, dir.filePath(QStringLiteral("uren.pdf"))))
            state.SkipWithError("layout not loaded");
    }
    const double rows = tabellen().DagTable.recordCount();
    state.counters["rows/s"] =
        benchmark::Counter(rows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HourReportExportOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// The command "Uren Datum/Monteur", "Rapport", once its tables are made (BM_MaakDagTab): to the
/// first page painted. The rows are read in one statement, the longest step without events.
void BM_HourReportPreviewFirstPage(benchmark::State &state)
{
    const rpt::Environment env = environment();
    for (auto _ : state) {
        state.PauseTiming();
        makeHourTables();
        state.ResumeTiming();
        firstPage(state, kHours, env);
    }
    state.counters["peak MiB"] = peakMiB();
}
BENCHMARK(BM_HourReportPreviewFirstPage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// A command of the real main window, from the click to its end: the time, the longest the window
/// went without handling its events, the peak memory. `done` says when the command is over.
void inWindow(benchmark::State &state, void (TFMain::*command)(), const std::function<bool()> &done)
{
    QTemporaryDir dir;
    paths().Rapportpad = QStringLiteral(KLUSVEL_SOURCE_DIR "/dist/rapport/");
    paths().Exportpad = dir.path() + u'/';
    bench::startMainWindow(g_db);
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept(); // "Created: ..."
    });
    for (auto _ : state) {
        clock.start();
        last = 0;
        tick.start();
        (startup().FMain->*command)();
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        tick.stop();
        longest = std::max(longest, clock.elapsed() - last); // a command that never let the window in
    }
    QStringList days;
    for (int i = 1; i <= 7; ++i)
        days << QStringLiteral("(coalesce(dag%1, '') <> '' OR coalesce(werk%1, 0) <> 0 OR coalesce(over%1, 0) <> 0 "
                               "OR coalesce(reis%1, 0) <> 0 OR coalesce(km%1, 0) <> 0)")
                    .arg(i);
    QSqlQuery q(FGlobals->Bontable.database());
    const double rows =
        q.exec(QStringLiteral("SELECT sum(") + days.join(QStringLiteral(" + ")) + QStringLiteral(") FROM bon")) &&
                q.next()
            ? q.value(0).toDouble()
            : 0;
    state.counters["day rows"] = rows;
    state.counters["rows/s"] =
        benchmark::Counter(rows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["longest freeze ms"] = static_cast<double>(longest);
    state.counters["peak MiB"] = peakMiB();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TFPreview *>(w))
            delete w;
    bench::closeMainWindow();
}

/// "Uren Datum/Monteur", "PDF" in the real main window, to the file written and announced. Run
/// the window benchmarks on their own (--benchmark_filter): they bring up a data module of their own.
void BM_HourReportPdfInWindow(benchmark::State &state)
{
    inWindow(state, &TFMain::UrenDatumMonteurPDFClick, [] { return true; });
}
BENCHMARK(BM_HourReportPdfInWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// "Uren Datum/Monteur", "Rapport" in the real main window, to the last page laid out.
void BM_HourReportPreviewInWindow(benchmark::State &state)
{
    inWindow(state, &TFMain::UrenDatumMonteurRapportClick, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *preview = qobject_cast<TFPreview *>(w))
                return preview->report().isDone();
        return true;
    });
}
BENCHMARK(BM_HourReportPreviewInWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rc = bench::runBenchmarks(argc, argv, g_db);
    std::printf("peak resident memory: %.1f MiB\n", peakMiB());
    return rc;
}
