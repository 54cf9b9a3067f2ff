/*
 * Tests TCRDBGrid, the data grid bound to a Dataset, together with the grid layout files. PartGrid
 * builds a test database with numbered parts, opens the "onderdeel" dataset, binds the grid to it
 * and shows it. It resolves a field name to a model column so that clicks and pixel samples can be
 * aimed at cells. The tests cover the visible columns, row colours by parity and mark, and marks
 * made by clicking and by markCurrentRow that follow their records through deletes and a VACUUM.
 * They also cover sorting by title clicks, keeping grid and dataset on the same row, error
 * handling when a post fails, the Ctrl+Delete confirmation, and saving, loading and rejecting .gri
 * layout files, both directly and through the main window's start-up and shut-down.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

#include "../shell/listtestdb.h"
#include "data/errors.h"
#include "data/globals.h"
#include "shell/application.h"
#include "shell/gridlayout.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;
using namespace Qt::Literals::StringLiterals;
using klusvel::test::ListDatabase;

namespace {

// Expected background colours. Rows are counted from one, so grid row 0 is odd. A marked row takes
// kMarked whatever its parity.
const QColor kOdd(227, 238, 253);
const QColor kEven(255, 255, 255);
const QColor kMarked(255, 223, 109);

/// A part grid on six parts, shown on the offscreen screen.
struct PartGrid {
    // The grid is bound only after the dataset is opened, and it is shown so that visualRect and
    // grab have real geometry to work on.
    explicit PartGrid(int parts = 6)
    {
        db.addParts(parts);
        table = db.dataset(u"onderdeel"_s);
        table->open();
        grid.setDataset(table.get());
        grid.resize(700, 300);
        grid.show();
    }

    // Linear search over the model's columns by field name. It returns a logical column index,
    // which stays the same when the user drags sections around, or -1 when the field is not shown.
    int column(const QString &field) const
    {
        const auto &cols = grid.datasetModel()->columns();
        for (int c = 0; c < static_cast<int>(cols.size()); ++c)
            if (cols[static_cast<std::size_t>(c)].field == field)
                return c;
        return -1;
    }

    QPoint cellCentre(int row, const QString &field = u"bestelnr"_s) const
    {
        // The centre of the cell's visual rectangle in viewport coordinates, used as the click
        // point for mouse events.
        return grid.visualRect(grid.model()->index(row, column(field))).center();
    }

    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cellCentre(row));
    }

    void clickTitle(const QString &field)
    {
        QHeaderView *titles = grid.horizontalHeader();
        const int c = column(field);
        QTest::mouseClick(
            titles->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(titles->sectionViewportPosition(c) + titles->sectionSize(c) / 2, titles->height() / 2));
    }

    /// The background of a row as painted: a pixel near the right end of its bestelnr cell.
    QColor background(int row) const
    {
        const QImage shot = grid.viewport()->grab().toImage();
        const QRect r = grid.visualRect(grid.model()->index(row, column(u"bestelnr"_s)));
        // The sample is taken a few pixels inside the cell's right edge, clear of its border.
        return shot.pixelColor(r.right() - 4, r.center().y());
    }

    QStringList markedIds() const
    {
        QStringList ids;
        for (const Bookmark &b : grid.marks()) {
            const int row = table->rowOfBookmark(b);
            // A mark whose bookmark no longer resolves to a row shows up as "?" instead of being
            // skipped, so a stale mark makes the id list comparison fail.
            ids << (row < 0 ? u"?"_s : table->rowValue(row, table->fieldIndex(u"id"_s)).toString());
        }
        return ids;
    }

    ListDatabase db;
    std::unique_ptr<Dataset> table;
    TCRDBGrid grid;
};

} // namespace

TEST(TCRDBGrid, ShowsTheVisibleFieldsReadOnly)
{
    PartGrid p;
    QStringList fields;
    for (const GridColumn &c : p.grid.columns())
        fields << c.field;
    // Four visible fields in this order. The id field of the dataset is not among them.
    EXPECT_EQ(fields, (QStringList{u"bestelnr"_s, u"omschr"_s, u"prijs"_s, u"synced"_s}));
    EXPECT_EQ(p.grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(p.grid.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(p.grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // Opening the grid puts its current index on the dataset's first row.
    EXPECT_EQ(p.grid.currentIndex().row(), 0);
}

TEST(TCRDBGrid, PaintsRowsByParityAndMarkedRowsOrange)
{
    PartGrid p;
    p.table->moveTo(1);
    p.grid.markCurrentRow();
    p.table->moveTo(4);
    p.grid.markCurrentRow();
    // Rows 0 to 5 alternate odd/even. Marking rows 1 and 4 overrides their parity colour, and
    // clearing the marks brings row 1 back to even and row 4 back to odd.
    const QColor expected[] = {kOdd, kMarked, kOdd, kEven, kMarked, kEven};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(p.background(row), expected[row]) << "row " << row;
    p.grid.clearMarks();
    EXPECT_EQ(p.background(1), kEven);
    EXPECT_EQ(p.background(4), kOdd);
}

TEST(TCRDBGrid, DrawsBooleanFieldsAsCheckBoxesOnTheRowColour)
{
    PartGrid p;
    p.db.exec(u"UPDATE onderdeel SET synced = 1 WHERE id = 'ID03'"_s);
    p.table->refresh();
    // Draws a single synced cell through GlobalDrawColumnCellCR into a 60x20 transparent image.
    // Pixel (0,0) shows the row background, and the centre (30,10) falls on the check box.
    const auto render = [&](int row) {
        QImage image(60, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&p.grid);
        option.rect = image.rect();
        GlobalDrawColumnCellCR(p.grid, &painter, option, p.grid.model()->index(row, p.column(u"synced"_s)));
        return image;
    };
    const QImage unticked = render(0); // n = 1, synced false
    const QImage ticked = render(2);   // n = 3, synced true
    // Row 1 is used only to check that the cell is filled with the even row colour.
    const QImage tickedEven = render(1);
    EXPECT_EQ(unticked.pixelColor(0, 0), kOdd);
    EXPECT_EQ(ticked.pixelColor(0, 0), kOdd);
    EXPECT_EQ(tickedEven.pixelColor(0, 0), kEven);
    EXPECT_EQ(ticked.pixelColor(2, 10), kOdd); // beside the centred box
    EXPECT_NE(ticked, unticked);
    EXPECT_NE(ticked.pixelColor(30, 10), kOdd); // the box itself
}

TEST(TCRDBGrid, ClickMarksOneRowAndCtrlClickToggles)
{
    PartGrid p;
    QSignalSpy down(&p.grid, &TCRDBGrid::mouseDown);
    // A plain click moves the dataset to the row and replaces all marks with that one record.
    p.click(2);
    EXPECT_EQ(p.table->currentRow(), 2);
    EXPECT_EQ(p.markedIds(), QStringList{u"ID03"_s});
    p.click(4, Qt::ControlModifier);
    p.click(0, Qt::ControlModifier);
    // Ctrl+click appends marks in click order and also makes the clicked row current. A second
    // Ctrl+click on row 4 removes ID05 and leaves the others in their order.
    EXPECT_EQ(p.markedIds(), (QStringList{u"ID03"_s, u"ID05"_s, u"ID01"_s}));
    EXPECT_EQ(p.table->currentRow(), 0);
    p.click(4, Qt::ControlModifier);
    EXPECT_EQ(p.markedIds(), (QStringList{u"ID03"_s, u"ID01"_s}));
    p.click(5);
    EXPECT_EQ(p.markedIds(), QStringList{u"ID06"_s});

    // Five clicks so far. The second signal is the first Ctrl+click, on row 4, and it carries the
    // button, the modifiers and the viewport position.
    ASSERT_EQ(down.count(), 5);
    EXPECT_EQ(down.at(1).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(down.at(1).at(1).value<Qt::KeyboardModifiers>(), Qt::ControlModifier);
    EXPECT_EQ(down.at(1).at(2).toPoint(), p.cellCentre(4));

    // A press below the last row moves nothing and marks nothing, but still reaches the handler.
    QTest::mouseClick(p.grid.viewport(), Qt::LeftButton, {}, QPoint(5, p.grid.viewport()->height() - 2));
    // The press lands in the empty viewport below six rows. It adds a sixth mouseDown, but the
    // single mark stays unchanged.
    EXPECT_EQ(down.count(), 6);
    EXPECT_EQ(p.markedIds(), QStringList{u"ID06"_s});
}

TEST(TCRDBGrid, MarkCurrentRowAddsInOrderAndDeletedRowsLoseTheirMark)
{
    PartGrid p;
    for (int row : {3, 1, 4}) {
        p.table->moveTo(row);
        p.grid.markCurrentRow();
    }
    // Row 4 is still current, so this second call adds no duplicate mark.
    p.grid.markCurrentRow(); // twice the same row: one mark
    EXPECT_EQ(p.markedIds(), (QStringList{u"ID04"_s, u"ID02"_s, u"ID05"_s}));

    p.table->moveTo(1);
    p.table->remove();
    // Removing row 1 (ID02) drops its mark. The other marks are kept by record, not by row number.
    EXPECT_EQ(p.markedIds(), (QStringList{u"ID04"_s, u"ID05"_s}));
    EXPECT_TRUE(p.grid.isRowMarked(2)); // ID04 moved up one row
    EXPECT_FALSE(p.grid.isRowMarked(1));

    p.grid.dropMark(p.table->rowBookmark(2));
    EXPECT_EQ(p.markedIds(), QStringList{u"ID05"_s});

    p.table->close();
    // Closing the dataset clears every mark, and reopening it restores none.
    EXPECT_TRUE(p.grid.marks().isEmpty());
    p.table->open();
    EXPECT_TRUE(p.grid.marks().isEmpty());
    // Row 3 now holds ID05, which was marked before the close, so it must paint with its plain
    // even colour.
    EXPECT_EQ(p.background(3), kEven);
}

TEST(TCRDBGrid, MarksFollowTheirRecordsThroughAVacuum)
{
    PartGrid p;
    // Without an index VACUUM renumbers the rows after the gap the deletion leaves.
    p.db.exec(u"DROP INDEX onderdeel_id"_s);
    // With both indexes gone, the row order and rowids come from the table alone, so VACUUM can
    // change the rowids that bookmarks hold.
    p.db.exec(u"DROP INDEX onderdeel_bestelnr"_s);
    p.table->moveTo(0);
    p.table->remove();
    for (int row : {2, 4}) {
        p.table->moveTo(row);
        p.grid.markCurrentRow();
    }
    p.table->moveTo(3);
    // After ID01 is deleted the rows are ID02 to ID06, so rows 2 and 4 are ID04 and ID06, and ID05
    // at row 3 is current.
    ASSERT_EQ(p.markedIds(), (QStringList{u"ID04"_s, u"ID06"_s}));

    vacuumKeepingRecords(QSqlDatabase::database(p.db.connection), {p.table.get()});

    // The same records stay marked after the VACUUM, and the dataset and grid remain on ID05 at
    // row 3.
    EXPECT_EQ(p.markedIds(), (QStringList{u"ID04"_s, u"ID06"_s}));
    EXPECT_TRUE(p.grid.isRowMarked(2));
    EXPECT_FALSE(p.grid.isRowMarked(3));
    EXPECT_EQ(p.table->asString(u"id"_s), u"ID05"_s);
    EXPECT_EQ(p.grid.currentIndex().row(), 3);
}

TEST(TCRDBGrid, TitleClickSortsAndASecondClickReverses)
{
    PartGrid p;
    p.table->moveTo(1); // ID02, price 20
    p.grid.horizontalHeader()->resizeSection(p.column(u"omschr"_s), 123);
    // The column width and the moved position are set up front so that later checks can show that
    // sorting re-reads the rows without resetting the user's arrangement.
    p.grid.horizontalHeader()->moveSection(p.grid.horizontalHeader()->visualIndex(p.column(u"prijs"_s)), 0);

    p.clickTitle(u"prijs"_s);
    EXPECT_EQ(p.table->sortField(), u"prijs"_s);
    EXPECT_TRUE(p.table->sortAscending());
    // The prices are shown with a decimal comma.
    EXPECT_EQ(p.grid.model()->index(0, p.column(u"prijs"_s)).data().toString(), u"10,00"_s);

    p.clickTitle(u"prijs"_s);
    EXPECT_FALSE(p.table->sortAscending());
    EXPECT_EQ(p.grid.model()->index(0, p.column(u"prijs"_s)).data().toString(), u"60,00"_s);
    // The current record stays current and the grid follows it.
    EXPECT_EQ(p.table->currentRow(), 4);
    EXPECT_EQ(p.grid.currentIndex().row(), 4);
    EXPECT_EQ(p.grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Re-reading the rows keeps the user's column arrangement.
    EXPECT_EQ(p.grid.horizontalHeader()->sectionSize(p.column(u"omschr"_s)), 123);
    // columns() lists the columns in visual order, so the moved prijs column comes first.
    EXPECT_EQ(p.grid.columns().front().field, u"prijs"_s);

    p.clickTitle(u"bestelnr"_s);
    EXPECT_EQ(p.table->sortField(), u"bestelnr"_s);
    // A title click on a different field starts that field in ascending order.
    EXPECT_TRUE(p.table->sortAscending());
}

TEST(TCRDBGrid, FollowsTheDatasetAndMovesItFromTheKeyboard)
{
    PartGrid p;
    // Samples the middle of the row's section in the vertical header. A dark pixel there is taken
    // as the current-row indicator.
    const auto indicatorAt = [&](int row) {
        QHeaderView *h = p.grid.verticalHeader();
        const QImage shot = h->grab().toImage();
        return shot.pixelColor(h->width() / 2, h->sectionViewportPosition(row) + h->sectionSize(row) / 2).lightness() <
               100;
    };
    EXPECT_TRUE(indicatorAt(0));
    p.table->moveTo(3);
    EXPECT_EQ(p.grid.currentIndex().row(), 3);
    EXPECT_TRUE(indicatorAt(3));
    EXPECT_FALSE(indicatorAt(0));
    p.grid.setFocus();
    QTest::keyClick(&p.grid, Qt::Key_Down);
    EXPECT_EQ(p.table->currentRow(), 4);
    // Keyboard moves go through the grid to the dataset: Down moves to the next row and Ctrl+Home
    // moves to the first.
    QTest::keyClick(&p.grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(p.table->currentRow(), 0);

    // Moving off a changed record posts it.
    p.table->edit();
    p.table->setValue(u"omschr"_s, u"gewijzigd"_s);
    p.click(2);
    EXPECT_EQ(p.table->state(), DatasetState::Browse);
    // Clicking another row posts the pending edit of ID01 before the move, so the dataset is back
    // in Browse and the database holds the new text.
    EXPECT_EQ(p.db.stored(u"onderdeel"_s, u"ID01"_s, u"omschr"_s).toString(), u"gewijzigd"_s);
}

TEST(TCRDBGrid, AWalkKeepsTheCurrentRowInViewAndTheAreaBesideTheColumnsPlain)
{
    PartGrid p(60);
    for (int i = 1; i < 60; ++i) {
        p.table->next();
        // Each next() on the dataset must move the grid's current index to the same row and scroll
        // it fully into view.
        ASSERT_EQ(p.grid.currentIndex().row(), i);
        const QRect r = p.grid.visualRect(p.grid.currentIndex());
        ASSERT_TRUE(p.grid.viewport()->rect().contains(r)) << "row " << i;
    }
    QCoreApplication::processEvents();
    // Row 58 is part 59, an odd row.
    EXPECT_EQ(p.background(58), kOdd);
    QHeaderView *titles = p.grid.horizontalHeader();
    const int last = titles->logicalIndex(titles->count() - 1);
    const int right = titles->sectionViewportPosition(last) + titles->sectionSize(last);
    ASSERT_LT(right + 5, p.grid.viewport()->width());
    const QImage shot = p.grid.viewport()->grab().toImage();
    // The space to the right of the last column takes the viewport's Base colour, not the row's
    // parity colour.
    EXPECT_EQ(shot.pixelColor(right + 5, shot.height() / 2), p.grid.viewport()->palette().color(QPalette::Base));
}

TEST(TCRDBGrid, AMoveThatCannotPostLeavesGridAndDatasetOnTheRecord)
{
    PartGrid p;
    // Every post attempt throws, so any move off the edited record fails.
    p.table->addHandler(DatasetEvent::BeforePost, [](Dataset &) { throw Error(u"niet opgeslagen"_s); });
    p.table->edit();
    p.table->setValue(u"omschr"_s, u"gewijzigd"_s);
    QStringList shown;
    setStandardErrorSink([&shown](const QString &text) { shown << text; });
    p.grid.setFocus();
    QTest::keyClick(&p.grid, Qt::Key_Down);
    p.click(3);
    QCoreApplication::processEvents();
    setStandardErrorSink({});
    // The Down key and the click each try to post and each report once through the sink.
    // Afterwards the dataset stays on row 0 in Edit, the grid does not move and the failed click
    // marks nothing.
    EXPECT_EQ(shown, (QStringList{u"niet opgeslagen"_s, u"niet opgeslagen"_s}));
    EXPECT_EQ(p.table->currentRow(), 0);
    EXPECT_EQ(p.table->state(), DatasetState::Edit);
    EXPECT_EQ(p.grid.currentIndex().row(), 0);
    EXPECT_TRUE(p.grid.marks().isEmpty());
}

TEST(TCRDBGrid, CtrlDeleteAsksBeforeDeleting)
{
    PartGrid p;
    p.table->moveTo(2);
    p.grid.setFocus();
    // whenModalOpens acts on the next modal dialog, here answering the confirmation with Cancel,
    // so nothing is deleted.
    test::whenModalOpens([](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::Cancel)->click(); });
    QTest::keyClick(&p.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(p.table->recordCount(), 6);
    test::whenModalOpens([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        EXPECT_EQ(box->text(), u"Record verwijderen?"_s);
        box->button(QMessageBox::Ok)->click();
    });
    QTest::keyClick(&p.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(p.table->recordCount(), 5);
    // Row 2 is ID03 with rowid 3, so after the confirmed delete its bookmark no longer resolves to
    // a row.
    EXPECT_EQ(p.table->rowOfBookmark(Bookmark{3, -1}), -1); // rowid 3 (ID03) is gone
}

// --- grid layout files ---------------------------------------------------------------------------

TEST(GridLayout, RoundTripsColumnsOrderTitlesAndWidths)
{
    PartGrid p;
    // A width of 0 appears in the setup. Of the later checks, only the width of the resized column
    // is looked at.
    p.grid.setColumns({GridColumn{u"prijs"_s, u"Prijs \u20AC"_s, 90}, GridColumn{u"bestelnr"_s, u"Bestelnr"_s, 0},
                       GridColumn{u"synced"_s, u"Sync"_s, 30}});
    p.grid.horizontalHeader()->moveSection(2, 1);
    p.grid.horizontalHeader()->resizeSection(1, 140);
    const std::vector<GridColumn> shown = p.grid.columns();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].field, u"synced"_s);
    // Section 2 (synced) moves to visual position 1, and logical section 1 (bestelnr) is resized
    // to 140. In visual order the columns become prijs, synced, bestelnr, so the third entry
    // carries the width 140.
    EXPECT_EQ(shown[2].width, 140);

    const QString path = p.db.base.dataPath() + kGridLayoutOnderdeel;
    saveGridLayout(p.grid, path);
    TCRDBGrid other;
    other.setDataset(p.table.get());
    ASSERT_TRUE(loadGridLayout(other, path));
    EXPECT_EQ(other.columns(), shown);
    // A second grid on the same dataset loads the order, widths and titles from the file,
    // including a non-ASCII title.
    EXPECT_EQ(other.model()->headerData(0, Qt::Horizontal).toString(), u"Prijs \u20AC"_s);

    // Saving again replaces the file.
    other.resetColumns();
    saveGridLayout(other, path);
    TCRDBGrid third;
    third.setDataset(p.table.get());
    ASSERT_TRUE(loadGridLayout(third, path));
    // Four columns means the reset defaults were saved over the earlier three-column file.
    EXPECT_EQ(third.columns().size(), 4u);
}

TEST(GridLayout, IgnoresMissingDamagedAndUnsuitableFiles)
{
    PartGrid p;
    const auto defaults = p.grid.columns();
    const QByteArray good = gridLayoutToBytes({GridColumn{u"prijs"_s, u"Prijs"_s, 90}});
    QByteArray unknownField = good;
    unknownField.replace("\"prijs\"", "\"bestaatniet\"");
    QByteArray otherVersion = good;
    // The serialized layout contains "version": 1, and changing it to 2 has to make the load fail.
    otherVersion.replace("\"version\": 1", "\"version\": 2");
    QByteArray badWidth = good;
    badWidth.replace("90", "-5");
    // Each case makes loadGridLayout return false and leaves the grid's default columns unchanged.
    // The cases are an empty file, binary bytes, a truncated layout, an unknown field, another
    // version, a negative width, an empty column list, a JSON array and a valid layout padded to
    // over a mebibyte.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("\x00\x01\x02garbage", 10),
        good.left(good.size() / 2),
        unknownField,
        otherVersion,
        badWidth,
        gridLayoutToBytes({}),
        QByteArray("[1, 2, 3]"),
        good + QByteArray(1024 * 1024, ' '), // a layout in form, but far too large to be one
    };
    const QString path = p.db.base.dataPath() + u"og.gri"_s;
    EXPECT_FALSE(loadGridLayout(p.grid, path)); // missing
    for (const QByteArray &bytes : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_FALSE(loadGridLayout(p.grid, path)) << bytes.left(100).toStdString();
        EXPECT_EQ(p.grid.columns(), defaults);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(good);
    f.close();
    EXPECT_TRUE(loadGridLayout(p.grid, path));
    // The same path with a valid layout loads, which shows the earlier rejections came from the
    // contents of the file.
    EXPECT_EQ(p.grid.columns().size(), 1u);
}

TEST(GridLayout, AFailedWriteRaisesNamingTheFileAndLeavesNoHalfFile)
{
    PartGrid p;
    const QString missingFolder = p.db.base.path() + u"geen/kl.gri"_s;
    try {
        saveGridLayout(p.grid, missingFolder);
        FAIL() << "no error";
    } catch (const Error &e) {
        // The error text must contain the full path that could not be written.
        EXPECT_TRUE(e.text().contains(missingFolder)) << e.text().toStdString();
    }
    EXPECT_FALSE(QFile::exists(missingFolder));

    // A folder standing where the file should go: the write fails and the folder stays.
    const QString blocked = p.db.base.dataPath() + u"od.gri"_s;
    ASSERT_TRUE(QDir().mkpath(blocked + u"/inhoud"_s));
    EXPECT_THROW(saveGridLayout(p.grid, blocked), Error);
    EXPECT_TRUE(QDir(blocked + u"/inhoud"_s).exists());
    // The data folder must hold no files at all afterwards, not even a partly written or temporary
    // one.
    EXPECT_EQ(QDir(p.db.base.dataPath()).entryList(QDir::Files), QStringList());
}

TEST(GridLayout, StartUpLoadsAndShutDownWritesTheThreeGridsOfTheMainWindow)
{
    // GlobalsGuard restores the shared globals when the test ends. The paths, FMain and FGlobals
    // set here are also cleared by hand at the end, in reverse order.
    const test::GlobalsGuard restored;
    test::BaseFolder base;
    paths().Datapad = base.dataPath();
    paths().ResultDB = base.dbPath();
    auto window = std::make_unique<TFMain>();
    startup().FMain = window.get();
    auto globals = std::make_unique<TFGlobals>();
    FGlobals = globals.get();
    globals->Initialiseer_DB();
    window->bindData(*globals);
    const auto fields = [](const TCRDBGrid *grid) {
        QStringList f;
        for (const GridColumn &c : grid->columns())
            f << c.field;
        return f;
    };
    const QStringList clientDefaults = fields(test::child<TCRDBGrid>(*window, "CRDBGridOpdrachtgever"));
    const QStringList partDefaults = fields(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"));
    // The client grid's default columns leave out the id field.
    EXPECT_FALSE(clientDefaults.contains(u"id"_s));

    const auto writeFile = [&](const QString &name, const QByteArray &bytes) {
        QFile f(paths().Datapad + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    writeFile(u"kl.gri"_s,
              gridLayoutToBytes({GridColumn{u"datum"_s, u"Datum"_s, 70}, GridColumn{u"bonnr"_s, u"Bon"_s, 60}}));
    writeFile(u"og.gri"_s, "{ kapot");
    // kl.gri holds a valid two-column layout and og.gri is damaged. Only the first grid takes its
    // file; the others keep their defaults.
    Init_DBGrids(); // od.gri is missing
    EXPECT_EQ(fields(test::child<TCRDBGrid>(*window, "CRDBGridKlusvel")), (QStringList{u"datum"_s, u"bonnr"_s}));
    EXPECT_EQ(fields(test::child<TCRDBGrid>(*window, "CRDBGridOpdrachtgever")), clientDefaults);
    EXPECT_EQ(fields(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel")), partDefaults);

    Exit_DBGrids();
    for (const QString &name : {u"kl.gri"_s, u"og.gri"_s, u"od.gri"_s}) {
        QFile f(paths().Datapad + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        // Each of the three files written at shut-down must parse back into a layout.
        const auto written = gridLayoutFromBytes(f.readAll());
        ASSERT_TRUE(written.has_value()) << name.toStdString();
    }
    TCRDBGrid reread;
    reread.setDataset(&globals->OpdrachtgeverTable);
    ASSERT_TRUE(loadGridLayout(reread, paths().Datapad + u"og.gri"_s));
    EXPECT_EQ(reread.columns(), test::child<TCRDBGrid>(*window, "CRDBGridOpdrachtgever")->columns());

    // A write that fails stops there: the files before it are written, the ones after it are not.
    QFile::remove(paths().Datapad + u"kl.gri"_s);
    QFile::remove(paths().Datapad + u"og.gri"_s);
    QFile::remove(paths().Datapad + u"od.gri"_s);
    // A folder named og.gri blocks the second write.
    ASSERT_TRUE(QDir().mkpath(paths().Datapad + u"og.gri/x"_s));
    try {
        Exit_DBGrids();
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(u"og.gri"_s)) << e.text().toStdString();
    }
    EXPECT_TRUE(QFile::exists(paths().Datapad + u"kl.gri"_s));
    // The error names og.gri. kl.gri, written before it, exists and od.gri, written after it, does
    // not, so the grids are saved in the order kl, og, od and the save stops at the first failure.
    EXPECT_FALSE(QFile::exists(paths().Datapad + u"od.gri"_s));

    // The window is bound to the datasets of globals, so it is destroyed first and the globals
    // after it.
    window.reset();
    startup().FMain = nullptr;
    FGlobals = nullptr;
    globals.reset();
    paths().Datapad.clear();
    paths().ResultDB.clear();
}
