// Long walks through a list in the main window: progress with "Annuleren", and where a cancel
// leaves the list.
#include <gtest/gtest.h>

#include <QLocale>
#include <QProgressDialog>
#include <QThread>

#include "data/globals.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "spreadsheets/spreadsheetexport.h"
#include "testsupport.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;

namespace {

// Fixture that fills a fresh base with 1500 bon rows and 700 onderdeel rows, then starts the
// program on it, so each walk is long enough to be stopped part-way.
class WalkProgressTest : public klusvel::test::ProgramTest {
protected:
    static constexpr int kOrders = 1500;

    void SetUp() override
    {
        // The recursive CTE counts i from 1 up to the limit, and each i becomes one row; for
        // example, i = 7 gives id KDKL00000000007 and bonnr b7.
        base.execSql(
            {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO bon (id, bonnr) SELECT printf('KDKL%011d', i), 'b' || i FROM n")
                 .arg(kOrders),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
                            "INSERT INTO onderdeel (id, bestelnr) SELECT printf('KDKL%011d', i), 'p' || i FROM n")});
        // The modal handler is registered before Init_Klusvel, so a modal window opened during
        // start-up is closed rather than blocking the test.
        createStartupWindows();
        test::whenModalOpens([](QWidget *w) { w->close(); }, 30000);
        Init_Klusvel({QStringLiteral("klusvel"), base.path()});
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp, and the default locale goes back to C so a
        // locale set during the test does not reach the next one.
        Exit_Klusvel();
        destroyStartupWindows();
        QLocale::setDefault(QLocale::c());
    }
    test::BaseFolder base;
};

TEST_F(WalkProgressTest, MarkeerShowsProgressAndACancelKeepsTheMarksUpToTheCurrentRecord)
{
    Dataset &bon = FGlobals->Bontable;
    TCRDBGrid &grid = *test::child<TCRDBGrid>(*startup().FMain, "CRDBGridKlusvel");
    // A slow step, as with a page that takes long to build: the walk outlasts half a second.
    bon.addHandler(DatasetEvent::AfterScroll, [](Dataset &) { QThread::usleep(1500); });
    QString shownLabel;
    // The handler records the progress dialog's label and cancels it; an ASSERT inside the lambda
    // only leaves the lambda, not the test.
    test::whenModalOpens(
        [&shownLabel](QWidget *w) {
            auto *dialog = qobject_cast<QProgressDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            shownLabel = dialog->labelText();
            dialog->cancel();
        },
        30000);
    // The call returns only after the walk stops, whether cancelled or finished.
    startup().FMain->Markeer1Click();
    EXPECT_EQ(shownLabel, QStringLiteral("Markeren..."));
    // Stopped on the way, on the last record marked, with every record before it marked.
    const int current = bon.currentRow();
    EXPECT_GT(current, 0);
    EXPECT_LT(current, kOrders - 1);
    // Rows 0 through current are marked, which is current + 1 rows; for example, a cancel on row
    // 40 leaves 41 marks.
    EXPECT_EQ(grid.marks().size(), current + 1);
    EXPECT_TRUE(grid.isRowMarked(0));
    EXPECT_TRUE(grid.isRowMarked(current));
    EXPECT_FALSE(grid.isRowMarked(current + 1));

    // Not cancelled: every record, ending on the last.
    bon.clearHandlers(DatasetEvent::AfterScroll);
    // The marks from the cancelled walk are still present, yet the count is exactly kOrders, so
    // marking a row that is already marked does not add it twice.
    startup().FMain->Markeer1Click();
    EXPECT_EQ(grid.marks().size(), kOrders);
    EXPECT_EQ(bon.currentRow(), kOrders - 1);
}

} // namespace

namespace {

TEST_F(WalkProgressTest, ACancelledExportLeavesTheListOnTheLastRowWritten)
{
    Dataset &bon = FGlobals->Bontable;
    // The same check runs for both tables, and SCOPED_TRACE names the table in any failure.
    for (Dataset *table : {&bon, &FGlobals->OnderdeelTable}) {
        SCOPED_TRACE(table->name().toStdString());
        table->first();
        qint64 written = -1;
        // Returning false from the first progress call asks the export to stop, so written holds
        // the count reported at that first call; the total argument is ignored.
        const auto cancelAtOnce = [&written](qint64 done, qint64) {
            written = done;
            return false;
        };
        const QString path = table == &bon ? exportBonnen(bon, base.path(), cancelAtOnce)
                                           : exportOnderdelen(*table, base.path(), cancelAtOnce);
        // An empty path is how a cancelled export reports that it wrote no file.
        EXPECT_TRUE(path.isEmpty());
        ASSERT_GT(written, 0);
        ASSERT_LT(written, table->recordCount());
        // Rows are counted from zero, so after done rows the list stands on row done - 1; for
        // example, done = 1 leaves it on row 0.
        EXPECT_EQ(table->currentRow(), written - 1);
    }
}

} // namespace
