/*
 * Tests of FinancieelPage, the page whose grids show one work order's week hours, used parts,
 * needed parts and money totals. Before each test the fixture empties the shared model returned by
 * werkbon() and sets up the four grids. Each test then fills the model directly, calls
 * Bereken_Totalen where amounts matter, and calls one of the Intern_2_Grid_* methods to copy the
 * model into a grid. Cells are read back through FinancieelPage::cellText. The drawing test paints
 * a grid into an image and measures its dark pixels, and the click test sends mouse clicks to the
 * week grid's viewport. The last test loads records through a BonDatabase table, whose AfterScroll
 * handler refills the page registered with setFinancieelPage.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "bontestdb.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"
#include "workorder/model.h"

using namespace klusvel;

namespace {

class FinancieelPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // werkbon() hands out one model shared by every test, so values left by an earlier test
        // would leak into this one's grids without the reset.
        werkbon().resetModel();
        // The four Init_ calls write the headings and sizes that the layout test checks and that
        // every fill leaves in place, such as row 0 and column 0 of the week grid.
        page.Init_StringGridWeek();
        page.Init_StringGridGebruikt();
        page.Init_StringGridBenodigd();
        page.Init_StringGridTot();
    }
    // The last test registers this page with setFinancieelPage. Unregistering it here keeps that
    // pointer from outliving the page member.
    void TearDown() override { setFinancieelPage(nullptr); }

    // The helper takes the column before the row, the reverse of QTableWidget::item(row, col), and
    // every test in this file passes them in that order.
    static QString cell(const QTableWidget *grid, int col, int row) { return FinancieelPage::cellText(grid, col, row); }

    // The cell's rectangle in the grid widget's own coordinates.
    static QRect cellRect(QTableWidget *grid, int col, int row)
    {
        // visualItemRect answers in viewport coordinates. Mapping the top-left corner to the grid
        // gives the rectangle in the coordinates of the image that grid->render paints.
        const QRect r = grid->visualItemRect(grid->item(row, col));
        return QRect(grid->viewport()->mapTo(grid, r.topLeft()), r.size());
    }

    static void clickCell(QTableWidget *grid, int col, int row)
    {
        // Clicks go to the viewport because it, not the table widget, receives the mouse events
        // for the cells. The cell's centre keeps the click away from the grid lines.
        const QRect r = grid->visualItemRect(grid->item(row, col));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    FinancieelPage page;
};

TEST_F(FinancieelPageTest, LayoutAndFixedTexts)
{
    struct Expect {
        const char *name;
        QRect geometry;
        int columns, rows;
    };
    // Each grid has a fixed place and size on the page, and the width check below depends on these
    // widths.
    const Expect grids[] = {
        {"StringGridWeek", QRect(8, 24, 443, 93), 10, 6},
        {"StringGridGebruikt", QRect(8, 136, 443, 93), 5, 14},
        {"StringGridBenodigd", QRect(8, 248, 443, 93), 5, 14},
        {"StringGridTot", QRect(342, 360, 107, 48), 2, 3},
    };
    for (const Expect &e : grids) {
        SCOPED_TRACE(e.name);
        auto *grid = page.findChild<QTableWidget *>(QString::fromLatin1(e.name));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->geometry(), e.geometry);
        EXPECT_EQ(grid->columnCount(), e.columns);
        EXPECT_EQ(grid->rowCount(), e.rows);
        EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // All columns fit inside the grid, as there is no scroll bar to reach them; only the last
        // grid line may fall under the frame.
        int width = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            width += grid->columnWidth(c);
        // The summed column widths, plus a frame on both sides, may run one pixel past the widget.
        // That pixel is the last grid line, which is allowed to fall under the frame.
        EXPECT_LE(width - 1 + 2 * grid->frameWidth(), e.geometry.width());
    }
    EXPECT_EQ(page.Label17->text(), QStringLiteral("Specificatie"));
    EXPECT_EQ(page.LabelGebruikt->text(), QStringLiteral("Gebruikte onderdelen"));
    EXPECT_EQ(page.LabelGebruikt->pos(), QPoint(8, 120));
    EXPECT_EQ(page.LabelBenodigd->text(), QStringLiteral("Benodigde onderdelen"));
    EXPECT_EQ(page.LabelBenodigd->cursor().shape(), Qt::PointingHandCursor);
    // The grids' rows fit the three totals into their 48 pixels.
    EXPECT_LE(3 * page.StringGridTot->rowHeight(0) + 2 * page.StringGridTot->frameWidth(), 48);

    const QStringList weekRow{QString(),
                              QStringLiteral("Ma"),
                              QStringLiteral("Di"),
                              QStringLiteral("Wo"),
                              QStringLiteral("Do"),
                              QStringLiteral("Vr"),
                              QStringLiteral("Za"),
                              QStringLiteral("Zo"),
                              QStringLiteral("Totaal"),
                              QStringLiteral("Bedrag")};
    // Column 0 of the heading row is empty, columns 1 to 7 carry the day names and columns 8 and 9
    // carry the two total columns.
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(cell(page.StringGridWeek, c, 0), weekRow[c]);
    EXPECT_EQ(cell(page.StringGridWeek, 0, 2), QStringLiteral("Werktijd"));
    EXPECT_EQ(cell(page.StringGridWeek, 0, 5), QStringLiteral("Km"));
    EXPECT_EQ(cell(page.StringGridGebruikt, 4, 0), QStringLiteral("Bedrag"));
    EXPECT_EQ(cell(page.StringGridBenodigd, 3, 0), QStringLiteral("Prijs"));
    EXPECT_EQ(cell(page.StringGridBenodigd, 4, 0), QString());
    EXPECT_EQ(cell(page.StringGridTot, 0, 1), QStringLiteral("BTW %"));
    // Only the difference between the two widths is fixed, 60 - 38 = 22 and 233 - 38 = 195. The
    // check therefore still holds if every column grows by the same amount.
    EXPECT_EQ(page.StringGridWeek->columnWidth(0) - page.StringGridWeek->columnWidth(1), 60 - 38);
    EXPECT_EQ(page.StringGridGebruikt->columnWidth(2) - page.StringGridGebruikt->columnWidth(1), 233 - 38);
}

TEST_F(FinancieelPageTest, WeekGridShowsHoursOnlyWhereThereAreAny)
{
    // The date is stored as day-month-year, and the week grid shows only its first five characters
    // in row 1.
    werkbon().dagen[3] = QStringLiteral("05-03-2021");
    werkbon().uren[3][1] = 7.5;
    werkbon().uren[1][1] = 12.5;
    // The total of 7.5 + 12.5 + 5.25 = 25.25 hours shows as 25:15, and its amount is 25.25 x 40 =
    // 1010,00 with a decimal comma.
    werkbon().uren[2][1] = 5.25; // 25.25 hours of work in the week
    werkbon().kms[5] = 42;
    werkbon().W_uurprijs[1] = 40.0;
    werkbon().Bereken_Totalen();
    page.Intern_2_Grid_Week();

    EXPECT_EQ(cell(page.StringGridWeek, 3, 1), QStringLiteral("05-03"));
    EXPECT_EQ(cell(page.StringGridWeek, 3, 2), QStringLiteral("07:30"));
    // Overtime, travel and km are zero on day 3, so their cells stay empty rather than showing
    // 00:00 or 0.
    EXPECT_EQ(cell(page.StringGridWeek, 3, 3), QString());
    EXPECT_EQ(cell(page.StringGridWeek, 3, 4), QString());
    EXPECT_EQ(cell(page.StringGridWeek, 3, 5), QString());
    // Day 4 has hours but no date, so its date cell stays empty.
    EXPECT_EQ(cell(page.StringGridWeek, 4, 1), QString());
    EXPECT_EQ(cell(page.StringGridWeek, 5, 5), QStringLiteral("42"));
    EXPECT_EQ(cell(page.StringGridWeek, 8, 2), QStringLiteral("25:15"));
    EXPECT_EQ(cell(page.StringGridWeek, 8, 5), QStringLiteral("42"));
    EXPECT_EQ(cell(page.StringGridWeek, 9, 2), QStringLiteral("1010,00"));
}

TEST_F(FinancieelPageTest, HoursWithoutATimeOfDayShowWithoutStoppingTheFill)
{
    // What a device may send: a negative day, a value beyond any clock, a day of travel in the
    // far future. The conversions refuse them; the page shows them and goes on to the money.
    struct Case {
        double werk, over, reis;
        const char16_t *werkDay, *werkTotal, *overTotal, *reisTotal;
    };
    // Each row holds the inputs for work, overtime and travel hours on day 1, then the expected
    // day cell and the three week totals. A negative day value leaves its cell empty while the
    // total still shows its sign.
    const Case cases[] = {
        {-0.5, 0.0, 0.0, u"", u"-00:30", u"00:00", u"00:00"},
        {-30.25, 2.0, 0.0, u"", u"-30:15", u"02:00", u"00:00"},
        {-0.001, 0.0, 0.0, u"", u"00:00", u"00:00", u"00:00"}, // rounds to no minutes: no sign
        {0.0, 0.0, 1e300, u"", u"00:00", u"00:00", u"1E300"},
        {0.0, -1e300, 0.0, u"", u"00:00", u"-1E300", u"00:00"},
        {std::numeric_limits<double>::infinity(), 0.0, 0.0, u"INF", u"INF", u"00:00", u"00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.werk << " " << c.over << " " << c.reis);
        werkbon().resetModel();
        werkbon().uren[1][1] = c.werk;
        werkbon().uren[1][2] = c.over;
        werkbon().uren[1][3] = c.reis;
        werkbon().W_uurprijs[1] = 10.0;
        werkbon().BedragEx = 0.0;
        // This marker proves that Intern_2_Grid_Tot ran after the odd week and overwrote the
        // totals grid.
        FinancieelPage::setCellText(page.StringGridTot, 1, 0, QStringLiteral("previous"));
        werkbon().Bereken_Totalen();
        ASSERT_NO_THROW(page.Intern_2_Grid_Week());
        page.Intern_2_Grid_Tot();
        EXPECT_EQ(cell(page.StringGridWeek, 1, 2), QString::fromUtf16(c.werkDay));
        EXPECT_EQ(cell(page.StringGridWeek, 8, 2), QString::fromUtf16(c.werkTotal));
        EXPECT_EQ(cell(page.StringGridWeek, 8, 3), QString::fromUtf16(c.overTotal));
        EXPECT_EQ(cell(page.StringGridWeek, 8, 4), QString::fromUtf16(c.reisTotal));
        // The expectation is built from whatever BedragEx the model computed, so it also covers
        // the infinite case, where the amount is not a normal number.
        EXPECT_EQ(cell(page.StringGridTot, 1, 0), formatFixed(werkbon().BedragEx, 8));
    }
    // Only the infinite work case is still loaded after the loop, and its amount of INF x 10 shows
    // as INF.
    EXPECT_EQ(cell(page.StringGridWeek, 9, 2), QStringLiteral("INF"));
}

TEST_F(FinancieelPageTest, AnEmptyWeekShowsZeroTotals)
{
    // Row 1 of the total columns is never written.
    FinancieelPage::setCellText(page.StringGridWeek, 8, 1, QStringLiteral("x"));
    // This stale text must be cleared, since a day with zero hours shows an empty cell.
    FinancieelPage::setCellText(page.StringGridWeek, 2, 2, QStringLiteral("old"));
    werkbon().Bereken_Totalen();
    page.Intern_2_Grid_Week();
    page.Intern_2_Grid_Tot();

    for (int r = 2; r <= 4; ++r)
        EXPECT_EQ(cell(page.StringGridWeek, 8, r), QStringLiteral("00:00"));
    // The km total shows a bare 0, while the hour totals use the 00:00 clock form and the amounts
    // use two decimals.
    EXPECT_EQ(cell(page.StringGridWeek, 8, 5), QStringLiteral("0"));
    for (int r = 2; r <= 5; ++r)
        EXPECT_EQ(cell(page.StringGridWeek, 9, r), QStringLiteral("0,00"));
    EXPECT_EQ(cell(page.StringGridWeek, 8, 1), QStringLiteral("x"));
    EXPECT_EQ(cell(page.StringGridWeek, 2, 2), QString());
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cell(page.StringGridTot, 1, r), QStringLiteral("0,00"));
}

TEST_F(FinancieelPageTest, TotalsGrid)
{
    werkbon().BedragEx = 425.0;
    werkbon().BedragBTW = 89.25;
    werkbon().BedragInc = 514.25;
    // The three totals go down column 1, with ex, VAT and inc in rows 0 to 2. The row headings in
    // column 0 are left as they were.
    page.Intern_2_Grid_Tot();
    EXPECT_EQ(cell(page.StringGridTot, 1, 0), QStringLiteral("425,00"));
    EXPECT_EQ(cell(page.StringGridTot, 1, 1), QStringLiteral("89,25"));
    EXPECT_EQ(cell(page.StringGridTot, 1, 2), QStringLiteral("514,25"));
    EXPECT_EQ(cell(page.StringGridTot, 0, 1), QStringLiteral("BTW %"));
}

TEST_F(FinancieelPageTest, PartGridsEmptyTheRowsAfterTheList)
{
    // Entry j lands in grid row j + 1. Its columns are order number, count, description, price and
    // amount. Entry 2 has amount 2 x 2 x 1.5 = 6.0, which shows as 6,00.
    for (int j = 0; j < 3; ++j)
        werkbon().MijnGB[kLijstGebruikt][j] =
            TOnderdeel{QStringLiteral("B%1").arg(j), j, QStringLiteral("Deel %1").arg(j), j * 1.5, j * j * 1.5};
    werkbon().GBCnt[kLijstGebruikt] = 3;
    page.Intern_2_Grid_G();
    EXPECT_EQ(cell(page.StringGridGebruikt, 0, 3), QStringLiteral("B2"));
    // Unlike the week grid, a zero count and a zero price still show here, as 0 and 0,00.
    EXPECT_EQ(cell(page.StringGridGebruikt, 1, 1), QStringLiteral("0"));
    EXPECT_EQ(cell(page.StringGridGebruikt, 3, 1), QStringLiteral("0,00"));
    EXPECT_EQ(cell(page.StringGridGebruikt, 4, 3), QStringLiteral("6,00"));

    // Shrinking the list from 3 to 2 entries must empty row 3 and every row after it, up to the
    // last row 13.
    werkbon().GBCnt[kLijstGebruikt] = 2;
    page.Intern_2_Grid_G();
    EXPECT_EQ(cell(page.StringGridGebruikt, 2, 2), QStringLiteral("Deel 1"));
    for (int r = 3; r <= 13; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(cell(page.StringGridGebruikt, c, r), QString()) << c << ", " << r;
    // The heading row is kept while the rows after the list are emptied.
    EXPECT_EQ(cell(page.StringGridGebruikt, 0, 0), QStringLiteral("Bestelnr"));
}

TEST_F(FinancieelPageTest, NeededGridHasNoAmount)
{
    FinancieelPage::setCellText(page.StringGridBenodigd, 4, 1, QStringLiteral("old"));
    werkbon().MijnGB[kLijstBenodigd][0] = TOnderdeel{QStringLiteral("N1"), 4, QStringLiteral("Filter"), 2.5, 10.0};
    werkbon().GBCnt[kLijstBenodigd] = 1;
    page.Intern_2_Grid_B();
    EXPECT_EQ(cell(page.StringGridBenodigd, 0, 1), QStringLiteral("N1"));
    EXPECT_EQ(cell(page.StringGridBenodigd, 1, 1), QStringLiteral("4"));
    EXPECT_EQ(cell(page.StringGridBenodigd, 2, 1), QStringLiteral("Filter"));
    EXPECT_EQ(cell(page.StringGridBenodigd, 3, 1), QStringLiteral("2,50"));
    // The fifth column is not written for a listed part ...
    EXPECT_EQ(cell(page.StringGridBenodigd, 4, 1), QStringLiteral("old"));
    // ... and is emptied with the rest of a row after the list.
    FinancieelPage::setCellText(page.StringGridBenodigd, 4, 2, QStringLiteral("old"));
    page.Intern_2_Grid_B();
    EXPECT_EQ(cell(page.StringGridBenodigd, 4, 2), QString());
}

// Columns of `image` inside `rect` that hold dark pixels.
std::pair<int, int> inkRange(const QImage &image, const QRect &rect)
{
    // Both bounds stay -1 when the rectangle holds no dark pixel, which the callers treat as
    // nothing drawn.
    int first = -1;
    int last = -1;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                // A column counts once as soon as it has one dark pixel, so the scan moves on to
                // the next x.
                break;
            }
    return {first, last};
}

TEST_F(FinancieelPageTest, AmountsEndSixPixelsBeforeTheCellEdge)
{
    werkbon().MijnGB[kLijstGebruikt][0] = TOnderdeel{QStringLiteral("B1"), 1, QStringLiteral("Pomp"), 1234.5, 1234.5};
    werkbon().GBCnt[kLijstGebruikt] = 1;
    page.Intern_2_Grid_G();
    page.show();
    QTableWidget *grid = page.StringGridGebruikt;
    // Clearing the current item and the selection keeps any highlight from darkening the measured
    // cells.
    grid->setCurrentItem(nullptr);
    grid->clearSelection();

    QImage image(grid->size(), QImage::Format_ARGB32);
    // The image is filled white first, so anything the grid does not paint cannot be taken for
    // ink.
    image.fill(Qt::white);
    grid->render(&image);

    for (const int col : {3, 4}) {
        SCOPED_TRACE(col);
        ASSERT_EQ(cell(grid, col, 1), QStringLiteral("1234,50"));
        const QRect r = cellRect(grid, col, 1);
        const int edge = r.left() + r.width(); // first pixel past the cell
        const auto [first, last] = inkRange(image, r);
        ASSERT_GE(first, 0) << "nothing drawn";
        // The text must end 1 to 3 pixels inside a 6-pixel right margin, which leaves room for a
        // glyph's side bearing. For example, a cell at x 300 that is 100 wide has its edge at 400,
        // so the last ink must fall between x 391 and 393.
        EXPECT_LE(last, edge - 6 - 1);
        EXPECT_GE(last, edge - 6 - 3);
        const int advance = QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("1234,50"));
        // The text starts where a right-aligned run of its advance width would start, give or take
        // two pixels.
        EXPECT_NEAR(first, edge - 6 - advance, 2);
    }
    // The description keeps the grid's own left-aligned drawing.
    const QRect omschr = cellRect(grid, 2, 1);
    const auto [first, last] = inkRange(image, omschr);
    ASSERT_GE(first, 0);
    EXPECT_LT(first, omschr.left() + 8);
    EXPECT_LT(last, omschr.left() + omschr.width() / 2);
}

TEST_F(FinancieelPageTest, DayHeadingsReportTheirDay)
{
    page.show();
    std::vector<int> hooked;
    // Both the callback member and the signal report a click, and both are checked.
    page.onDayHeadingClicked = [&hooked](int day) { hooked.push_back(day); };
    QSignalSpy spy(&page, &FinancieelPage::dayHeadingClicked);

    clickCell(page.StringGridWeek, 3, 0); // "Wo"
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
    EXPECT_EQ(hooked, std::vector<int>{3});

    // The total columns, the empty corner cell and any cell below row 0 must not report a day.
    clickCell(page.StringGridWeek, 8, 0); // "Totaal"
    clickCell(page.StringGridWeek, 9, 0); // "Bedrag"
    clickCell(page.StringGridWeek, 0, 0);
    clickCell(page.StringGridWeek, 0, 2); // a row heading
    clickCell(page.StringGridWeek, 3, 2); // a day's hours
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(hooked.size(), 1u);

    clickCell(page.StringGridWeek, 7, 0); // "Zo"
    // Column 7 reports day 7, so the column index is the day number from 1 to 7.
    EXPECT_EQ(hooked, (std::vector<int>{3, 7}));
}

TEST_F(FinancieelPageTest, MovingInTheWorkOrderTableRefillsTheGrids)
{
    test::BonDatabase db;
    db.insertBon({{QStringLiteral("id"), QStringLiteral("A")},
                  {QStringLiteral("werk1"), 7.5},
                  {QStringLiteral("uurprijswerk"), 40.0},
                  {QStringLiteral("percob"), 21.0},
                  {QStringLiteral("numodd"), 3},
                  {QStringLiteral("numnodig"), 1},
                  {QStringLiteral("bestelnr1"), QStringLiteral("P1")},
                  {QStringLiteral("aantal1"), 2},
                  {QStringLiteral("prijs1"), 12.5},
                  {QStringLiteral("bestelnr2"), QStringLiteral("P2")},
                  {QStringLiteral("bestelnr3"), QStringLiteral("P3")},
                  {QStringLiteral("bestelnr4"), QStringLiteral("N1")},
                  {QStringLiteral("aantal4"), 1},
                  {QStringLiteral("prijs4"), 99.0}});
    db.insertBon({{QStringLiteral("id"), QStringLiteral("B")},
                  {QStringLiteral("reis2"), 1.0},
                  {QStringLiteral("numodd"), 1},
                  {QStringLiteral("bestelnr1"), QStringLiteral("Q1")}});
    setFinancieelPage(&page);
    // Opening the table moves to the first record, which fires AfterScroll. The handler then loads
    // record A into the model and fills the registered page.
    db.table->addHandler(DatasetEvent::AfterScroll, BontableAfterScroll);
    db.table->open();

    // Record A has numodd 3 and numnodig 1, so slots 1 to 3 are used parts and slot 4, N1, is the
    // one needed part.
    EXPECT_EQ(cell(page.StringGridWeek, 1, 2), QStringLiteral("07:30"));
    EXPECT_EQ(cell(page.StringGridGebruikt, 0, 3), QStringLiteral("P3"));
    EXPECT_EQ(cell(page.StringGridGebruikt, 4, 1), QStringLiteral("25,00"));
    EXPECT_EQ(cell(page.StringGridBenodigd, 0, 1), QStringLiteral("N1"));
    // The used part is in the totals already: 7.5 x 40 + 2 x 12.5 = 325.
    EXPECT_EQ(cell(page.StringGridTot, 1, 0), QStringLiteral("325,00"));
    // The 325 ex plus 21 % VAT of 68.25 gives 393.25 including VAT.
    EXPECT_EQ(cell(page.StringGridTot, 1, 2), QStringLiteral("393,25"));

    // Record B has one hour of travel on day 2, one used part without a price, and no needed part,
    // so every total is zero.
    db.table->next();
    EXPECT_EQ(cell(page.StringGridWeek, 1, 2), QString());
    EXPECT_EQ(cell(page.StringGridWeek, 2, 4), QStringLiteral("01:00"));
    EXPECT_EQ(cell(page.StringGridGebruikt, 0, 1), QStringLiteral("Q1"));
    EXPECT_EQ(cell(page.StringGridGebruikt, 0, 2), QString());
    EXPECT_EQ(cell(page.StringGridBenodigd, 0, 1), QString());
    EXPECT_EQ(cell(page.StringGridTot, 1, 0), QStringLiteral("0,00"));

    // Without a page the move still loads the model and touches no grid.
    setFinancieelPage(nullptr);
    // Record A's three used parts are back in the model, while the grid still shows record B's Q1.
    db.table->first();
    EXPECT_EQ(werkbon().GBCnt[kLijstGebruikt], 3);
    EXPECT_EQ(cell(page.StringGridGebruikt, 0, 1), QStringLiteral("Q1"));
}

} // namespace
