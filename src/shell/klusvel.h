#pragma once

#include <QString>
#include <QStringList>

namespace klusvel {

class FinancieelPage;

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
/// Sets the folder paths from the first argument (or the program's folder) and creates the
/// export and mailbox folders.
void lees_BasisPad(const QStringList &arguments);
/// Shut-down routine, run when the main window closes: the grid layouts, closing the tables, the
/// backup. A step that fails is shown in the standard error box and the next step still runs, so
/// the program can always end.
void Exit_Klusvel();

/// Decimal comma and "." as thousands separator for every number-to-text conversion of the process.
void setProcessNumberFormat();

} // namespace klusvel
