// Figures of the day's backup ("Systeem" > "Backup" and the close): the program's online backup of
// the open database with the check of the copy (and the longest time between two words of its
// progress, in which its window can't paint), beside the sqlite3 shell's ".backup" of the same
// file (the same engine routine, without the check) and the former way (a check of the database
// and a file copy, which is not safe while another program writes).
#include <algorithm>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "benchdb.h"
#include "data/globals.h"

using namespace klusvel;
using namespace Qt::StringLiterals;

namespace {

QString g_db;
double g_backupMs = 0;
double g_shellMs = 0;

double averageMs(qint64 ns, const benchmark::State &state)
{
    return static_cast<double>(ns) / 1e6 / static_cast<double>(state.iterations());
}

void BM_BackUpDB(benchmark::State &state)
{
    TFGlobals &g = bench::benchGlobals(g_db);
    g.Open_Tabellen();
    QElapsedTimer clock;
    QElapsedTimer sinceTold;
    qint64 ns = 0;
    qint64 longestPauseNs = 0;
    for (auto _ : state) {
        clock.start();
        sinceTold.start();
        // The longest stretch without a word of progress: how long a window shown meanwhile can't paint.
        g.BackUp_DB([&](qint64, qint64) {
            longestPauseNs = std::max(longestPauseNs, sinceTold.nsecsElapsed());
            sinceTold.start();
        });
        ns += clock.nsecsElapsed();
    }
    g.Sluit_Tabellen();
    g_backupMs = averageMs(ns, state);
    state.counters["MiB"] = static_cast<double>(QFile(g_db).size()) / 1048576.0;
    state.counters["longest pause ms"] = static_cast<double>(longestPauseNs) / 1e6;
}

void BM_Sqlite3ShellBackup(benchmark::State &state)
{
    const QString target = g_db + u".shell.db3"_s;
    QElapsedTimer clock;
    qint64 ns = 0;
    for (auto _ : state) {
        clock.start();
        QProcess p;
        p.start(u"sqlite3"_s, {g_db, u".backup '%1'"_s.arg(target)});
        p.waitForFinished(-1);
        ns += clock.nsecsElapsed();
    }
    QFile::remove(target);
    g_shellMs = averageMs(ns, state);
}

void BM_FormerCheckAndFileCopy(benchmark::State &state)
{
    const QString target = g_db + u".copy.db3"_s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TFGlobals::checkDatabase(g_db));
        QFile::remove(target);
        QFile::copy(g_db, target);
    }
    QFile::remove(target);
}

} // namespace

BENCHMARK(BM_BackUpDB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite3ShellBackup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FormerCheckAndFileCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = bench::runBenchmarks(argc, argv, g_db);
    if (g_backupMs > 0 && g_shellMs > 0)
        std::printf("backup with check %.0f ms, sqlite3 shell .backup %.0f ms: %.2f x the shell\n", g_backupMs,
                    g_shellMs, g_backupMs / g_shellMs);
    return status;
}
