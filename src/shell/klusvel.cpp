#include "shell/klusvel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStyleFactory>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "data/id.h"
#include "data/meldingen.h"
#include "detail/financieelpage.h"
#include "detail/handlers.h"
#include "detail/tfgb.h"
#include "detail/tfspec.h"
#include "reports/tfrapport.h"
#include "shell/application.h"
#include "shell/gridlayout.h"
#include "shell/tfjargon.h"
#include "shell/tfkalender.h"
#include "shell/tfmain.h"
#include "shell/tfwelkom.h"
#include "sync/cloud.h"
#include "sync/polling.h"
#include "sync/sync.h"

namespace klusvel {

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

void setProcessNumberFormat()
{
    // Decimal comma and "." for thousands, whatever the user's own locale says.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
}

void lees_BasisPad(const QStringList &arguments)
{
    Basispad = arguments.size() > 1 ? arguments.at(1) : QString();
    if (Basispad.isEmpty()) {
        // The folder that holds the program file, spelled as it is: file names are case-sensitive here.
        Basispad = QCoreApplication::applicationDirPath();
    }
    Basispad = withSlash(Basispad);
    Datapad = Basispad + QStringLiteral("data/");
    Rapportpad = Basispad + QStringLiteral("rapport/");
    Exportpad = Basispad + QStringLiteral("Export/");
    Mailboxpad = Basispad + QStringLiteral("Mailbox/");
    Manualpad = Basispad + QStringLiteral("Manual/");
    // One level each, unchecked: whoever writes there later reports its own failure.
    QDir().mkdir(Mailboxpad);
    QDir().mkdir(Exportpad);
}

void createStartupWindows()
{
    FMain = new TFMain();
    FGlobals = new TFGlobals();
    FSpec = new TFSpec(FMain);
    FGB = new TFGB(FMain);
    FJargon = new TFJargon(FMain);
    FWelkom = new TFWelkom(FMain);
    FKalender = new TFKalender(FMain);
    FRapport = new TFRapport(FMain);
    FMain->bindData(*FGlobals);
}

void destroyStartupWindows()
{
    // The dialogs are children of the main window and go with it.
    delete FMain;
    FMain = nullptr;
    FSpec = nullptr;
    FGB = nullptr;
    FJargon = nullptr;
    FWelkom = nullptr;
    FKalender = nullptr;
    FRapport = nullptr;
    delete FGlobals;
    FGlobals = nullptr;
}

void Init_Klusvel(const QStringList &arguments)
{
    lees_BasisPad(arguments);
    Init_Mediaplayer();
    V_Gebruiker = QStringLiteral("KL");
    V_Locatie = QStringLiteral("K");
    V_Machine = QStringLiteral("D");
    setProcessNumberFormat();
    Init_Sync();
    Init_Eigenschappen();
    ResultDB = dbkl;
    FMain->setPanelText(2, ResultDB);
    // The subsystems' table handlers hang on the tables before they open, since opening runs them.
    installDetailHandlers(*FGlobals);
    FMain->installHandlers(*FGlobals);
    registerSyncHooks(*FGlobals);
    FGlobals->Initialiseer_DB();
    Init_DBGrids();
    FinancieelPage &page = *FMain->FinancieelPage1;
    page.Init_StringGridWeek();
    page.Init_StringGridGebruikt();
    page.Init_StringGridBenodigd();
    page.Init_StringGridTot();
    Initialiseer_Cloud();
}

void Exit_Klusvel()
{
    Exit_DBGrids();
    FGlobals->Sluit_Tabellen();
    FGlobals->BackUp_DB();
}

int runKlusvel(int argc, char **argv)
{
    KlusvelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Klusvel DeskTop"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KLUSVEL_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    createStartupWindows();
    // A failing start-up step ends the program before the main window shows.
    if (!runGuarded([] { Init_Klusvel(QCoreApplication::arguments()); })) {
        destroyStartupWindows();
        return 1;
    }
    FMain->show();
    const int status = app.exec();
    destroyStartupWindows();
    return status;
}

} // namespace klusvel
