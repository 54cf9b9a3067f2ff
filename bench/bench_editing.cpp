// Figures of editing a work order in the main window on a database with years of data.
//
//   bench_editing [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts) in
// a temporary folder. The benchmark works on a copy, in which device 11 gets 20,000 of the work
// orders, with gaps in their running numbers. Automatic upload is off and there is no server
// session. Targets: a proposal of a missing number under 50 ms; Add_GB and Switch_GB with their
// post and the repaint of the page under 20 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

#include "benchdb.h"
#include "benchwindow.h"
#include "data/eigenschappen.h"
#include "shell/klusvel.h"
#include "shell/tfmain_edit.h"
#include "widgets/dbcontrols.h"
#include "workorder/bewerken.h"

using namespace klusvel;

namespace {

QString g_db;
QTemporaryDir g_dir;
QString g_copy;

constexpr int kDevice = 11;
constexpr int kDeviceOrders = 20000;

// Every fifth work order goes to one device. `gapEvery` > 0: every gapEvery-th running number is
// missing; 0: one number missing near the bottom, so the walk for it goes down nearly all the rows.
bool prepareCopy(int gapEvery)
{
    g_copy = g_dir.path() + QStringLiteral("/editing.db3");
    QFile::remove(g_copy);
    if (!QFile::copy(g_db, g_copy))
        return false;
    const QString name = QStringLiteral("bench_editing_prepare");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(g_copy);
        ok = db.open();
        QSqlQuery q(db);
        // Running numbers 1, 2, ... skipping every gapEvery-th (or only number 5).
        const QString nr = gapEvery > 0 ? QStringLiteral("(n + (n - 1) / %1)").arg(gapEvery - 1)
                                        : QStringLiteral("(CASE WHEN n < 5 THEN n ELSE n + 1 END)");
        ok = ok &&
             q.exec(QStringLiteral("WITH d AS (SELECT rowid AS r, row_number() OVER (ORDER BY rowid) AS n FROM bon "
                                   "WHERE rowid % 5 = 0 LIMIT %1) "
                                   "UPDATE bon SET intdev = %2, intbon = (SELECT %3 FROM d WHERE d.r = bon.rowid), "
                                   "bonnr = '%2-' || (SELECT %3 FROM d WHERE d.r = bon.rowid) "
                                   "WHERE rowid IN (SELECT r FROM d)")
                        .arg(kDeviceOrders)
                        .arg(kDevice)
                        .arg(nr));
        if (!ok)
            std::printf("preparing the copy failed: %s\n", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

void proposal(benchmark::State &state, int gapEvery)
{
    if (!prepareCopy(gapEvery)) {
        state.SkipWithError("could not prepare the database");
        return;
    }
    bench::startMainWindow(g_copy);
    eigenschappen().BonnrMth = 0;
    eigenschappen().BonnrVul = true;
    eigenschappen().BonnrLengte = false;
    Dataset &bon = FGlobals->Bontable;
    bon.edit();
    bench::child<DBEdit>(*startup().FMain, "DBEditBonnr")->setText(QString::number(kDevice));
    QString proposed;
    for (auto _ : state) {
        DBEditBonnrDblClick(*startup().FMain);
        state.PauseTiming();
        proposed = bon.asString(QStringLiteral("bonnr"));
        bon.setValue(QStringLiteral("bonnr"), QString::number(kDevice));
        state.ResumeTiming();
    }
    std::printf("proposed %s\n", qPrintable(proposed));
    bon.cancel();
    bench::closeMainWindow();
}

void BM_ProposalWithGapsEverywhere(benchmark::State &state) { proposal(state, 10); }
BENCHMARK(BM_ProposalWithGapsEverywhere)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ProposalWithOneGapAtTheBottom(benchmark::State &state) { proposal(state, 0); }
BENCHMARK(BM_ProposalWithOneGapAtTheBottom)->Unit(benchmark::kMillisecond)->Iterations(20);

// The page of the current work order on screen, as the user sees it while editing parts.
void startOnPartsPage()
{
    bench::startMainWindow(g_db);
    FGlobals->Bontable.moveTo(FGlobals->Bontable.recordCount() / 2);
    bench::child<QTabWidget>(*startup().FMain, "PageControlKlusvel")
        ->setCurrentWidget(bench::child<QWidget>(*startup().FMain, "TabSheetFinancieel"));
    QCoreApplication::processEvents();
    // Room for the parts the benchmarks add.
    while (werkbon().GBCnt[kLijstGebruikt] + werkbon().GBCnt[kLijstBenodigd] > 10)
        Verwijder_GB(FGlobals->Bontable, werkbon().GBCnt[kLijstGebruikt] > 0 ? kLijstGebruikt : kLijstBenodigd, 1);
}

void BM_AddPartWithPostAndRepaint(benchmark::State &state)
{
    startOnPartsPage();
    Dataset &bon = FGlobals->Bontable;
    for (auto _ : state) {
        Add_GB(bon, FGlobals->OnderdeelTable, kLijstGebruikt);
        QCoreApplication::processEvents();
        state.PauseTiming();
        Verwijder_GB(bon, kLijstGebruikt, werkbon().GBCnt[kLijstGebruikt]);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    bench::closeMainWindow();
}
BENCHMARK(BM_AddPartWithPostAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SwitchPartWithPostAndRepaint(benchmark::State &state)
{
    startOnPartsPage();
    Dataset &bon = FGlobals->Bontable;
    Add_GB(bon, FGlobals->OnderdeelTable, kLijstGebruikt);
    for (auto _ : state) {
        // There and back: the first used part to the needed list, then the last needed one back.
        const bool naarBenodigd = werkbon().GBCnt[kLijstGebruikt] > 0;
        if (naarBenodigd)
            Switch_GB(bon, kLijstGebruikt, 1);
        else
            Switch_GB(bon, kLijstBenodigd, werkbon().GBCnt[kLijstBenodigd]);
        QCoreApplication::processEvents();
    }
    bench::closeMainWindow();
}
BENCHMARK(BM_SwitchPartWithPostAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv) { return bench::runWindowBenchmarks(argc, argv, g_db); }
