#pragma once

// The database a benchmark runs on: the file given with "--db FILE", or one that klusvel-gendb
// makes in a temporary folder with 100,000 work orders, 5,000 clients and 20,000 parts (with
// "--million": 1,000,000 work orders, 20,000 clients and 100,000 parts; not for CI).

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "data/globals.h"
#include "data/id.h"

namespace klusvel::bench {

/// Takes "--db FILE" and "--million" out of the arguments (Google Benchmark must not see it) into `rest`, and
/// returns the database path; empty when the generator failed.
inline QString benchDatabase(int argc, char **argv, const QTemporaryDir &temp, std::vector<char *> &rest)
{
    QString db;
    bool million = false;
    for (int i = 0; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == "--db" && i + 1 < argc)
            db = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArrayView(argv[i]) == "--million")
            million = true;
        else
            rest.push_back(argv[i]);
    }
    if (!db.isEmpty())
        return db;
    db = temp.path() + QStringLiteral("/bench.db3");
    const QString gendb = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/klusvel-gendb");
    std::printf("making %s with klusvel-gendb ...\n", qPrintable(db));
    // "--million": the size of a company with many years of data (about 800 MiB, a few minutes).
    const int rc = QProcess::execute(
        gendb, {QStringLiteral("--orders"), million ? QStringLiteral("1000000") : QStringLiteral("100000"),
                QStringLiteral("--clients"), million ? QStringLiteral("20000") : QStringLiteral("5000"),
                QStringLiteral("--parts"), million ? QStringLiteral("100000") : QStringLiteral("20000"),
                QStringLiteral("--out"), db});
    return rc == 0 ? db : QString();
}

/// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:") in MiB (-1 when
/// unknown).
inline double statusMiB(const char *field = "VmRSS:")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name(field);
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return static_cast<double>(std::stol(line.substr(name.size()))) / 1024.0;
    return -1;
}

/// Opens the data module on ResultDB as the start-up does, with its identity letters for new
/// records, and makes it the process's data module.
inline void openDataModule(TFGlobals &globals)
{
    V_Locatie = QStringLiteral("K");
    V_Machine = QStringLiteral("D");
    V_Gebruiker = QStringLiteral("KL");
    FGlobals = &globals;
    globals.Initialiseer_DB();
    globals.Open_Tabellen();
}

/// Resident memory of this process in MiB (-1 when unknown).
inline double residentMiB() { return statusMiB("VmRSS:"); }

/// Seconds since the timer started.
inline double seconds(const QElapsedTimer &t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

/// Ends a benchmark that cannot go on, naming the program.
[[noreturn]] inline void fail(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(text));
    std::exit(1);
}

/// The data module connected to the benchmark's database, with every table closed.
inline TFGlobals &benchGlobals(const QString &db)
{
    static TFGlobals *g = [&db] {
        paths().ResultDB = db;
        V_Locatie = QStringLiteral("K");
        V_Machine = QStringLiteral("D");
        V_Gebruiker = QStringLiteral("KL");
        auto *m = new TFGlobals(qApp);
        m->Initialiseer_DB();
        m->Sluit_Tabellen();
        return m;
    }();
    return *g;
}

/// The whole main of a benchmark once its application object exists: picks the database into
/// `db`, runs the registered benchmarks (shown through `display` when given) and prints the
/// resident memory. Returns the exit status.
inline int runBenchmarks(int argc, char **argv, QString &db, benchmark::BenchmarkReporter *display = nullptr)
{
    QTemporaryDir temp;
    std::vector<char *> args;
    db = benchDatabase(argc, argv, temp, args);
    if (db.isEmpty())
        return 1;
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (display)
        benchmark::RunSpecifiedBenchmarks(display);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("resident memory after the run: %.1f MiB\n", residentMiB());
    return 0;
}

} // namespace klusvel::bench
