#pragma once

// The main window on the benchmark's database, as the start-up leaves it: the windows, the
// handlers, the three tables open on their first records, the work-order page's grids, the window
// on screen. The server login and the settings file are left out; they do not depend on the size
// of the data.

#include <QCoreApplication>
#include <QString>
#include <QWindow>

#include "data/globals.h"
#include "data/id.h"
#include "detail/financieelpage.h"
#include "detail/handlers.h"
#include "shell/tfmain.h"

namespace klusvel::bench {

inline void startUp(const QString &db)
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

inline void shutDown()
{
    FGlobals->Sluit_Tabellen();
    delete FMain;
    FMain = nullptr;
    delete FGlobals;
    FGlobals = nullptr;
}

} // namespace klusvel::bench
