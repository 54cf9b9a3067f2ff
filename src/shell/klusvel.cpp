#include "shell/klusvel.h"

#include <optional>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QStyleFactory>
#include <QTimer>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "data/id.h"
#include "data/inifile.h"
#include "data/meldingen.h"
#include "data/transferhold.h"
#include "reports/tfrapport.h"
#include "shell/application.h"
#include "shell/backupprogress.h"
#include "shell/basisfolder.h"
#include "shell/commandline.h"
#include "shell/gridlayout.h"
#include "shell/instancelock.h"
#include "shell/jargon.h"
#include "shell/startfolder.h"
#include "shell/tfeigenschappen.h"
#include "shell/tfinfo.h"
#include "shell/tfjargon.h"
#include "shell/tfkalender.h"
#include "shell/tfmain.h"
#include "shell/tfsync.h"
#include "shell/tfwelkom.h"
#include "sync/cloud.h"
#include "sync/polling.h"
#include "sync/sync.h"
#include "widgets/meldingbox.h"
#include "widgets/screenfit.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"
#include "workorder/tfgb.h"
#include "workorder/tfspec.h"

namespace klusvel {

namespace {

/// Answers every modal window that waits: a dialog as its Cancel would, any other window by closing it.
void closeModalWindows()
{
    for (int guard = 0; guard < 20; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            return; // it will not go; the second signal ends the program then
    }
}

QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

/// One message for every shipped file that did not reach the base folder; the start goes on
/// without them, and what needs one of them says so when it is used.
void reportNotCopied(const QStringList &notCopied)
{
    const QString text = QStringLiteral("Niet alle bestanden van de installatie konden naar %1 gekopieerd worden; "
                                        "Klusvel DeskTop start zonder:\n")
                             .arg(QDir::toNativeSeparators(paths().Basispad)) +
                         notCopied.join(u'\n');
    qWarning("%s", qUtf8Printable(text));
    Toon_Melding(text);
}

/// Where the database path of a start that could not open it comes from, and what to do.
QString databasePathHint()
{
    const QString file = QDir::toNativeSeparators(settingsFile());
    const QString none = QStringLiteral("\u0001");
    if (IniFile(settingsFile()).readString(QStringLiteral("DB"), QStringLiteral("Database"), none) != none)
        return QStringLiteral("Dit pad staat in %1, sectie [DB], sleutel Database. Zet daar het pad van uw "
                              "Klusvel-database neer, of zet de database op die plaats.")
            .arg(file);
    return QStringLiteral("Dit is de vaste plaats van de database in de basismap. Zet uw Klusvel-database daar "
                          "neer, of noem een andere in %1, sectie [DB], sleutel Database.")
        .arg(file);
}

} // namespace

StartupWindows &startup()
{
    static StartupWindows windows;
    return windows;
}

void Toon_FSpec(int dag)
{
    if (startup().FSpec && FGlobals)
        startup().FSpec->Toon_FSpec(FGlobals->Bontable, dag);
}

void Toon_FGB(int soort, int index)
{
    if (startup().FGB && FGlobals)
        startup().FGB->Toon_FGB(FGlobals->Bontable, soort, index);
}

void setProcessNumberFormat()
{
    // Decimal comma and "." for thousands, whatever the user's own locale says.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
}

QString &installedShare()
{
    static QString folder;
    return folder;
}

bool &usesPerUserFolder()
{
    static bool perUser = false;
    return perUser;
}

void lees_BasisPad(const QStringList &arguments) { lees_BasisPad(arguments, QCoreApplication::applicationDirPath()); }

void lees_BasisPad(const QStringList &arguments, const QString &programFolder)
{
    setFolderPaths(arguments, programFolder);
    if (!installedShare().isEmpty())
        QDir().mkpath(paths().Basispad);
    // One level each, unchecked: whoever writes there later reports its own failure.
    QDir().mkdir(paths().Mailboxpad);
    QDir().mkdir(paths().Exportpad);
}

void setFolderPaths(const QStringList &arguments, const QString &programFolder)
{
    // "--" lets a folder whose name begins with "-" through.
    const qsizetype first = arguments.size() > 1 && arguments.at(1) == u"--" ? 2 : 1;
    paths().Basispad = arguments.size() > first ? arguments.at(first) : QString();
    installedShare() = installedShareFolder(programFolder);
    usesPerUserFolder() = false;
    if (paths().Basispad.isEmpty()) {
        if (!installedShare().isEmpty()) {
            // An installed program's folder belongs to the package manager: each user works in a
            // folder of their own, which the start-up fills from the installation.
            paths().Basispad = perUserBaseFolder();
            usesPerUserFolder() = true;
        } else {
            // The folder that holds the program file, spelled as it is: file names are case-sensitive here.
            paths().Basispad = programFolder;
        }
    }
    paths().Basispad = withSlash(paths().Basispad);
    paths().Datapad = paths().Basispad + QStringLiteral("data/");
    paths().Rapportpad = paths().Basispad + QStringLiteral("rapport/");
    paths().Exportpad = paths().Basispad + QStringLiteral("Export/");
    paths().Mailboxpad = paths().Basispad + QStringLiteral("Mailbox/");
    paths().Manualpad = paths().Basispad + QStringLiteral("Manual/");
}

void createStartupWindows()
{
    // A widget takes the number format in force when it is made: the windows that live for the
    // whole run get the program's, not the user's.
    setProcessNumberFormat();
    startup().FMain = new TFMain();
    FGlobals = new TFGlobals();
    startup().FSpec = new TFSpec(startup().FMain);
    startup().FGB = new TFGB(startup().FMain);
    startup().FJargon = new TFJargon(startup().FMain);
    startup().FWelkom = new TFWelkom(startup().FMain);
    startup().FKalender = new TFKalender(startup().FMain);
    startup().FRapport = new TFRapport(startup().FMain);
    startup().FMain->bindData(*FGlobals);
}

void destroyStartupWindows()
{
    // The dialogs are children of the main window and go with it.
    delete startup().FMain;
    startup().FMain = nullptr;
    startup().FSpec = nullptr;
    startup().FGB = nullptr;
    startup().FJargon = nullptr;
    startup().FWelkom = nullptr;
    startup().FKalender = nullptr;
    startup().FRapport = nullptr;
    delete FGlobals;
    FGlobals = nullptr;
    releaseBasisFolder();
}

void Init_StringGrids(FinancieelPage &page)
{
    page.Init_StringGridWeek();
    page.Init_StringGridGebruikt();
    page.Init_StringGridBenodigd();
    page.Init_StringGridTot();
}

void Init_Klusvel(const QStringList &arguments)
{
    setFolderPaths(arguments, QCoreApplication::applicationDirPath());
    QStringList notCopied = prepareBasisFolder(installedShare(), usesPerUserFolder());
    Init_Mediaplayer();
    V_Gebruiker = QStringLiteral("KL");
    V_Locatie = QStringLiteral("K");
    V_Machine = QStringLiteral("D");
    setProcessNumberFormat();
    Init_Sync();
    Init_Eigenschappen();
    paths().ResultDB = eigenschappen().dbkl;
    // A new base folder and the user's own folder get the empty database; a base folder that was
    // there keeps the one it has, or says that it is missing.
    if (!installedShare().isEmpty() && (usesPerUserFolder() || basisFolderIsNew()))
        notCopied += fillDatabaseFromShare(installedShare(), paths().Basispad + kLegeDatabase, paths().ResultDB);
    if (!notCopied.isEmpty())
        reportNotCopied(notCopied);
    FGlobals->removeStaleBackupFiles();
    startup().FMain->setPanelText(2, paths().ResultDB);
    // The subsystems' table handlers hang on the tables before they open, since opening runs them.
    installDetailHandlers(*FGlobals, [] {
        return BonnrRegels{eigenschappen().BonnrMth, eigenschappen().BonnrPrefix, eigenschappen().BonnrLengte,
                           eigenschappen().BonnrVul};
    });
    startup().FMain->installHandlers(*FGlobals);
    registerSyncHooks(*FGlobals);
    try {
        FGlobals->Initialiseer_DB();
    } catch (const DatabaseError &e) {
        // When the file is not there or not a Klusvel database, the user has to know where its
        // path comes from, to put the file there or name another.
        const QFileInfo file(paths().ResultDB);
        if (!file.isFile() || file.size() == 0 || e.text().contains(QStringLiteral("SQLite-database")) ||
            e.text().contains(QStringLiteral("Klusvel-database")))
            throw DatabaseError(e.text() + u'\n' + databasePathHint());
        throw;
    }
    Init_DBGrids();
    Init_StringGrids(startup().FMain->financieel());
    // After the grids' headings: a stored term replaces a row title of the week grid.
    init_jargon();
    startup().FMain->SBResetKlusvelClick();
    Initialiseer_Cloud();
}

void Exit_Klusvel()
{
    // Each step is shown on its own and the next one still runs: a layout that can't be written
    // (a missing data folder) must not keep the tables open, skip the backup or leave the user
    // with a program that can't be closed. Only the layouts are lost then.
    runGuarded(Exit_DBGrids);
    runGuarded([] { FGlobals->Sluit_Tabellen(); });
    runGuarded([] {
        BackupProgressWindow progress(startup().FMain);
        FGlobals->BackUp_DB(progress.callback());
    });
}

int runKlusvel(int argc, char **argv)
{
    if (const std::optional<int> done = answerCommandLine(argc, argv))
        return *done;
    // What the program makes holds the user's clients and addresses: its folders and files are
    // the user's alone, whatever the session's umask. A file that is there keeps its mode.
    ::umask(077);
    KlusvelApplication app(argc, argv);
    // Names the user's own folder of an installed program: ~/.local/share/klusvel/.
    QCoreApplication::setApplicationName(kProgramName);
    QCoreApplication::setApplicationVersion(QStringLiteral(KLUSVEL_VERSION));
    // The desktop matches the running program to its menu entry and icon by this id (on Wayland
    // the only way); its windows carry the installed icon where the icon theme has it.
    QGuiApplication::setDesktopFileName(QStringLiteral(KLUSVEL_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(KLUSVEL_APP_ID)));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Before the first window: Qt's own buttons and dialogs then speak Dutch beside ours.
    installDutchQtTranslations();
    // Every window opens inside its screen's free area, however small the screen or large the scale.
    keepWindowsOnScreen(app);
    // A logout or Ctrl+C in the terminal closes the main window the ordinary way, without the
    // question, so the layouts and the backup are written. One that comes while the start-up
    // runs (it waits for the secret store and shows the welcome window) is kept until the tables
    // are open: only then is there something to shut down.
    // A box that waits for an answer (the error that stops the start, a message of the shut-down)
    // would hold the end up until someone answers it, and after a logout no one will: from the
    // signal on, every such box is answered as its Cancel or OK would be, as soon as it opens.
    bool starting = true;
    bool shutDownAsked = false;
    QTimer answerBoxes;
    answerBoxes.setInterval(20);
    QObject::connect(&answerBoxes, &QTimer::timeout, &answerBoxes, &closeModalWindows);
    holdDuringTransfers(&answerBoxes);
    const TerminationSignals terminationSignals([&starting, &shutDownAsked, &answerBoxes] {
        answerBoxes.start();
        closeModalWindows();
        if (!starting) {
            // Once the code that opened a box has gone on from it.
            QTimer::singleShot(0, startup().FMain, [] { startup().FMain->closeWithoutQuestion(); });
            return;
        }
        shutDownAsked = true;
        if (startup().FWelkom && startup().FWelkom->isVisible())
            startup().FWelkom->close();
    });
    createStartupWindows();
    // A failing start-up step ends the program before the main window shows.
    if (!runGuarded([] { Init_Klusvel(QCoreApplication::arguments()); })) {
        destroyStartupWindows();
        undoStartFolder();
        return 1;
    }
    keepStartFolder();
    starting = false;
    if (shutDownAsked)
        startup().FMain->closeWithoutQuestion();
    if (startup().FMain->hasShutDown()) {
        destroyStartupWindows();
        return 0;
    }
    startup().FMain->show();
    const int status = app.exec();
    destroyStartupWindows();
    return status;
}

} // namespace klusvel
