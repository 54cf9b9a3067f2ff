#pragma once

// The main window of a benchmark, brought up the way the start-up does it, and the running of the
// tools the benchmarks compare with.

#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QWindow>

#include "benchchild.h"
#include "benchdb.h"
#include "data/globals.h"
#include "data/id.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"

namespace klusvel::bench {

/// The start-up's own steps up to a window on screen on the database ResultDB names: the windows,
/// the handlers (and `hooks`, hung on the tables before they open), the database with its three
/// tables open on their first records, the work-order page's grids.
inline void showMainWindow(const std::function<void(TFGlobals &)> &hooks = {})
{
    V_Locatie = QStringLiteral("K");
    V_Machine = QStringLiteral("D");
    V_Gebruiker = QStringLiteral("KL");
    startup().FMain = new TFMain();
    FGlobals = new TFGlobals();
    startup().FMain->bindData(*FGlobals);
    installDetailHandlers(*FGlobals);
    startup().FMain->installHandlers(*FGlobals);
    if (hooks)
        hooks(*FGlobals);
    FGlobals->Initialiseer_DB();
    FinancieelPage &page = *bench::child<FinancieelPage>(*startup().FMain, "FinancieelPage1");
    page.Init_StringGridWeek();
    page.Init_StringGridGebruikt();
    page.Init_StringGridBenodigd();
    page.Init_StringGridTot();
    startup().FMain->setPanelText(2, paths().ResultDB);
    startup().FMain->show();
    // Visible means exposed and painted once.
    while (!startup().FMain->windowHandle() || !startup().FMain->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

inline void closeMainWindow()
{
    FGlobals->Sluit_Tabellen();
    delete startup().FMain;
    startup().FMain = nullptr;
    delete FGlobals;
    FGlobals = nullptr;
}

/// The same on the database file `db`: the way the start-up comes up on the settings' database.
/// The server login and the settings file are left out; they do not depend on the size of the data.
inline void startMainWindow(const QString &db, const std::function<void(TFGlobals &)> &hooks = {})
{
    paths().ResultDB = db;
    showMainWindow(hooks);
}

/// The main of a benchmark that shows windows: off screen unless QT_QPA_PLATFORM says otherwise.
inline int runWindowBenchmarks(int argc, char **argv, QString &db)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, db);
}

/// Runs a program to its end (its output thrown away, its errors shown) and gives its exit code.
inline int run(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(1200000))
        fail(program + QStringLiteral(" did not run"));
    return p.exitCode();
}

} // namespace klusvel::bench
