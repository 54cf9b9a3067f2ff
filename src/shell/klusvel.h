#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

namespace klusvel {

class FinancieelPage;
class TFEigenschappen;
class TFGB;
class TFInfo;
class TFJargon;
class TFKalender;
class TFMain;
class TFRapport;
class TFSpec;
class TFSync;
class TFWelkom;

/// The start-up object: the program's windows, each made once. createStartupWindows makes the
/// first seven in their order (the dialogs as children of the main window) and
/// destroyStartupWindows frees them; the settings, about and device windows are made when a menu
/// first opens them and free themselves when closed. A pointer turns null when its window goes.
struct StartupWindows {
    QPointer<TFMain> FMain;
    QPointer<TFSpec> FSpec;
    QPointer<TFGB> FGB;
    QPointer<TFJargon> FJargon;
    QPointer<TFWelkom> FWelkom;
    QPointer<TFKalender> FKalender;
    QPointer<TFRapport> FRapport;
    /// Open only while shown.
    QPointer<TFEigenschappen> FEigenschappen;
    QPointer<TFInfo> FInfo;
    QPointer<TFSync> FSync;
};

/// The windows of the process.
StartupWindows &startup();

/// Toon_FSpec of the day window on the data module's work-order table; nothing without them.
void Toon_FSpec(int dag);
/// Toon_FGB of the parts window on the data module's work-order table; nothing without them.
void Toon_FGB(int soort, int index);

/// The program's entry routine: creates the start-up windows, runs Init_Klusvel and the message
/// loop. Returns the exit status.
int runKlusvel(int argc, char **argv);

/// Creates the eight start-up windows in their order (FMain, FGlobals, FSpec, FGB, FJargon,
/// FWelkom, FKalender, FRapport).
void createStartupWindows();
/// Frees what createStartupWindows made, in reverse order.
void destroyStartupWindows();

/// Titles and column widths of the four grids of the work-order page, in the start-up's order.
void Init_StringGrids(FinancieelPage &page);

/// Start-up routine; throws when a step fails. `arguments` are the program's command line.
void Init_Klusvel(const QStringList &arguments);
/// Sets the six folder paths from the first argument ("--" before it is skipped), or without one
/// from the program's folder: an installed program (see installedShareFolder) works in the user's
/// own folder, any other in the program's folder. Makes nothing.
void setFolderPaths(const QStringList &arguments, const QString &programFolder);
/// True when the base folder is the user's own folder of an installed program (setFolderPaths).
bool &usesPerUserFolder();
/// Sets the folder paths from the first argument and creates the export and mailbox folders.
/// Without one, an installed program (see installedShareFolder) works in the user's own folder,
/// which the start-up then fills from the installation; any other in the program's folder.
void lees_BasisPad(const QStringList &arguments);
/// lees_BasisPad for a program whose file lies in `programFolder`.
void lees_BasisPad(const QStringList &arguments, const QString &programFolder);
/// The installation's shared folder that the start-up fills the base folder from; empty when the
/// base folder came from the command line or the program is not installed.
QString &installedShare();
/// Shut-down routine, run when the main window closes: the grid layouts, closing the tables, the
/// backup. A step that fails is shown in the standard error box and the next step still runs, so
/// the program can always end.
void Exit_Klusvel();

/// Decimal comma and "." as thousands separator for every number-to-text conversion of the process.
void setProcessNumberFormat();

} // namespace klusvel
