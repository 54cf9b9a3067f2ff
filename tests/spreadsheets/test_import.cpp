// The import dialogs over real workbooks and a real database file.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

#include "../shell/listtestdb.h"
#include "data/errors.h"
#include "laptopscreen.h"
#include "spreadsheets/tfimport.h"
#include "spreadsheettestsupport.h"
#include "testsupport.h"
#include "widgets/screenfit.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {
namespace {

SheetData sheetOf(const Sheet &rows)
{
    SheetData data;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                data.set(r + 1, c + 1, rows[r][c]);
    return data;
}

Sheet gridOf(const TFImport &dialog)
{
    Sheet rows;
    for (int r = 1; r < dialog.Grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c < dialog.Grid->columnCount(); ++c)
            row << dialog.cellText(r, c);
        rows << row;
    }
    return rows;
}

// The rows of a table as texts of the given columns, in rowid order.
Sheet storedRows(const ListDatabase &db, const QString &table, const QStringList &columns)
{
    QSqlQuery q(QSqlDatabase::database(db.connection));
    EXPECT_TRUE(q.exec(u"SELECT %1 FROM %2 ORDER BY rowid"_s.arg(columns.join(u','), table)));
    Sheet rows;
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < columns.size(); ++c)
            row << (q.value(c).isNull() ? u"<null>"_s : q.value(c).toString());
        rows << row;
    }
    return rows;
}

/// The text of the next message box, which is closed.
std::shared_ptr<QString> answerNextMessage()
{
    auto text = std::make_shared<QString>();
    whenModalOpens([text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        *text = box->text();
        box->accept();
    });
    return text;
}

/// Loads rows 1 to `tot` and imports them, into an import that is expected to stop with a message;
/// returns the message.
QString loadAndImportUntilStopped(TFImport &dialog, int tot)
{
    dialog.SpinEditTot->setValue(tot);
    dialog.BitBtnLaad->click();
    auto message = answerNextMessage();
    dialog.BitBtnImport->click();
    return *message;
}

void expectContains(const QString &message, const QStringList &parts)
{
    for (const QString &part : parts)
        EXPECT_TRUE(message.contains(part)) << message.toStdString() << " lacks " << part.toStdString();
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto *t : {&parts, &clients}) {
            (*t)->addHandler(DatasetEvent::NewRecord,
                             [this](Dataset &d) { d.setValue(u"id"_s, u"NEW%1"_s.arg(++ids, 3, 10, QChar(u'0'))); });
            (*t)->open();
        }
    }

    /// The clients' or the parts' import over an empty sheet.
    std::unique_ptr<TFImport> emptyImport(bool clientsImport)
    {
        if (clientsImport)
            return std::make_unique<TFImportOG>(SheetData(), *clients);
        return std::make_unique<TFImportOD>(SheetData(), *parts);
    }

    ListDatabase db;
    std::unique_ptr<Dataset> parts = db.dataset(u"onderdeel"_s);
    std::unique_ptr<Dataset> clients = db.dataset(u"opdrachtgever"_s);
    int ids = 0;
};

TEST_F(ImportTest, ClientsFromWorkbooksOfEveryWriterAreStoredCellByCell)
{
    // Rows 2 to 22 of each fixture: the value column as the name, the case column as the contact.
    const QStringList columns{u"naam"_s, u"contactpers"_s, u"email"_s};
    int imported = 0;
    for (const QString &name : cellFixtures()) {
        SCOPED_TRACE(name.toStdString());
        const Sheet cells = expectedFixtureCells(name);
        Sheet expectedGrid;
        for (int r = 1; r < cells.size(); ++r) {
            QStringList row(11);
            row[0] = cells[r][1];
            row[1] = cells[r][0];
            expectedGrid << row;
        }
        auto *dialog = new TFImportOG(readSheet(workbookFixture(name)), *clients);
        QPointer<TFImport> alive(dialog);
        dialog->show();
        dialog->SpinEditVan->setValue(2);
        dialog->SpinEditTot->setValue(22);
        for (int k = 0; k < 11; ++k)
            dialog->columnEdits[static_cast<std::size_t>(k)]->setValue(k == 0 ? 2 : k == 1 ? 1 : 0);
        dialog->BitBtnLaad->click();
        EXPECT_EQ(gridOf(*dialog), expectedGrid);
        dialog->BitBtnImport->click();
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 10000); // closed and freed
        imported += static_cast<int>(expectedGrid.size());
        Sheet stored = storedRows(db, u"opdrachtgever"_s, columns);
        for (QStringList &row : stored)
            row.replaceInStrings(u"<null>"_s, QString()); // an empty cell leaves the field empty
        ASSERT_EQ(stored.size(), imported);
        for (int r = 0; r < expectedGrid.size(); ++r)
            EXPECT_EQ(stored[imported - expectedGrid.size() + r], expectedGrid[r].mid(0, 3)) << "row " << r + 2;
    }
}

TEST_F(ImportTest, TheWindowSaysWhatOfTheWorkbookItShows)
{
    // A chart sheet before the data: the window names the sheet it shows; an ordinary first
    // sheet with cells says nothing.
    const struct {
        const char *fixture;
        const char *note;
    } cases[] = {
        {"openpyxl-grafiekblad.xlsx", "het eerste werkblad, blad 2 (\"Gegevens\"), is ingelezen"},
        {"gnumeric-grafiekblad.xls", "heeft geen cellen"},
        {"libreoffice.ods", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        TFImportOD dialog(readSheet(workbookFixture(QString::fromLatin1(c.fixture))), *parts);
        dialog.show();
        EXPECT_EQ(dialog.LabelTruncated->isVisible(), *c.note != '\0');
        EXPECT_TRUE(dialog.LabelTruncated->text().contains(QString::fromUtf8(c.note)))
            << dialog.LabelTruncated->text().toStdString();
    }
}

TEST_F(ImportTest, GridTextIsDrawnInsideItsCell)
{
    auto *dialog = new TFImportOD(SheetData(), *parts);
    dialog->show();
    QTableWidget *grid = dialog->Grid;
    dialog->setCellText(1, 2, u"WWWWWW"_s);
    grid->setCurrentCell(1, 3);
    const QRect cell = grid->visualRect(grid->model()->index(1, 2));
    const QImage image = grid->viewport()->grab().toImage();
    const auto darkPixels = [&image, &cell](int fromX, int toX) {
        int dark = 0;
        for (int x = std::max(0, fromX); x < toX; ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        return dark;
    };
    EXPECT_EQ(darkPixels(cell.left() - 4, cell.left()), 0) << "text left of its cell";
    EXPECT_GT(darkPixels(cell.left(), cell.left() + 16), 0) << "no text in its cell";
    delete dialog;
}

TEST_F(ImportTest, WindowFitsALaptopScreenAndEveryColumnBoxCanBeReached)
{
    for (bool clientsImport : {true, false}) {
        SCOPED_TRACE(clientsImport ? "clients" : "parts");
        const std::unique_ptr<TFImport> dialog = emptyImport(clientsImport);
        dialog->show();
        // Opened inside its screen, the frame included.
        const QRect room = dialog->screen()->availableGeometry();
        EXPECT_TRUE(room.contains(dialog->geometry().marginsAdded(windowFrameMargins(*dialog))))
            << dialog->geometry().x() << "," << dialog->geometry().y() << " " << dialog->width() << "x"
            << dialog->height();
        const QSize least = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
        EXPECT_LE(least.width(), kLaptopRoom.width());
        EXPECT_LE(least.height(), kLaptopRoom.height());
        dialog->resize(kLaptopRoom);
        QTRY_VERIFY(dialog->width() <= kLaptopRoom.width()); // a window manager resizes in its own time
        for (QPushButton *b : {dialog->BitBtnLaad, dialog->BitBtnReset, dialog->BitBtnVerwijder, dialog->BitBtnImport})
            EXPECT_TRUE(dialog->rect().contains(QRect(b->mapTo(dialog.get(), QPoint(0, 0)), b->size())))
                << b->objectName().toStdString();
        // Tab walks the column boxes; the one it lands on shows, up to the last.
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        dialog->SpinEditVan->setFocus();
        for (QSpinBox *box : dialog->columnEdits) {
            for (int tabs = 0; tabs < 40 && dialog->focusWidget() != box && !box->isAncestorOf(dialog->focusWidget());
                 ++tabs)
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            const QRect shown(box->mapTo(dialog.get(), QPoint(0, 0)), box->size());
            EXPECT_TRUE(dialog->rect().contains(shown)) << box->objectName().toStdString();
        }
    }
}

TEST_F(ImportTest, FitsALaptopScreenAtScaleOneAndOneAndAHalf)
{
    if (checkedInLaptopChildren())
        return;
    // In the child: both windows as they open, their frames and their buttons inside the screen.
    const QRect room = laptopRoom();
    for (bool clientsImport : {true, false}) {
        const std::unique_ptr<TFImport> dialog = emptyImport(clientsImport);
        dialog->show();
        QTRY_VERIFY(room.contains(dialog->geometry().marginsAdded(windowFrameMargins(*dialog))));
        for (QPushButton *b : {dialog->BitBtnLaad, dialog->BitBtnImport})
            EXPECT_TRUE(dialog->rect().contains(QRect(b->mapTo(dialog.get(), QPoint(0, 0)), b->size())))
                << clientsImport << b->objectName().toStdString();
    }
}

TEST_F(ImportTest, LoadResetAndDeleteShapeTheGrid)
{
    Sheet rows;
    for (int r = 1; r <= 12; ++r)
        rows << QStringList{u"B%1"_s.arg(r), u"omschr %1"_s.arg(r), u"%1,5"_s.arg(r)};
    TFImportOD dialog(sheetOf(rows), *parts);
    const auto load = [&dialog](int van, int tot) {
        dialog.SpinEditVan->setValue(van);
        dialog.SpinEditTot->setValue(tot);
        dialog.BitBtnLaad->click();
        return dialog.Grid->rowCount();
    };
    EXPECT_EQ(dialog.Grid->rowCount(), 2);
    EXPECT_EQ(dialog.cellText(0, 3), u"Prijs");
    // Twice rows 1 to 10: twenty rows after the heading, the second ten after the first.
    EXPECT_EQ(load(1, 10), 11);
    EXPECT_EQ(load(1, 10), 21);
    EXPECT_EQ(dialog.cellText(11, 1), u"B1");
    EXPECT_EQ(dialog.cellText(20, 3), u"10,5");
    // Tot below Van shrinks the grid: N rows end with N + 1 - (Van - Tot).
    EXPECT_EQ(load(5, 2), 21 + 1 - 3);
    EXPECT_EQ(load(100, 1), 1); // down to the heading row alone
    dialog.BitBtnResetClick();
    EXPECT_EQ(dialog.Grid->rowCount(), 2);
    EXPECT_EQ(dialog.cellText(1, 1), QString());
    EXPECT_EQ(dialog.cellText(0, 1), u"Bestelnr");
    // Van equal to Tot on a reset grid fills row 1, and fills it anew the next time.
    EXPECT_EQ(load(3, 3), 2);
    EXPECT_EQ(load(4, 4), 2);
    EXPECT_EQ(dialog.cellText(1, 1), u"B4");
    // A field column of 0 leaves that field empty.
    dialog.BitBtnResetClick();
    dialog.columnEdits[1]->setValue(0);
    EXPECT_EQ(load(1, 3), 4);
    EXPECT_EQ(gridOf(dialog), (Sheet{{u"B1"_s, {}, u"1,5"_s}, {u"B2"_s, {}, u"2,5"_s}, {u"B3"_s, {}, u"3,5"_s}}));

    // Deleting: a middle row moves the rows below up; the last row just goes; the only data row
    // leaves the heading row alone.
    dialog.Grid->setCurrentCell(2, 1);
    dialog.BitBtnVerwijder->click();
    EXPECT_EQ(gridOf(dialog), (Sheet{{u"B1"_s, {}, u"1,5"_s}, {u"B3"_s, {}, u"3,5"_s}}));
    dialog.Grid->setCurrentCell(2, 1);
    dialog.BitBtnVerwijder->click();
    EXPECT_EQ(gridOf(dialog), (Sheet{{u"B1"_s, {}, u"1,5"_s}}));
    dialog.Grid->setCurrentCell(1, 1);
    dialog.BitBtnVerwijder->click();
    EXPECT_EQ(dialog.Grid->rowCount(), 1);
}

TEST_F(ImportTest, ImportOnAFreshDialogAppendsOneEmptyRecord)
{
    auto *dialog = new TFImportOD(SheetData(), *parts);
    dialog->BitBtnImport->click();
    EXPECT_EQ(storedRows(db, u"onderdeel"_s, {u"id"_s, u"bestelnr"_s, u"prijs"_s}),
              (Sheet{{u"NEW001"_s, u"<null>"_s, u"<null>"_s}}));
}

TEST(ImportNumber, DecimalCommaOnly)
{
    const struct {
        const char *text;
        bool valid;
        std::optional<double> value;
    } cases[] = {
        {"12,5", true, 12.5},    {"12", true, 12.0},      {"-3,25", true, -3.25},   {" 7 ", true, 7.0},
        {",5", true, 0.5},       {"1,5E3", true, 1500.0}, {"", true, std::nullopt}, {"12.50", false, {}},
        {"1.234,50", false, {}}, {"abc", false, {}},      {"12,5 euro", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = importNumber(QString::fromLatin1(c.text));
        ASSERT_EQ(got.has_value(), c.valid);
        if (got) {
            EXPECT_EQ(*got, c.value);
        }
    }
}

TEST_F(ImportTest, AnUnreadableNumberStopsBeforeItsRowAndTheStoredRowsLeaveTheGrid)
{
    const Sheet rows{{u"A"_s, u"een"_s, u"1,5"_s},
                     {u"B"_s, u"twee"_s, u""_s},
                     {u"C"_s, u"drie"_s, u"12.50"_s},
                     {u"D"_s, u"vier"_s, u"4"_s}};
    auto *dialog = new TFImportOD(sheetOf(rows), *parts);
    QPointer<TFImport> alive(dialog);
    expectContains(loadAndImportUntilStopped(*dialog, 4),
                   {u"regel 3"_s, u"kolom Prijs"_s, u"\"12.50\""_s, u"2 regel(s) zijn opgeslagen"_s});
    ASSERT_FALSE(alive.isNull()); // the dialog stays open
    EXPECT_EQ(parts->state(), DatasetState::Browse);
    EXPECT_EQ(storedRows(db, u"onderdeel"_s, {u"bestelnr"_s, u"prijs"_s}),
              (Sheet{{u"A"_s, u"1.5"_s}, {u"B"_s, u"<null>"_s}}));
    EXPECT_EQ(gridOf(*dialog), (Sheet{{u"C"_s, u"drie"_s, u"12.50"_s}, {u"D"_s, u"vier"_s, u"4"_s}}));

    // Corrected, the rest goes in once.
    dialog->setCellText(1, 3, u"12,50"_s);
    dialog->BitBtnImport->click();
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 10000);
    EXPECT_EQ(storedRows(db, u"onderdeel"_s, {u"bestelnr"_s, u"prijs"_s}),
              (Sheet{{u"A"_s, u"1.5"_s}, {u"B"_s, u"<null>"_s}, {u"C"_s, u"12.5"_s}, {u"D"_s, u"4"_s}}));
}

TEST_F(ImportTest, AnUnreachableServerAfterAPostEndsTheImportWithACount)
{
    int posts = 0;
    // The after-post hook of the synchronisation ends in a silent abort when it cannot reach the
    // server; the row was stored all the same.
    clients->addHandler(DatasetEvent::AfterPost, [&posts](Dataset &) {
        if (++posts == 2)
            throw SilentAbort();
    });
    const Sheet rows{{u"Een"_s}, {u"Twee"_s}, {u"Drie"_s}};
    auto *dialog = new TFImportOG(sheetOf(rows), *clients);
    expectContains(loadAndImportUntilStopped(*dialog, 3),
                   {u"na regel 2"_s, u"server"_s, u"2 regel(s) zijn opgeslagen"_s});
    EXPECT_EQ(storedRows(db, u"opdrachtgever"_s, {u"naam"_s}), (Sheet{{u"Een"_s}, {u"Twee"_s}}));
    EXPECT_EQ(gridOf(*dialog).size(), 1);
    EXPECT_EQ(dialog->cellText(1, 1), u"Drie");

    // A hook that fails before the statement leaves nothing half-edited either.
    clients->addHandler(DatasetEvent::BeforePost, [](Dataset &) { throw Error(u"kapot"_s); });
    auto message = answerNextMessage();
    dialog->BitBtnImport->click();
    expectContains(*message, {u"bij regel 1: kapot"_s, u"Er is niets opgeslagen"_s});
    EXPECT_EQ(clients->state(), DatasetState::Browse);
    EXPECT_EQ(dialog->cellText(1, 1), u"Drie");
    delete dialog;
}

TEST(ReadWithProgress, ReadsOnAThreadOfItsOwnAndPassesErrorsOn)
{
    QTemporaryDir dir;
    const QString good = dir.path() + u"/goed.xlsx"_s;
    lxw_workbook *wb = workbook_new(good.toLocal8Bit().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "Moer", nullptr);
    worksheet_write_number(ws, 0, 1, 1.25, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const std::optional<SheetData> sheet = readSheetWithProgress(good, nullptr);
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(sheet->cell(1, 1), u"Moer");
    EXPECT_EQ(sheet->cell(1, 2), u"1,25");

    const QString bad = dir.path() + u"/slecht.xlsx"_s;
    writeFile(bad, "geen werkboek");
    EXPECT_THROW(readSheetWithProgress(bad, nullptr), Error);
}

} // namespace
} // namespace klusvel::test
