// The spreadsheet commands of the main window's menus.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>

#include "boundmainwindow.h"
#include "data/globals.h"
#include "shell/tfmain.h"
#include "spreadsheets/spreadsheetexport.h"
#include "spreadsheets/spreadsheetprogress.h"
#include "spreadsheets/spreadsheetreader.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace klusvel {
namespace {

class SpreadsheetCommandTest : public klusvel::test::ProgramTest {
protected:
    // Points the program's folders at a fresh base folder and seeds three work orders and two
    // parts before the window binds to the database, so its tables open with those rows.
    void SetUp() override
    {
        paths().Datapad = base.dataPath();
        paths().ResultDB = base.dbPath();
        paths().Exportpad = base.path() + u"Export/"_s;
        QDir().mkpath(paths().Exportpad);
        syncState().LogInConnect = false;
        base.execSql({u"INSERT INTO bon (id, bonnr, datum, opdrachtgever) VALUES ('B1','0001','2021-01-01','Jansen'),"
                      "('B2','0002','2021-01-02','Jansen'),('B3','0003','2021-01-03','Jansen')"_s,
                      u"INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('D1','A','Moer',1.5),"
                      "('D2','B','Bout',2)"_s});
        bound = std::make_unique<test::BoundMainWindow>();
        window = bound->window();
        globals = bound->globals();
        // Records the paths instead of opening them in a desktop program; TearDown restores
        // openWithDesktop before the window goes.
        openSpreadsheet = [this](const QString &path) { opened << path; };
    }

    void TearDown() override
    {
        openSpreadsheet = openWithDesktop;
        bound.reset();
    }

    test::BaseFolder base;
    std::unique_ptr<test::BoundMainWindow> bound;
    TFMain *window = nullptr;
    TFGlobals *globals = nullptr;
    QStringList opened;
};

TEST_F(SpreadsheetCommandTest, ExportsGoToTheExportFolderAndOpenInTheDesktopProgram)
{
    const struct {
        const char *action;
        QString file;
        Dataset *table;
        int rows; // of the sheet
    } cases[] = {
        {"Excel1", kExportBonnen, &globals->Bontable, 3 + 4},
        {"Excel2", kExportOpdrachtgevers, &globals->OpdrachtgeverTable, 1},
        {"Excel3", kExportOnderdelen, &globals->OnderdeelTable, 2 + 2},
    };
    // Each action exports its table to its own file in the export folder and opens it; no clients
    // are seeded, so that sheet has one row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        opened.clear();
        // Starting on the first row shows that the export moves the table and leaves it on the
        // last row.
        c.table->first();
        window->findChild<QAction *>(QLatin1StringView(c.action))->trigger();
        EXPECT_EQ(opened, QStringList{paths().Exportpad + c.file});
        EXPECT_EQ(readSheet(paths().Exportpad + c.file).rowCount(), c.rows);
        // An empty table has no last row to check.
        if (!c.table->isEmpty()) {
            EXPECT_EQ(c.table->currentRow(), c.table->recordCount() - 1);
        }
    }
}

TEST_F(SpreadsheetCommandTest, TextsOverTheCellLimitAreCutAndNamedOnceAfterTheExport)
{
    // One description of 40000 characters, above the cell limit.
    base.execSql({u"UPDATE onderdeel SET omschr = printf('%.40000c', 'o') WHERE id = 'D2'"_s});
    globals->OnderdeelTable.refresh();
    QStringList boxes;
    // Keeps the text of each message box as it opens, then accepts the box.
    test::whenModalOpens([&boxes](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        boxes << box->text();
        box->accept();
    });
    window->findChild<QAction *>(u"Excel3"_s)->trigger();
    // Waits until no modal box is left.
    QTRY_VERIFY(!qApp->activeModalWidget());
    ASSERT_EQ(boxes.size(), 1);
    // The limit 32,767, written with a dot as the thousands separator.
    EXPECT_TRUE(boxes[0].contains(u"32.767"_s)) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(u"rij 4 (B): Omschr"_s)) << boxes[0].toStdString();
    // The workbook was written all the same, with the text cut, and opened.
    EXPECT_EQ(opened, QStringList{paths().Exportpad + kExportOnderdelen});
    // The cell holds exactly kCellTextLimit characters of the text.
    EXPECT_EQ(test::readWithOpenpyxl(paths().Exportpad + kExportOnderdelen)[u"cells"_s][u"B4"_s][u"value"_s].toString(),
              QString(kCellTextLimit, u'o'));
}

} // namespace
} // namespace klusvel
