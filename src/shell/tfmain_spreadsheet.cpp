// The main window's spreadsheet commands: the exports of the three lists and the imports of
// clients and parts.
#include "shell/tfmain.h"

#include "data/globals.h"
#include "data/meldingen.h"
#include "spreadsheets/spreadsheetexport.h"
#include "spreadsheets/spreadsheetprogress.h"
#include "spreadsheets/tfimport.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

template <typename Export>
void runExport(TFMain *window, Dataset &table, Export exportList)
{
    QString path;
    QStringList cut;
    {
        SpreadsheetProgressDialog progress(u"Werkboek schrijven..."_s, window);
        path = exportList(table, paths().Exportpad, progress.callback(), &cut);
    }
    if (path.isEmpty())
        return;
    // Told once, after the export, so that the user knows which records to look at.
    if (!cut.isEmpty())
        Toon_Melding(cutTextsMessage(cut));
    openSpreadsheet(path);
}

} // namespace

void TFMain::Excel1Click() { runExport(this, FGlobals->Bontable, exportBonnen); }
void TFMain::Excel2Click() { runExport(this, FGlobals->OpdrachtgeverTable, exportOpdrachtgevers); }
void TFMain::Excel3Click() { runExport(this, FGlobals->OnderdeelTable, exportOnderdelen); }
void TFMain::Importeer1Click() { importeerOnderdelen(FGlobals->OnderdeelTable, this); }
void TFMain::Importeer2Click() { importeerOpdrachtgevers(FGlobals->OpdrachtgeverTable, this); }

} // namespace klusvel
