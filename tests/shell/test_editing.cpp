// Editing the current work order on the main window: the part-list operations, the parts and day
// windows, the client, mechanic and number fields, and the refusals when there is no work order.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>

#include "editingfixture.h"
#include "shell/klusvel.h"
#include "shell/tfkalender.h"
#include "shell/tfmain_edit.h"
#include "widgets/spinedit.h"
#include "workorder/bewerken.h"
#include "workorder/financieelpage.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a slot column name by appending the slot number to the stem, e.g. slot("prijs", 2) gives
// "prijs2".
QString slot(const char *stem, int s) { return QLatin1StringView(stem) + QString::number(s); }

// A work order with used parts and needed parts named by their letters; part X costs (index + 1) * 10,
// count 1; every slot after the lists holds "old".
QVariantMap workOrder(const QString &id, const QString &used, const QString &needed)
{
    // numodd and numnodig hold the lengths of the two lists. synced starts at 1 so the tests can
    // see an edit clear it.
    QVariantMap v{
        {u"id"_s, id},    {u"bonnr"_s, id},         {u"numodd"_s, used.size()}, {u"numnodig"_s, needed.size()},
        {u"synced"_s, 1}, {u"uurprijswerk"_s, 40.0}};
    // The slots hold the used parts first, then the needed ones. With used "AB" and needed "C",
    // slots 1 to 3 hold A, B and C, and from slot 4 on every slot holds "old" with price 99.
    const QString all = used + needed;
    for (int s = 1; s <= kOnderdeelSlots; ++s) {
        const bool counted = s <= all.size();
        v[slot("bestelnr", s)] = counted ? QString(all.at(s - 1)) : u"old"_s;
        v[slot("aantal", s)] = 1;
        v[slot("omschr", s)] = counted ? u"part "_s + all.at(s - 1) : u"old"_s;
        // The price is ten times the letter's place in the alphabet: A is 10, B is 20 and C is 30.
        v[slot("prijs", s)] = counted ? (all.at(s - 1).unicode() - u'A' + 1) * 10.0 : 99.0;
    }
    return v;
}

// Joins the order numbers of the first GBCnt parts of list soort as they are in memory. With the
// one-letter numbers of workOrder, this gives the list as a string such as "AC".
QString list(int soort)
{
    QString s;
    for (int j = 0; j < werkbon().GBCnt[static_cast<std::size_t>(soort)]; ++j)
        s += werkbon().MijnGB[static_cast<std::size_t>(soort)][static_cast<std::size_t>(j)].bestelnr;
    return s;
}

// Adds nothing to EditingTest; it only gives the part-list tests their own name.
class PartOperationsTest : public EditingTest {};

// One row of the table-driven test below. It holds the starting lists, the operation to run on the
// work-order and part datasets, the lists expected afterwards, and the slot value expected just
// past them.
struct PartCase {
    const char *name;
    QString used, needed;
    std::function<void(Dataset &bon, Dataset &od)> operation;
    QString usedAfter, neededAfter;
    QString slotAfterLists; // what the slot after the lists holds in the file
};

TEST_F(PartOperationsTest, ListsTotalsGridsAndRecordFollowEachOperation)
{
    // Positions are counted from 1. In "remove B", used ABC and needed DE are stored as A B C D E.
    // Removing used part 2 leaves A C D E, and slot 5 still holds E because nothing overwrites it.
    // A move keeps the total count, so the slot after the lists keeps "old". An add takes the only
    // part row, P.
    const PartCase cases[] = {
        {"remove B", u"ABC"_s, u"DE"_s, [](Dataset &bon, Dataset &) { Verwijder_GB(bon, kLijstGebruikt, 2); }, u"AC"_s,
         u"DE"_s, u"E"_s},
        {"remove the last needed", u"AB"_s, u"CD"_s,
         [](Dataset &bon, Dataset &) { Verwijder_GB(bon, kLijstBenodigd, 2); }, u"AB"_s, u"C"_s, u"D"_s},
        {"move used A to needed", u"AB"_s, u"C"_s, [](Dataset &bon, Dataset &) { Switch_GB(bon, kLijstGebruikt, 1); },
         u"B"_s, u"CA"_s, u"old"_s},
        {"move needed D to used", u"AB"_s, u"CD"_s, [](Dataset &bon, Dataset &) { Switch_GB(bon, kLijstBenodigd, 2); },
         u"ABD"_s, u"C"_s, u"old"_s},
        {"add to used", u"A"_s, u"B"_s, [](Dataset &bon, Dataset &od) { Add_GB(bon, od, kLijstGebruikt); }, u"AP"_s,
         u"B"_s, u"old"_s},
        {"add to needed", u"A"_s, u"B"_s, [](Dataset &bon, Dataset &od) { Add_GB(bon, od, kLijstBenodigd); }, u"A"_s,
         u"BP"_s, u"old"_s},
    };
    // Each case empties both tables first, so rows and the remembered work order of the previous
    // case can't leak into it.
    for (const PartCase &c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery(QSqlDatabase::database(kLocalConnection)).exec(u"DELETE FROM bon"_s);
        QSqlQuery(QSqlDatabase::database(kLocalConnection)).exec(u"DELETE FROM onderdeel"_s);
        insert(u"onderdeel"_s,
               {{u"id"_s, u"P1"_s}, {u"bestelnr"_s, u"P"_s}, {u"omschr"_s, u"Pomp"_s}, {u"prijs"_s, 7.25}}, false);
        insert(u"bon"_s, workOrder(u"W"_s, c.used, c.needed));
        Dataset &bon = globals->Bontable;
        // Runs the operation on the global work-order dataset. The add cases also read the global
        // part dataset.
        c.operation(bon, globals->OnderdeelTable);

        EXPECT_EQ(list(kLijstGebruikt), c.usedAfter);
        EXPECT_EQ(list(kLijstBenodigd), c.neededAfter);
        // Browse means the operation posted its change. Only that makes it visible to fromFile
        // below.
        EXPECT_EQ(bon.state(), DatasetState::Browse);
        // The record in the file, the counts and the slots in list order.
        EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"numodd"_s).toInt(), c.usedAfter.size());
        EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"numnodig"_s).toInt(), c.neededAfter.size());
        const QString all = c.usedAfter + c.neededAfter;
        for (int s = 1; s <= all.size(); ++s)
            EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, slot("bestelnr", s)).toString(), QString(all.at(s - 1))) << s;
        // For "remove the last needed", AB CD becomes AB C. Slots 1 to 3 hold A B C, and slot 4
        // still holds D.
        EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, slot("bestelnr", int(all.size()) + 1)).toString(), c.slotAfterLists);
        // Every operation clears synced, even when the counts don't change.
        EXPECT_FALSE(fromFile(u"bon"_s, u"W"_s, u"synced"_s).toBool());
        // The totals count the used parts as they are now; the grids show the lists.
        double used = 0;
        // Needed parts don't add to BedragEx. P costs 7.25 and the other letters cost as in
        // workOrder, so "AP" gives 10 + 7.25 = 17.25.
        for (const QChar p : c.usedAfter)
            used += p == u'P' ? 7.25 : (p.unicode() - u'A' + 1) * 10.0;
        EXPECT_DOUBLE_EQ(werkbon().BedragEx, used);
        // cellText takes the column, then the row. The last used part stands in the row equal to
        // the list's length, because data rows start at 1. The row after it must be empty.
        EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridGebruikt"), 0,
                                           int(c.usedAfter.size())),
                  c.usedAfter.isEmpty() ? QString() : QString(c.usedAfter.back()));
        EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridGebruikt"), 0,
                                           int(c.usedAfter.size()) + 1),
                  QString());
        // Every case ends with at least one needed part, so back() always has a value here.
        EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridBenodigd"), 0,
                                           int(c.neededAfter.size())),
                  QString(c.neededAfter.back()));
        // The totals grid shows BedragEx in column 1 of row 0, formatted by formatFixed with the
        // same argument as here.
        EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridTot"), 1, 0),
                  formatFixed(werkbon().BedragEx, 8));
    }
}

// The new part copies its number, description and price from the part row. Its count is 1, so its
// amount is 1 × 7.25.
TEST_F(PartOperationsTest, AnAddedPartHasCountOneAndItsPriceAsAmount)
{
    insert(u"onderdeel"_s,
           {{u"id"_s, u"P1"_s}, {u"bestelnr"_s, u"K-7"_s}, {u"omschr"_s, u"Klep"_s}, {u"prijs"_s, 7.25}}, false);
    insert(u"bon"_s, workOrder(u"W"_s, {}, {}));
    Add_GB(globals->Bontable, globals->OnderdeelTable, kLijstGebruikt);
    const TOnderdeel &p = werkbon().MijnGB[kLijstGebruikt][0];
    EXPECT_EQ(p.bestelnr, u"K-7"_s);
    EXPECT_EQ(p.omschr, u"Klep"_s);
    EXPECT_EQ(p.aantal, 1);
    EXPECT_DOUBLE_EQ(p.prijs, 7.25);
    EXPECT_DOUBLE_EQ(p.bedrag, 7.25);
    // Column 3 of row 1 shows the price with a decimal comma. The work order started empty, so the
    // part lands in slot 1 of the file.
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridGebruikt"), 3, 1), u"7,25"_s);
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"prijs1"_s).toDouble(), 7.25);
}

// --- parts window -------------------------------------------------------------------------------

class PartsWindowTest : public EditingTest {
protected:
    // B's price is set to 12.5 instead of 20, so the price shown in the window can only come from
    // the record. The financial tab is made current and the window shown so the grids have
    // on-screen cells to click.
    void SetUp() override
    {
        EditingTest::SetUp();
        QVariantMap w = workOrder(u"W"_s, u"AB"_s, u"C"_s);
        w[u"prijs2"_s] = 12.5;
        insert(u"bon"_s, w);
        test::child<QTabWidget>(*window, "PageControlKlusvel")
            ->setCurrentWidget(test::child<QWidget>(*window, "TabSheetFinancieel"));
        window->show();
    }
    // Clicks column 1 of the given row. Row 1 is the first part of a list; row 0 is not a part.
    void doubleClick(QTableWidget *grid, int row)
    {
        // As the mouse does it: the press and release of the first click, then the second click.
        const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(PartsWindowTest, OkStoresCountTimesPriceAndTheTotalsFollow)
{
    QString caption, price;
    // The callback runs while the modal parts window is open. Values read there are checked after
    // doubleClick returns.
    whenModalOpens([&](QWidget *) {
        caption = startup().FGB->windowTitle();
        price = startup().FGB->EditPrijs->text();
        EXPECT_EQ(startup().FGB->EditBestelnr->text(), u"B"_s);
        startup().FGB->SpinEditAantal->setValue(4);
        startup().FGB->EditOmschr->setText(u"Pakking"_s);
        QTest::mouseClick(startup().FGB->BitBtnOK, Qt::LeftButton);
    });
    // Row 2 of the used grid is part B, the second used part.
    doubleClick(test::child<QTableWidget>(*window, "StringGridGebruikt"), 2);
    EXPECT_EQ(caption, u"Gebruikt"_s);
    EXPECT_EQ(price, u"12,50"_s);
    // Count 4 times price 12.5 gives an amount of 50.
    EXPECT_DOUBLE_EQ(werkbon().MijnGB[kLijstGebruikt][1].bedrag, 50.0);
    // BedragEx is A's 10 plus B's new 50.
    EXPECT_DOUBLE_EQ(werkbon().BedragEx, 10.0 + 50.0);
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridGebruikt"), 4, 2), u"50,00"_s);
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"aantal2"_s).toInt(), 4);
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"prijs2"_s).toDouble(), 12.5);
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"omschr2"_s).toString(), u"Pakking"_s);
}

// Only digit keys reach the price field. Typing "a.,-7" at the end of "12,50" adds just the 7.
TEST_F(PartsWindowTest, OnlyDigitsCanBeTypedIntoThePrice)
{
    whenModalOpens([&](QWidget *) {
        QLineEdit *e = startup().FGB->EditPrijs;
        e->setFocus();
        e->setCursorPosition(int(e->text().size()));
        QTest::keyClicks(e, u"a.,-7"_s);
        EXPECT_EQ(e->text(), u"12,507"_s);
        // The comma shown can be deleted, not typed: 12,50 without it is 1250.
        e->setText(u"12,50"_s);
        e->setCursorPosition(3);
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), u"1250"_s);
        QTest::mouseClick(startup().FGB->BitBtnOK, Qt::LeftButton);
    });
    doubleClick(test::child<QTableWidget>(*window, "StringGridGebruikt"), 2);
    // The price stored is what the field held, read without the comma it lost.
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"prijs2"_s).toDouble(), 1250.0);
}

// An empty price is refused with kGeenPrijs. The window must stay open, and no edit reaches memory
// or the file.
TEST_F(PartsWindowTest, APriceThatIsNoNumberIsRefusedAndTheWindowStaysOpen)
{
    QString message;
    bool stillOpen = false;
    whenModalOpens([&](QWidget *) {
        startup().FGB->EditBestelnr->setText(u"NEW"_s);
        startup().FGB->EditPrijs->clear();
        // The capture is armed before OK is clicked, so the message shown on OK gets answered and
        // its text lands in message.
        answerMessage(message);
        QTest::mouseClick(startup().FGB->BitBtnOK, Qt::LeftButton);
        // Read after the refused OK has returned, while the window is still up.
        stillOpen = startup().FGB->isVisible();
        // Cancel closes the window, so the doubleClick below can return.
        QTest::mouseClick(startup().FGB->BitBtnCancel, Qt::LeftButton);
    });
    doubleClick(test::child<QTableWidget>(*window, "StringGridGebruikt"), 2);
    EXPECT_EQ(message, kGeenPrijs);
    EXPECT_TRUE(stillOpen);
    // Nothing of the line changed: not in memory, not on the page, not in the file.
    EXPECT_EQ(werkbon().MijnGB[kLijstGebruikt][1].bestelnr, u"B"_s);
    EXPECT_DOUBLE_EQ(werkbon().MijnGB[kLijstGebruikt][1].prijs, 12.5);
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"bestelnr2"_s).toString(), u"B"_s);
    // synced still set means nothing was posted.
    EXPECT_TRUE(fromFile(u"bon"_s, u"W"_s, u"synced"_s).toBool());
}

TEST_F(PartsWindowTest, CancelAfterTypingChangesNothing)
{
    whenModalOpens([&](QWidget *) {
        startup().FGB->EditBestelnr->setText(u"X"_s);
        startup().FGB->EditOmschr->setText(u"Y"_s);
        startup().FGB->SpinEditAantal->setValue(9);
        startup().FGB->EditPrijs->setText(u"3"_s);
        QTest::mouseClick(startup().FGB->BitBtnCancel, Qt::LeftButton);
    });
    // Row 1 of the needed grid is C, the first needed part.
    doubleClick(test::child<QTableWidget>(*window, "StringGridBenodigd"), 1);
    EXPECT_EQ(werkbon().MijnGB[kLijstBenodigd][0].bestelnr, u"C"_s);
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridBenodigd"), 0, 1), u"C"_s);
    // Browse: Cancel leaves no edit pending on the work-order dataset.
    EXPECT_EQ(globals->Bontable.state(), DatasetState::Browse);
    EXPECT_TRUE(fromFile(u"bon"_s, u"W"_s, u"synced"_s).toBool());
}

// C's count of 3 times its price of 30 gives an amount of 90. BedragEx stays A's 10 plus B's 12.5,
// because needed parts are not added to it.
TEST_F(PartsWindowTest, AnEditedNeededPartGetsItsAmountButCountsNoTotal)
{
    whenModalOpens([&](QWidget *) {
        EXPECT_EQ(startup().FGB->windowTitle(), u"Benodigd"_s);
        startup().FGB->SpinEditAantal->setValue(3);
        QTest::mouseClick(startup().FGB->BitBtnOK, Qt::LeftButton);
    });
    doubleClick(test::child<QTableWidget>(*window, "StringGridBenodigd"), 1);
    EXPECT_DOUBLE_EQ(werkbon().MijnGB[kLijstBenodigd][0].bedrag, 90.0);
    EXPECT_DOUBLE_EQ(werkbon().BedragEx, 10.0 + 12.5);
    // C is the third slot, after the two used parts, so its count is in aantal3.
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"aantal3"_s).toInt(), 3);
}

// Row 3 of the used grid is past its two parts, and row 0 of the needed grid holds no part.
// Neither click may open the parts window.
TEST_F(PartsWindowTest, ADoubleClickOnAnEmptyRowOpensNothing)
{
    doubleClick(test::child<QTableWidget>(*window, "StringGridGebruikt"), 3);
    doubleClick(test::child<QTableWidget>(*window, "StringGridBenodigd"), 0);
    // Gives a window time to open if one were going to, so its absence is meaningful.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(startup().FGB->isVisible());
}

// --- day window ---------------------------------------------------------------------------------

class DayWindowTest : public EditingTest {
protected:
    // Day 1 has 7.5 work hours, 0.25 in reis1 and 12 km. Day 2 has half an hour of work. Days 3
    // and 4 are empty.
    void SetUp() override
    {
        EditingTest::SetUp();
        insert(u"bon"_s, {{u"id"_s, u"W"_s},
                          {u"synced"_s, 1},
                          {u"uurprijswerk"_s, 40.0},
                          {u"uurprijsreis"_s, 30.0},
                          {u"dag1"_s, u"01-03-2021"_s},
                          {u"werk1"_s, 7.5},
                          {u"reis1"_s, 0.25},
                          {u"km1"_s, 12},
                          {u"werk2"_s, 0.5}});
        test::child<QTabWidget>(*window, "PageControlKlusvel")
            ->setCurrentWidget(test::child<QWidget>(*window, "TabSheetFinancieel"));
        window->show();
    }
    // Clicks the heading cell in row 0 of the week grid, in the day's column, which opens the day
    // window for that day.
    void clickHeading(int day)
    {
        QTableWidget *grid = test::child<QTableWidget>(*window, "StringGridWeek");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, day)).center());
    }
};

// From 07:30, four minus steps give 05:30, so a step is half an hour. A minus step on 00:15 leaves
// it at 00:15, and a plus step on 23:45 gives 00:15.
TEST_F(DayWindowTest, StepButtonsWorkOnTheirOwnPickerAndOkStoresTheDay)
{
    QString caption, date;
    QStringList steps;
    whenModalOpens([&](QWidget *) {
        caption = startup().FSpec->windowTitle();
        date = startup().FSpec->DateTimePicker1->text();
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(startup().FSpec->SBMin1, Qt::LeftButton);
        steps << startup().FSpec->TimePicker1->text();
        QTest::mouseClick(startup().FSpec->SBMin3, Qt::LeftButton); // 00:15 stays
        steps << startup().FSpec->TimePicker3->text();
        startup().FSpec->TimePicker2->setTime(QTime(23, 45));
        QTest::mouseClick(startup().FSpec->SBPlus2, Qt::LeftButton);
        steps << startup().FSpec->TimePicker2->text();
        // The km field is emptied by clearing its line edit, and the day ends up with 0 km.
        startup().FSpec->SpinEditKM->findChild<QLineEdit *>()->clear();
        QTest::mouseClick(startup().FSpec->BitBtnOK, Qt::LeftButton);
    });
    clickHeading(1);
    // Column 1 of the week grid is Monday, and the picker shows the stored dag1.
    EXPECT_EQ(caption, u"Maandag"_s);
    EXPECT_EQ(date, u"01-03-2021"_s);
    EXPECT_EQ(steps, (QStringList{u"05:30"_s, u"00:15"_s, u"00:15"_s}));
    // The week, its totals and the file.
    EXPECT_DOUBLE_EQ(werkbon().uren[1][1], 5.5);
    EXPECT_DOUBLE_EQ(werkbon().uren[1][2], 0.25);
    EXPECT_EQ(werkbon().kms[1], 0);
    EXPECT_DOUBLE_EQ(werkbon().SpecTotalen[1], 6.0);
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridWeek"), 1, 2), u"05:30"_s);
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridWeek"), 8, 2), u"06:00"_s);
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"werk1"_s).toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"over1"_s).toDouble(), 0.25);
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"km1"_s).toInt(), 0);
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"dag1"_s).toString(), u"01-03-2021"_s);
}

// A single half-hour minus step on day 2's 0.5 hours stops at 00:00, and 0 is stored.
TEST_F(DayWindowTest, HalfAnHourGoesToZero)
{
    whenModalOpens([&](QWidget *) {
        QTest::mouseClick(startup().FSpec->SBMin1, Qt::LeftButton);
        EXPECT_EQ(startup().FSpec->TimePicker1->text(), u"00:00"_s);
        QTest::mouseClick(startup().FSpec->BitBtnOK, Qt::LeftButton);
    });
    clickHeading(2);
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"werk2"_s).toDouble(), 0.0);
}

// With no date stored for day 3, the picker offers that weekday of the current week.
TEST_F(DayWindowTest, AnEmptyDayOffersThatWeekdayOfThisWeek)
{
    QDate offered;
    whenModalOpens([&](QWidget *) {
        offered = startup().FSpec->DateTimePicker1->date();
        QTest::mouseClick(startup().FSpec->BitBtnOK, Qt::LeftButton);
    });
    clickHeading(3);
    const QDate today = QDate::currentDate();
    // If today is a Monday (dayOfWeek 1), this adds 3 - 1 = 2 days, giving Wednesday.
    EXPECT_EQ(offered, today.addDays(3 - today.dayOfWeek()));
    // The chosen date is stored as day-month-year with dashes.
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"dag3"_s).toString(), offered.toString(u"dd-MM-yyyy"_s));

    // Saturday 6 March 2021 offers Wednesday the 3rd; Monday 1 March offers Sunday the 7th.
    EXPECT_EQ(voorgesteldeDag(3, QDate(2021, 3, 6)), QDate(2021, 3, 3));
    EXPECT_EQ(voorgesteldeDag(7, QDate(2021, 3, 1)), QDate(2021, 3, 7));
}

// Return acts as OK. The day is posted even though nothing changed: synced is cleared and the
// stored values stay.
TEST_F(DayWindowTest, OkWithoutChangesStillPostsAndClearsSynced)
{
    whenModalOpens([&](QWidget *) { QTest::keyClick(startup().FSpec, Qt::Key_Return); });
    clickHeading(1);
    EXPECT_FALSE(fromFile(u"bon"_s, u"W"_s, u"synced"_s).toBool());
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"werk1"_s).toDouble(), 7.5);
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"km1"_s).toInt(), 12);
}

// Escape closes the window as Cancel does. Neither the steps nor the km value reach memory, the
// grid or the file.
TEST_F(DayWindowTest, CancelAfterTheStepButtonsChangesNothing)
{
    whenModalOpens([&](QWidget *) {
        QTest::mouseClick(startup().FSpec->SBPlus1, Qt::LeftButton);
        QTest::mouseClick(startup().FSpec->SBMin3, Qt::LeftButton);
        startup().FSpec->SpinEditKM->setValue(99);
        QTest::keyClick(startup().FSpec, Qt::Key_Escape);
    });
    clickHeading(1);
    EXPECT_DOUBLE_EQ(werkbon().uren[1][1], 7.5);
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridWeek"), 1, 2), u"07:30"_s);
    EXPECT_EQ(globals->Bontable.state(), DatasetState::Browse);
    EXPECT_TRUE(fromFile(u"bon"_s, u"W"_s, u"synced"_s).toBool());
}

// Each of these values lies outside the range of a time of day. Opening the window must give
// exactly one error and must not show the window or post.
TEST_F(DayWindowTest, HoursNoTimeOfDayCanShowGiveAnErrorAndChangeNothing)
{
    for (const double hours : {24.0, 30.5, -1.0}) {
        SCOPED_TRACE(hours);
        // Clearing errors on every pass makes the count of one apply to each value on its own.
        errors.clear();
        // Set straight in memory, because the stored record can't be made to hold such hours
        // through the window.
        werkbon().uren[4][2] = hours;
        clickHeading(4);
        QTest::qWait(20);
        EXPECT_FALSE(startup().FSpec->isVisible());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first(), u"Invalid argument to time encode"_s);
        EXPECT_TRUE(fromFile(u"bon"_s, u"W"_s, u"synced"_s).toBool());
        EXPECT_EQ(globals->Bontable.state(), DatasetState::Browse);
    }
}

// --- no work order --------------------------------------------------------------------------------

TEST_F(EditingTest, WithoutAWorkOrderTheWindowsAreRefused)
{
    // A part row exists, so a refusal of the parts window can't come from an empty part table.
    insert(u"onderdeel"_s, {{u"id"_s, u"P1"_s}, {u"bestelnr"_s, u"P"_s}});
    werkbon().GBCnt[kLijstGebruikt] = 1; // what an earlier work order left in memory
    // Both windows are opened directly rather than from a grid, with no work order in the dataset.
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"day window", [] { Toon_FSpec(2); }},
        {"parts window", [] { Toon_FGB(1, 1); }},
    };
    // Each way must show kGeenHuidigeBon and leave the work-order dataset empty and in Browse,
    // with no record added.
    for (const auto &[name, open] : ways) {
        SCOPED_TRACE(name);
        QString message;
        answerMessage(message);
        open();
        EXPECT_EQ(message, kGeenHuidigeBon);
        EXPECT_TRUE(globals->Bontable.isEmpty());
        EXPECT_EQ(globals->Bontable.state(), DatasetState::Browse);
    }
}

// --- client, mechanic and number ------------------------------------------------------------------

class KlusvelTabTest : public EditingTest {
protected:
    // The contact and address are derived from the id, e.g. "C O1" and "Straat O1". Every rate
    // except the work hour price is the same for each client.
    void addClient(const QString &id, const QString &naam, const QString &pc, const QString &plaats, double werk)
    {
        insert(u"opdrachtgever"_s,
               {{u"id"_s, id},
                {u"naam"_s, naam},
                {u"contactpers"_s, u"C "_s + id},
                {u"adres"_s, u"Straat "_s + id},
                {u"pc"_s, pc},
                {u"plaats"_s, plaats},
                {u"uurprijswerk"_s, werk},
                {u"uurprijsover"_s, 60.0},
                {u"uurprijsreis"_s, 30.0},
                {u"kmprijs"_s, 0.25},
                {u"percob"_s, 21.0},
                {u"prijsinc"_s, 0},
                {u"autocomp"_s, 1},
                {u"email"_s, u"x@y.nl"_s}},
               false);
    }
    // The popup is shown before the name is searched for. activated is emitted by hand because Qt
    // sends it only for a user's choice, not for setCurrentIndex.
    void choose(const QString &naam)
    {
        DBLookupComboBox *box = test::child<DBLookupComboBox>(*window, "DBLookupComboBoxOG");
        box->showPopup();
        const int i = box->findText(naam);
        ASSERT_GE(i, 0);
        box->hidePopup();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
};

// Where a control of tab sheet 5 must be: its x, its label and that label's caption, and its row.
// A null caption means the label's text and position are not checked.
struct Placed {
    const char *control;
    const char *label;
    const char *caption;
    int x;
    int row; // rows from the top; equal rows stand side by side
};

// The fields are listed from top to bottom. The loop needs each new row to lie lower than the
// previous one, and fields in the same row to share their y.
TEST_F(KlusvelTabTest, EveryFieldStandsUnderItsCaptionInItsColumn)
{
    const Placed fields[] = {
        {"DBEditBonnr", "LabelBonnr", "Bonnr", 8, 0},
        {"DBEditDatum", "LabelDatum", "Datum", 120, 0},
        {"DBComboBoxMonteur", "LabelMonteur", "Monteur", 232, 0},
        {"DBEditProjectNr", "LabelProjectNr", "Projectnr", 8, 1},
        {"DBLookupComboBoxOG", "LabelOpdrachtgever", "Opdrachtgever", 232, 1},
        {"DBEditOpdrachtnr", "LabelOpdrachtNr", "Opdrachtnr", 8, 2},
        {"DBEdit23", "LabelContact", "Contact", 232, 2},
        {"DBEditCode", "LabelCode", "Code", 8, 3},
        {"DBEdit24", "LabelAdres", "Adres", 232, 3},
        {"DBEditWerkLocatie", "LabelWerklocatie", "Werklocatie", 8, 4},
        {"DBEdit25", "LabelPlaats", "Plaats", 232, 4},
        {"DBMemo1", "LabelWerkzaamheden", "Werkzaamheden", 8, 5},
        {"DBCheckBox1", "LabelRegie", "Regie", 8, 6},
        {"DBCheckBox2", "LabelProject", "Project", 160, 6},
        {"DBCheckBox3", "LabelInspectie", "Inspectie", 312, 6},
        {"DBCheckBox4", "LabelMeerwerk", "Meerwerk", 8, 7},
        {"DBCheckBox5", "LabelGereed", "Gereed", 160, 7},
        {"DBCheckBox6", "LabelWaakdienst", "Waakdienst", 312, 7},
        {"DBCheckBox7", "DBText1", nullptr, 8, 8},
        {"DBCheckBox8", "DBText2", nullptr, 160, 8},
        {"DBCheckBox9", "DBText3", nullptr, 312, 8},
        {"DBMemo2", "LabelOpmerkingen", "Opmerkingen", 8, 9},
        {"DBImage1", "LabelHandtekening", "Handtekening opdrachtgever", 8, 10},
        {"DBImage2", "LabelMonteur2", "Monteur", 232, 10},
    };
    // lastY starts at -1, so the first control passes the check for being lower.
    int lastRow = -1, lastY = -1;
    for (const Placed &f : fields) {
        SCOPED_TRACE(f.control);
        auto *control = test::child<QWidget>(*window, "TabSheet5")->findChild<QWidget *>(QLatin1StringView(f.control));
        auto *label = test::child<QWidget>(*window, "TabSheet5")->findChild<QWidget *>(QLatin1StringView(f.label));
        ASSERT_TRUE(control && label);
        EXPECT_EQ(control->x(), f.x);
        if (f.caption) {
            EXPECT_EQ(static_cast<QLabel *>(label)->text(), QString::fromUtf8(f.caption));
            // A caption over its field; a work type's caption beside its check box.
            if (QByteArrayView(f.control).startsWith("DBCheckBox"))
                EXPECT_GT(label->x(), control->x());
            else
                EXPECT_LE(label->geometry().bottom(), control->y());
        }
        // The row check compares with the control just before in the list. A row's fields must
        // therefore be listed next to each other.
        if (f.row == lastRow)
            EXPECT_EQ(control->y(), lastY);
        else
            EXPECT_GT(control->y(), lastY);
        lastRow = f.row;
        lastY = control->y();
    }
    EXPECT_EQ(test::child<DBImage>(*window, "DBImage1")->size(), QSize(219, 61));
    EXPECT_EQ(test::child<DBImage>(*window, "DBImage2")->size(), QSize(217, 61));
}

// pcplaats is the postcode, a blank and the place. The blank stays when either part is empty, as
// in " Utrecht".
struct ClientCase {
    const char *name;
    QString pc, plaats, pcplaats;
};

// 10 work hours at 40 give 400. After the client with 45 is chosen, they give 450.
TEST_F(KlusvelTabTest, ChoosingAClientCopiesItsDataAndTheTotalsFollow)
{
    const ClientCase cases[] = {
        {"postcode and place", u"1234 AB"_s, u"Utrecht"_s, u"1234 AB Utrecht"_s},
        {"no postcode", {}, u"Utrecht"_s, u" Utrecht"_s},
        {"no place", u"1234 AB"_s, {}, u"1234 AB "_s},
    };
    for (const ClientCase &c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery(QSqlDatabase::database(kLocalConnection)).exec(u"DELETE FROM opdrachtgever"_s);
        QSqlQuery(QSqlDatabase::database(kLocalConnection)).exec(u"DELETE FROM bon"_s);
        addClient(u"O1"_s, u"Bakker"_s, c.pc, c.plaats, 45.0);
        insert(u"bon"_s, {{u"id"_s, u"W"_s}, {u"werk1"_s, 10.0}, {u"uurprijswerk"_s, 40.0}, {u"synced"_s, 1}});
        EXPECT_DOUBLE_EQ(werkbon().BedragEx, 400.0);
        choose(u"Bakker"_s);
        Dataset &bon = globals->Bontable;
        // Choosing a client leaves the work order in Edit. The copied data reaches the file only
        // with the post below.
        EXPECT_EQ(bon.state(), DatasetState::Edit);
        EXPECT_EQ(bon.asString(u"opdrachtgever"_s), u"Bakker"_s);
        EXPECT_EQ(bon.asString(u"pcplaats"_s), c.pcplaats);
        EXPECT_EQ(bon.asString(u"contactpers"_s), u"C O1"_s);
        EXPECT_EQ(bon.asString(u"adres"_s), u"Straat O1"_s);
        EXPECT_EQ(bon.asString(u"email"_s), QString()); // not copied
        EXPECT_DOUBLE_EQ(bon.asFloat(u"uurprijswerk"_s), 45.0);
        EXPECT_DOUBLE_EQ(bon.asFloat(u"kmprijs"_s), 0.25);
        EXPECT_DOUBLE_EQ(bon.asFloat(u"percob"_s), 21.0);
        EXPECT_TRUE(bon.asBoolean(u"autocomp"_s));
        EXPECT_FALSE(bon.asBoolean(u"prijsinc"_s));
        // The work hour rate and the VAT percentage in memory follow the client at once, without a
        // post.
        EXPECT_DOUBLE_EQ(werkbon().W_uurprijs[1], 45.0);
        EXPECT_DOUBLE_EQ(werkbon().W_btw, 21.0);
        // The totals are those of the new rates at once, on the page as well.
        EXPECT_DOUBLE_EQ(werkbon().BedragEx, 450.0);
        EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridTot"), 1, 0), u"450,00"_s);
        EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridWeek"), 9, 2), u"450,00"_s);
        // Posted, it survives in the file.
        bon.post();
        EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"pcplaats"_s).toString(), c.pcplaats);
        EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"uurprijswerk"_s).toDouble(), 45.0);
    }
}

// Two clients are named Bakker. Whatever the client list's current row, the work order's client
// name leads to O2, the first of the two, for both the shown row and the copied data.
TEST_F(KlusvelTabTest, TheClientListFollowsTheWorkOrderAndTwinsCopyTheFirst)
{
    addClient(u"O1"_s, u"Aalders"_s, u"1000 AA"_s, u"Amsterdam"_s, 10.0);
    addClient(u"O2"_s, u"Bakker"_s, u"2000 BB"_s, u"Breda"_s, 20.0);
    addClient(u"O3"_s, u"Bakker"_s, u"3000 CC"_s, u"Cuijk"_s, 30.0);
    insert(u"bon"_s, {{u"id"_s, u"W1"_s}, {u"opdrachtgever"_s, u"Bakker"_s}}, false);
    insert(u"bon"_s, {{u"id"_s, u"W2"_s}, {u"opdrachtgever"_s, u"Niemand"_s}});
    Dataset &og = globals->OpdrachtgeverTable;
    flushDataControls();
    EXPECT_EQ(og.asString(u"id"_s), u"O2"_s);
    // A client that matches none leaves the client list where it was.
    globals->Bontable.next();
    flushDataControls();
    EXPECT_EQ(og.asString(u"id"_s), u"O2"_s);
    // Moving to O3 first shows that choosing Bakker still lands on O2, not on the row the list was
    // on.
    og.last();
    choose(u"Bakker"_s);
    EXPECT_EQ(og.asString(u"id"_s), u"O2"_s);
    EXPECT_EQ(globals->Bontable.asString(u"pcplaats"_s), u"2000 BB Breda"_s);
}

// Escape closes the popup without a choice. The work order stays in Browse with its own pcplaats.
TEST_F(KlusvelTabTest, ClosingTheClientListWithoutAChoiceCopiesNothing)
{
    addClient(u"O1"_s, u"Bakker"_s, u"1234 AB"_s, u"Utrecht"_s, 45.0);
    insert(u"bon"_s, {{u"id"_s, u"W"_s}, {u"opdrachtgever"_s, u"Jansen"_s}, {u"pcplaats"_s, u"eigen"_s}});
    DBLookupComboBox *box = test::child<DBLookupComboBox>(*window, "DBLookupComboBoxOG");
    window->show();
    box->showPopup();
    QTest::keyClick(box->view(), Qt::Key_Escape);
    box->hidePopup();
    EXPECT_EQ(globals->Bontable.state(), DatasetState::Browse);
    EXPECT_EQ(globals->Bontable.asString(u"pcplaats"_s), u"eigen"_s);
}

// The list has 10 entries, taken from device names 1 to 10. Entry 0 is device 1, so "Kantoor" at
// device 0 is left out. The stored "Piet" is shown even though no device has that name.
TEST_F(KlusvelTabTest, TheMechanicListHasTheTenDeviceNames)
{
    insert(u"bon"_s, {{u"id"_s, u"W"_s}, {u"monteur"_s, u"Piet"_s}});
    syncState().SyncDevs[0].naam = u"Kantoor"_s;
    syncState().SyncDevs[2].naam = u"Jan"_s;
    syncState().SyncDevs[10].naam = u"Kees"_s;
    DBComboBox *box = test::child<DBComboBox>(*window, "DBComboBoxMonteur");
    box->showPopup();
    box->hidePopup();
    ASSERT_EQ(box->count(), 10);
    EXPECT_EQ(box->itemText(0), QString());
    EXPECT_EQ(box->itemText(1), u"Jan"_s);
    EXPECT_EQ(box->itemText(9), u"Kees"_s);
    EXPECT_EQ(box->currentText(), u"Piet"_s);
    // Opening and closing the list does not put the work order in edit mode.
    EXPECT_EQ(globals->Bontable.state(), DatasetState::Browse);
}

struct DateCase {
    const char *name;
    const char *button; // of the calendar
    QString datum;      // what the work order's date is afterwards
};

// The calendar opens on the stored date, then 5 March is selected. OK stores it, Cancel keeps 1
// March, and the clear button empties the date.
TEST_F(KlusvelTabTest, ClickingTheDatePicksItInTheCalendar)
{
    insert(u"bon"_s, {{u"id"_s, u"W"_s}, {u"datum"_s, u"2021-03-01"_s}});
    window->show();
    const DateCase cases[] = {
        {"OK", "BitBtnOk", u"2021-03-05"_s},
        {"Cancel", "BitBtnCancel", u"2021-03-01"_s},
        {"clear", "BitBtnWissen", QString()},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.name);
        Dataset &bon = globals->Bontable;
        // Drops the unposted date of the previous case, so every case starts again from 1 March.
        bon.cancel();
        flushDataControls();
        QDate shown;
        whenModalOpens([&](QWidget *) {
            shown = startup().FKalender->MonthCalendar1->selectedDate();
            startup().FKalender->MonthCalendar1->setSelectedDate(QDate(2021, 3, 5));
            QTest::mouseClick(startup().FKalender->findChild<QPushButton *>(QLatin1StringView(c.button)),
                              Qt::LeftButton);
        });
        QTest::mouseClick(test::child<DBEdit>(*window, "DBEditDatum"), Qt::LeftButton);
        EXPECT_EQ(shown, QDate(2021, 3, 1));
        // Left in edit mode also on Cancel; the date is stored with the next post.
        EXPECT_EQ(bon.state(), DatasetState::Edit);
        EXPECT_EQ(bon.asString(u"datum"_s), c.datum);
        flushDataControls();
        EXPECT_EQ(test::child<DBEdit>(*window, "DBEditDatum")->text(), c.datum);
    }
    // The last case cleared the date, so the posted record has no date.
    globals->Bontable.post();
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"datum"_s).toString(), QString());
}

// With BonnrLengte set, the proposal after "3-11" is device 3, a dash and 12 padded to 13 digits.
// intdev and intbon are stored with it.
TEST_F(KlusvelTabTest, ADoubleClickOnTheNumberProposesTheNextNumber)
{
    insert(u"bon"_s, {{u"id"_s, u"A"_s}, {u"bonnr"_s, u"3-11"_s}, {u"intdev"_s, 3}, {u"intbon"_s, 11}}, false);
    insert(u"bon"_s, {{u"id"_s, u"B"_s}});
    window->show();
    Dataset &bon = globals->Bontable;
    // Moves to B, the record without a number, as in the file order.
    bon.last();
    flushDataControls();
    DBEdit *field = test::child<DBEdit>(*window, "DBEditBonnr");
    // Outside edit mode nothing happens.
    QTest::mouseDClick(field, Qt::LeftButton);
    EXPECT_EQ(bon.asString(u"bonnr"_s), QString());

    eigenschappen().BonnrLengte = true;
    // Typing puts the work order in edit mode, which the double click needs.
    QTest::keyClicks(field, u"3"_s);
    ASSERT_EQ(bon.state(), DatasetState::Edit);
    QTest::mouseDClick(field, Qt::LeftButton);
    flushDataControls();
    EXPECT_EQ(field->text(), u"3-0000000000012"_s);
    bon.post();
    EXPECT_EQ(fromFile(u"bon"_s, u"B"_s, u"bonnr"_s).toString(), u"3-0000000000012"_s);
    EXPECT_EQ(fromFile(u"bon"_s, u"B"_s, u"intdev"_s).toInt(), 3);
    EXPECT_EQ(fromFile(u"bon"_s, u"B"_s, u"intbon"_s).toInt(), 12);
    // The table used to find the number is not left open afterwards.
    EXPECT_FALSE(globals->DevBonNrTable.isActive());
}

// "3-7 " is stored with its blank but leaves intbon at 5, while "3-8" sets intbon to 8.
TEST_F(KlusvelTabTest, ANumberTypedWithABlankAfterItGivesNoRunningNumber)
{
    insert(u"bon"_s, {{u"id"_s, u"A"_s}, {u"bonnr"_s, u"3-5"_s}, {u"intdev"_s, 3}, {u"intbon"_s, 5}});
    window->show();
    flushDataControls();
    struct Typed {
        QString text;
        int intbon;
    };
    // The running number follows only a number typed whole.
    for (const Typed &t : {Typed{u"3-7 "_s, 5}, Typed{u"3-8"_s, 8}}) {
        SCOPED_TRACE(t.text.toStdString());
        DBEdit *field = test::child<DBEdit>(*window, "DBEditBonnr");
        // Selecting everything first makes the typed text replace the previous number.
        field->selectAll();
        QTest::keyClicks(field, t.text);
        QTest::mouseClick(test::child<DBNavigator>(*window, "DBNavigatorKlusvel")->button(DBNavigator::Post),
                          Qt::LeftButton);
        EXPECT_EQ(fromFile(u"bon"_s, u"A"_s, u"bonnr"_s).toString(), t.text);
        EXPECT_EQ(fromFile(u"bon"_s, u"A"_s, u"intbon"_s).toInt(), t.intbon);
    }
}

} // namespace
