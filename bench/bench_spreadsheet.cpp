// Spreadsheet figures on a database of 100,000 work orders, 5,000 clients and 20,000 parts
// (made by klusvel-gendb, or given with --db FILE):
//   - export of the 100,000 work orders (target < 5 s) and of the 20,000 parts (target < 1 s);
//   - import of 5,000 clients through the import dialog, with their IDs and after-post hooks
//     (automatic upload off, the test server reachable; target < 3 s);
//   - reading a sheet of 1,000,000 rows (kept up to the last row an import can ask for);
//   - the highest resident memory of the process (target < 300 MiB);
//   - for comparison, LibreOffice headless opening the exported work-order workbook and saving it
//     as CSV.
// The after-post hook needs the private MariaDB server (tools/mariadb-test-server.sh; its `env`
// gives the KLUSVEL_TEST_DB_* settings this reads). Without it the import runs without that hook.
#include <cstdio>
#include <fstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "benchdb.h"
#include "data/dataset.h"
#include "data/eigenschappen.h"
#include "data/globals.h"
#include "data/id.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "spreadsheets/spreadsheetexport.h"
#include "spreadsheets/spreadsheetprogress.h"
#include "spreadsheets/spreadsheetreader.h"
#include "spreadsheets/tfimport.h"
#include "sync/cloud.h"
#include "sync/polling.h"
#include "sync/tabelfunc.h"
#include "workorder/handlers.h"

using namespace klusvel;
using klusvel::bench::fail;
using klusvel::bench::seconds;
using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setWorkbookReaderProgram(QStringLiteral(KLUSVEL_BINARY_DIR "/klusvel-werkboeklezer"));
    QTemporaryDir temp;
    const QString folder = temp.path() + u'/';
    std::vector<char *> rest;
    paths().ResultDB = bench::benchDatabase(argc, argv, temp, rest);
    if (paths().ResultDB.isEmpty())
        fail(u"klusvel-gendb failed"_s);
    // The main window with its grids and the work-order page's move handlers, as the user has it.
    TFGlobals globals; // outlives the window, whose grids are bound to its tables
    TFMain window;
    startup().FMain = &window;
    window.bindData(globals);
    installDetailHandlers(globals);
    window.installHandlers(globals);
    bench::openDataModule(globals);
    window.show();
    QCoreApplication::processEvents();
    openSpreadsheet = [](const QString &) {};
    std::printf("resident memory with the window open: %.1f MiB\n", bench::statusMiB("VmHWM:"));

    // The three "Excel" commands of the menus, each writing into the export folder.
    paths().Exportpad = folder;
    QElapsedTimer t;
    const auto command = [&window, &t](const char *action) {
        t.start();
        window.findChild<QAction *>(QLatin1StringView(action))->trigger();
        return seconds(t);
    };
    double s = command("Excel1");
    std::printf("export of %d work orders (menu command): %.2f s (target < 5 s)\n", globals.Bontable.recordCount(), s);
    s = command("Excel3");
    std::printf("export of %d parts (menu command): %.2f s (target < 1 s)\n", globals.OnderdeelTable.recordCount(), s);
    s = command("Excel2");
    std::printf("export of %d clients (menu command, a walk through the list): %.2f s\n",
                globals.OpdrachtgeverTable.recordCount(), s);
    const QString bonnen = folder + kExportBonnen;
    const QString clients = folder + kExportOpdrachtgevers;

    // --- import: the exported client list read back, rows 3 to 5,002 ---------------------------------
    const QString host = qEnvironmentVariable("KLUSVEL_TEST_DB_HOST");
    if (!host.isEmpty()) {
        eigenschappen().CloudUser = qEnvironmentVariable("KLUSVEL_TEST_DB_USER");
        eigenschappen().CloudWW = qEnvironmentVariable("KLUSVEL_TEST_DB_PASSWORD");
        eigenschappen().CloudServer = host;
        if (!qEnvironmentVariableIsEmpty("KLUSVEL_TEST_DB_PORT"))
            UniConnectionCloud().setPort(qEnvironmentVariableIntValue("KLUSVEL_TEST_DB_PORT"));
        eigenschappen().AutoSyncUp = false;
        registerSyncHooks(globals);
        if (!loginCloud())
            fail(u"login failed"_s);
    } else {
        std::printf("no test server (KLUSVEL_TEST_DB_HOST): the import runs without the after-post hook\n");
    }
    const int before = globals.OpdrachtgeverTable.recordCount();
    t.start();
    SheetData sheet = readSheet(clients);
    const double read = seconds(t);
    auto *dialog = new TFImportOG(std::move(sheet), globals.OpdrachtgeverTable);
    dialog->SpinEditVan->setValue(3);
    dialog->SpinEditTot->setValue(5002);
    dialog->BitBtnLaad->click();
    const double load = seconds(t) - read;
    dialog->BitBtnImport->click();
    const double all = seconds(t);
    const int imported = globals.OpdrachtgeverTable.recordCount() - before;
    std::printf("import of %d clients: %.2f s (reading %.2f s, \"Laad\" %.2f s, \"Import\" %.2f s; target < 3 s)\n",
                imported, all, read, load, all - read - load);
    if (imported != 5000)
        fail(u"imported %1 clients, not 5000"_s.arg(imported));

    // --- a sheet of a million rows: read as far as an import can ask, memory bounded ------------------
    {
        const QString million = folder + u"miljoen.xlsx"_s;
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(million.toLocal8Bit().constData(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        for (lxw_row_t r = 0; r < 1'000'000; ++r) {
            worksheet_write_number(ws, r, 0, r + 1.0, nullptr);
            worksheet_write_number(ws, r, 1, 0.5, nullptr);
        }
        if (workbook_close(wb) != LXW_NO_ERROR)
            fail(u"could not write "_s + million);
        t.start();
        const SheetData big = readSheet(million);
        std::printf("reading a sheet of 1,000,000 rows: %d rows kept in %.2f s\n", big.rowCount(), seconds(t));
    }

    std::printf("highest resident memory: %.1f MiB (target < 300 MiB)\n", bench::statusMiB("VmHWM:"));

    // --- LibreOffice for comparison ----------------------------------------------------------------
    QTemporaryDir profile;
    t.start();
    QProcess::execute(u"soffice"_s, {u"-env:UserInstallation=file://"_s + profile.path(), u"--headless"_s,
                                     u"--convert-to"_s, u"csv"_s, u"--outdir"_s, folder + u"csv"_s, bonnen});
    std::printf("LibreOffice headless: opening the work-order workbook and saving it as CSV: %.2f s\n", seconds(t));
    window.hide();
    startup().FMain = nullptr;
    FGlobals = nullptr;
    return 0;
}
