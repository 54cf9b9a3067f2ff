#pragma once

// The main window of a benchmark, made the way the start-up makes it.

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QWindow>

#include "benchdb.h"
#include "data/globals.h"
#include "data/id.h"
#include "detail/financieelpage.h"
#include "detail/handlers.h"
#include "shell/tfmain.h"

namespace klusvel::bench {

/// The start-up's own steps up to a window on screen: the windows, the handlers, the database with
/// its three tables open on their first records, the work-order page's grids. The server login and
/// the settings file are left out; they do not depend on the size of the data.
inline void startMainWindow(const QString &db)
{
    ResultDB = db;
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

inline void closeMainWindow()
{
    FGlobals->Sluit_Tabellen();
    delete FMain;
    FMain = nullptr;
    delete FGlobals;
    FGlobals = nullptr;
}

/// The main of a benchmark that shows windows: off screen unless QT_QPA_PLATFORM says otherwise.
inline int runWindowBenchmarks(int argc, char **argv, QString &db)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, db);
}

} // namespace klusvel::bench
