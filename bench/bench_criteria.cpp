// Figures of the criteria: the work-order filter with four criteria in the real main window beside
// the sqlite3 shell running the same WHERE clause on the same file, and opening the calendar.
//
//   bench_criteria [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts)
// in a temporary folder. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <vector>

#include "benchchild.h"
#include "benchdb.h"
#include "data/globals.h"
#include "data/id.h"
#include "shell/klusvel.h"
#include "shell/tfkalender.h"
#include "shell/tfmain.h"
#include "widgets/dbcontrols.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"

using namespace klusvel;
using namespace Qt::StringLiterals;

namespace {

QString g_db;
double g_filterMs = 0;
double g_sqliteMs = 0;

// The four criteria as typed into the window. The shell query spells the client out itself, with
// the quote in 't doubled as SQL needs inside a string literal, so a change here must also be made
// there.
const QString kClient = u"Van 't Hek BV"_s;
const QString kMonteur = u"Jan de Vries"_s;
const QString kVan = u"2023-01-01"_s;
const QString kTot = u"2023-12-31"_s;

// Runs the event loop in slices of at most 5 ms until the window has a native window that is
// exposed, then runs one more full pass so the paints already queued are done.
void waitUntilPainted(QWidget *w)
{
    while (!w->windowHandle() || !w->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// Builds the program on g_db. FGlobals is bound to the window and the handlers are installed
// before Initialiseer_DB runs. The window is then shown and painted, so a timed click starts from
// a drawn screen.
void startUp()
{
    paths().ResultDB = g_db;
    V_Locatie = u"K"_s;
    V_Machine = u"D"_s;
    V_Gebruiker = u"KL"_s;
    startup().FMain = new TFMain();
    FGlobals = new TFGlobals();
    startup().FKalender = new TFKalender(startup().FMain);
    startup().FMain->bindData(*FGlobals);
    installDetailHandlers(*FGlobals);
    startup().FMain->installHandlers(*FGlobals);
    FGlobals->Initialiseer_DB();
    bench::child<FinancieelPage>(*startup().FMain, "FinancieelPage1")->Init_StringGridWeek();
    startup().FMain->SBResetKlusvelClick();
    startup().FMain->show();
    waitUntilPainted(startup().FMain);
}

// The tables are closed while the window still exists. FKalender is only nulled, not deleted,
// because it was created with the main window as its Qt parent and is destroyed with it.
void shutDown()
{
    FGlobals->Sluit_Tabellen();
    delete startup().FMain;
    startup().FMain = nullptr;
    startup().FKalender = nullptr;
    delete FGlobals;
    FGlobals = nullptr;
}

// Client, mechanic and date range as the user fills them in, then Filter, until the window has
// painted the filtered list and the first work order.
void BM_FilterFourCriteriaInTheWindow(benchmark::State &state)
{
    startUp();
    TFMain &m = *startup().FMain;
    // The popup is opened and closed once before findText, as a user picks from it.
    bench::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->showPopup();
    bench::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->hidePopup();
    const int client = bench::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->findText(kClient);
    bench::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->setCurrentIndex(client);
    // setCurrentIndex does not emit activated, which a QComboBox sends only for a user's choice,
    // so it is emitted here to run what a real pick runs.
    emit bench::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->activated(client);
    bench::child<QComboBox>(m, "ComboBoxMonteur")->setEditText(kMonteur);
    bench::child<QLineEdit>(m, "EditDatumVan")->setText(kVan);
    bench::child<QLineEdit>(m, "EditDatumTot")->setText(kTot);
    QElapsedTimer clock;
    qint64 ns = 0;
    for (auto _ : state) {
        clock.start();
        m.SBFilterKlusvelClick();
        QCoreApplication::processEvents();
        ns += clock.nsecsElapsed();
        // Reading the row count and switching the filter off are left out of the time. Each timed
        // click therefore starts from the unfiltered list.
        state.PauseTiming();
        state.counters["rows"] = FGlobals->Bontable.recordCount();
        FGlobals->Bontable.setFiltered(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Average per iteration. For example, 20 iterations taking 600,000,000 ns in all give 30 ms.
    g_filterMs = static_cast<double>(ns) / 1e6 / static_cast<double>(state.iterations());
    shutDown();
}

void BM_Sqlite3ShellSameWhere(benchmark::State &state)
{
    const QString sql = u"SELECT id FROM bon WHERE opdrachtgever = 'Van ''t Hek BV' AND monteur = '%1' "
                        u"AND datum >= '%2' AND datum <= '%3'"_s.arg(kMonteur, kVan, kTot);
    const auto run = [&sql] {
        QProcess p;
        // Rows go to the null device, so the pipe cannot fill and nothing is printed during
        // timing.
        p.setStandardOutputFile(QProcess::nullDevice());
        // -readonly keeps the shell from writing to the file the window benchmarks also use.
        p.start(u"sqlite3"_s, {u"-readonly"_s, g_db, sql});
        p.waitForFinished(-1);
    };
    run(); // warm cache
    QElapsedTimer clock;
    qint64 ns = 0;
    for (auto _ : state) {
        clock.start();
        run();
        ns += clock.nsecsElapsed();
    }
    g_sqliteMs = static_cast<double>(ns) / 1e6 / static_cast<double>(state.iterations());
}

// From the call until the calendar is on screen; Annuleren then closes it (not timed).
void BM_OpenCalendar(benchmark::State &state)
{
    startUp();
    for (auto _ : state) {
        QElapsedTimer clock;
        double ms = 0;
        // A zero-interval timer fires on every pass of the event loop while Datum_via_Kalender
        // waits. On the first pass where the calendar is visible and exposed, it stops the clock
        // and presses Annuleren.
        auto *poll = new QTimer(startup().FMain);
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, startup().FMain, [&]() {
            if (startup().FKalender->isVisible() && startup().FKalender->windowHandle() &&
                startup().FKalender->windowHandle()->isExposed()) {
                ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                poll->stop();
                startup().FKalender->BitBtnCancel->click();
            }
        });
        poll->start();
        clock.start();
        Datum_via_Kalender(u"2023-05-17"_s);
        delete poll;
        // With UseManualTime only this figure counts, in seconds: 12.5 ms becomes 0.0125. If the
        // calendar never showed, ms stays 0.
        state.SetIterationTime(ms / 1000.0);
    }
    shutDown();
}

} // namespace

BENCHMARK(BM_FilterFourCriteriaInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Sqlite3ShellSameWhere)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenCalendar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char **argv)
{
    // An offscreen default lets the windows be exposed and painted without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = bench::runBenchmarks(argc, argv, g_db);
    // A ratio is printed only when both sides ran. For example, 30.0 ms against 10.0 ms prints
    // 3.00 x the shell.
    if (g_filterMs > 0 && g_sqliteMs > 0)
        std::printf("filter in the window %.1f ms, sqlite3 shell %.1f ms: %.2f x the shell\n", g_filterMs, g_sqliteMs,
                    g_filterMs / g_sqliteMs);
    return status;
}
