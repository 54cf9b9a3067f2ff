/*
 * Tests of the work-order model CurrentWorkOrder and its helpers: loading a record through
 * BontableAfterScroll, Bereken_Totalen, and writing the week and the part slots back with the
 * Intern_2_Tabel_* methods. They also cover clampPartCounts, the ISO week of the order date, and
 * formatFixed's rounding to two decimals. A record stores 13 part slots that the two lists share:
 * the numodd used parts come first, and the numnodig needed parts follow straight after them. The
 * ModelTest fixture unregisters any page and empties the shared model, and openTable loads the
 * first record the way a move of the table does. Some tests use a CurrentWorkOrder of their own to
 * show it is separate from the one werkbon() returns.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "bontestdb.h"
#include "data/conversies.h"
#include "data/globals.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"
#include "workorder/model.h"

using namespace klusvel;
using klusvel::test::BonDatabase;

namespace {

// The result is a field name such as bestelnr4, built from a stem and a 1-based slot number.
QString part(const char *stem, int slot) { return QLatin1StringView(stem) + QString::number(slot); }

// All 13 slots filled, each with values that name their slot.
QVariantMap allSlots(const QString &id, int numodd, int numnodig)
{
    // Each slot s holds order number Bs, count s, description Onderdeel s and price s + 0.5. A
    // test can therefore tell from the values which slot ended up in which list entry.
    QVariantMap v{
        {QStringLiteral("id"), id}, {QStringLiteral("numodd"), numodd}, {QStringLiteral("numnodig"), numnodig}};
    for (int s = 1; s <= kOnderdeelSlots; ++s) {
        v[part("bestelnr", s)] = QStringLiteral("B%1").arg(s);
        v[part("aantal", s)] = s;
        v[part("omschr", s)] = QStringLiteral("Onderdeel %1").arg(s);
        v[part("prijs", s)] = s + 0.5;
    }
    return v;
}

class ModelTest : public klusvel::test::ProgramTest {
protected:
    void SetUp() override
    {
        // No page is registered, so every load in these tests changes only the model.
        setFinancieelPage(nullptr);
        werkbon().resetModel();
    }
    // Loads the first stored work order the way a move of the table does.
    void openTable()
    {
        // The AfterScroll handler has to be in place before open, because opening moves to the
        // first record and that move is what loads the model.
        db.table->addHandler(DatasetEvent::AfterScroll, BontableAfterScroll);
        db.table->open();
        ASSERT_FALSE(db.table->isEmpty());
    }
    BonDatabase db;
};

// Each case holds a record, without its id, and the ex, VAT and inc totals expected after loading
// it.
struct TotalsCase {
    const char *name;
    QVariantMap record;
    double ex;
    double btw;
    double inc;
};

TEST_F(ModelTest, TotalsFromTheRecord)
{
    // The first case is 10 x 40 = 400 for hours plus 2 x 12.5 = 25 for parts, so 425 ex, 21 % VAT
    // of 89.25 and 514.25 inc. The second case sets prijsinc, so 121 / 1.21 = 100 ex and 21 VAT.
    // The fifth case is (40 + 60) km x 0.25 = 25 ex, with 9 % VAT of 2.25.
    const std::vector<TotalsCase> cases{
        {"10 h at 40.00 plus 2 x 12.50, 21 % on top",
         {{QStringLiteral("werk2"), 10.0},
          {QStringLiteral("uurprijswerk"), 40.0},
          {QStringLiteral("percob"), 21.0},
          {QStringLiteral("numodd"), 1},
          {QStringLiteral("aantal1"), 2},
          {QStringLiteral("prijs1"), 12.5}},
         425.0,
         89.25,
         514.25},
        {"121.00 including 21 %",
         {{QStringLiteral("over1"), 1.0},
          {QStringLiteral("uurprijsover"), 121.0},
          {QStringLiteral("percob"), 21.0},
          {QStringLiteral("prijsinc"), true}},
         100.0,
         21.0,
         121.0},
        {"a needed part counts for nothing",
         {{QStringLiteral("numodd"), 0},
          {QStringLiteral("numnodig"), 1},
          {QStringLiteral("aantal1"), 3},
          {QStringLiteral("prijs1"), 999.0},
          {QStringLiteral("percob"), 21.0}},
         0.0,
         0.0,
         0.0},
        {"7.75 h travel at 30.00 is not rounded to minutes",
         {{QStringLiteral("reis7"), 7.75}, {QStringLiteral("uurprijsreis"), 30.0}},
         232.5,
         0.0,
         232.5},
        {"kilometres over the days times the price per km",
         {{QStringLiteral("km1"), 40},
          {QStringLiteral("km5"), 60},
          {QStringLiteral("kmprijs"), 0.25},
          {QStringLiteral("percob"), 9.0}},
         25.0,
         2.25,
         27.25},
    };
    for (const TotalsCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a database of its own, so opening it loads exactly this one record A.
        BonDatabase fresh;
        QVariantMap record = c.record;
        record[QStringLiteral("id")] = QStringLiteral("A");
        fresh.insertBon(record);
        fresh.table->addHandler(DatasetEvent::AfterScroll, BontableAfterScroll);
        fresh.table->open();
        EXPECT_NEAR(werkbon().BedragEx, c.ex, 1e-9);
        EXPECT_NEAR(werkbon().BedragBTW, c.btw, 1e-9);
        EXPECT_NEAR(werkbon().BedragInc, c.inc, 1e-9);
    }
}

// The totals of a work order filled in memory, without any table; figures computed by hand.
struct MemoryTotalsCase {
    const char *name;
    void (*fill)(CurrentWorkOrder &);
    const char *ex;
    const char *btw;
    const char *inc;
};

TEST(CurrentWorkOrder, TotalsOfAWorkOrderFilledInMemory)
{
    // In the second case W_uurprijs[4] is the km price, and prices include VAT. That gives 2 x
    // 60.5 = 121 plus 10 x 0.121 = 1.21, so 122.21 inc, 121 / 1.21 + 1.21 / 1.21 = 101,00 ex and
    // 21,21 VAT.
    const std::vector<MemoryTotalsCase> cases{
        {"1.5 h at 33.33 (49.995) plus 3 x 0.335 (1.005) is 51.00, not 50.00 + 1.01",
         [](CurrentWorkOrder &w) {
             w.uren[2][1] = 1.5;
             w.W_uurprijs[1] = 33.33;
             w.W_btw = 21.0;
             w.GBCnt[kLijstGebruikt] = 1;
             w.MijnGB[kLijstGebruikt][0] = TOnderdeel{QStringLiteral("B1"), 3, QStringLiteral("klem"), 0.335, 1.005};
         },
         "51,00", "10,71", "61,71"},
        {"prices with 21 % VAT: 2 h at 60.50 plus 10 km at 0.121 is 122.21 including",
         [](CurrentWorkOrder &w) {
             w.uren[1][2] = 2.0;
             w.W_uurprijs[2] = 60.5;
             w.kms[4] = 10;
             w.W_uurprijs[4] = 0.121;
             w.W_btw = 21.0;
             w.W_prijsInc = true;
         },
         "101,00", "21,21", "122,21"},
        {"needed parts and entries past the count are not charged",
         [](CurrentWorkOrder &w) {
             // Only 0.25 h x 30 = 7.5 and the first used part's 10 are charged, so 17,50 ex. The 9
             // % VAT is 1.575, shown as 1,58, and 19.075 inc is shown as 19,08.
             w.uren[7][3] = 0.25;
             w.W_uurprijs[3] = 30.0;
             w.W_btw = 9.0;
             w.GBCnt[kLijstGebruikt] = 1;
             w.GBCnt[kLijstBenodigd] = 1;
             w.MijnGB[kLijstGebruikt][0] = TOnderdeel{QStringLiteral("B1"), 2, QString(), 5.0, 10.0};
             // This entry lies past GBCnt of 1, so its 500 must not be charged.
             w.MijnGB[kLijstGebruikt][1] = TOnderdeel{QStringLiteral("B2"), 1, QString(), 500.0, 500.0};
             w.MijnGB[kLijstBenodigd][0] = TOnderdeel{QStringLiteral("B3"), 1, QString(), 700.0, 700.0};
         },
         "17,50", "1,58", "19,08"},
    };
    for (const MemoryTotalsCase &c : cases) {
        SCOPED_TRACE(c.name);
        CurrentWorkOrder w;
        c.fill(w);
        w.Bereken_Totalen();
        EXPECT_EQ(formatFixed(w.BedragEx, 15), QLatin1StringView(c.ex));
        EXPECT_EQ(formatFixed(w.BedragBTW, 15), QLatin1StringView(c.btw));
        EXPECT_EQ(formatFixed(w.BedragInc, 15), QLatin1StringView(c.inc));
    }
}

TEST(CurrentWorkOrder, AWorkOrderOfItsOwnLeavesTheShownOneAlone)
{
    werkbon().resetModel();
    // A CurrentWorkOrder built here has its own arrays. Its totals of 8 x 50 = 400 must leave the
    // shared model at zero.
    CurrentWorkOrder eigen;
    eigen.uren[1][1] = 8.0;
    eigen.W_uurprijs[1] = 50.0;
    eigen.Bereken_Totalen();
    EXPECT_DOUBLE_EQ(eigen.SpecBedragen[1], 400.0);
    EXPECT_DOUBLE_EQ(werkbon().SpecTotalen[1], 0.0);
    EXPECT_DOUBLE_EQ(werkbon().BedragInc, 0.0);

    // Emptying gives what a fresh work order holds, also in the part slots past the counts.
    eigen.MijnGB[kLijstBenodigd][12].omschr = QStringLiteral("rest");
    eigen.resetModel();
    EXPECT_DOUBLE_EQ(eigen.BedragInc, 0.0);
    EXPECT_DOUBLE_EQ(eigen.uren[1][1], 0.0);
    EXPECT_TRUE(eigen.MijnGB[kLijstBenodigd][12].omschr.isEmpty());
}

TEST_F(ModelTest, WeekAmountsAndRates)
{
    // The amounts follow as 8.5 h x 40 = 340, 2.25 h x 50 = 112.5, 7.75 h x 30 = 232.5 and 12 km x
    // 0.5 = 6. In SpecTotalen and SpecBedragen, index 1 is work, 2 is overtime, 3 is travel and 4
    // is km.
    db.insertBon({{QStringLiteral("id"), QStringLiteral("A")},
                  {QStringLiteral("dag1"), QStringLiteral("04-01-2021")},
                  {QStringLiteral("werk1"), 8.0},
                  {QStringLiteral("werk2"), 0.5},
                  {QStringLiteral("over3"), 2.25},
                  {QStringLiteral("reis7"), 7.75},
                  {QStringLiteral("km2"), 12},
                  {QStringLiteral("uurprijswerk"), 40.0},
                  {QStringLiteral("uurprijsover"), 50.0},
                  {QStringLiteral("uurprijsreis"), 30.0},
                  {QStringLiteral("kmprijs"), 0.5},
                  {QStringLiteral("percob"), 21.0},
                  {QStringLiteral("autocomp"), true}});
    openTable();
    EXPECT_EQ(werkbon().dagen[1], QStringLiteral("04-01-2021"));
    // The record has no dag2, so day 2 loads as an empty date.
    EXPECT_EQ(werkbon().dagen[2], QString());
    EXPECT_DOUBLE_EQ(werkbon().SpecTotalen[1], 8.5);
    EXPECT_DOUBLE_EQ(werkbon().SpecTotalen[2], 2.25);
    EXPECT_DOUBLE_EQ(werkbon().SpecTotalen[3], 7.75);
    EXPECT_DOUBLE_EQ(werkbon().SpecTotalen[4], 12.0);
    EXPECT_DOUBLE_EQ(werkbon().SpecBedragen[1], 340.0);
    EXPECT_DOUBLE_EQ(werkbon().SpecBedragen[2], 112.5);
    EXPECT_DOUBLE_EQ(werkbon().SpecBedragen[3], 232.5);
    EXPECT_DOUBLE_EQ(werkbon().SpecBedragen[4], 6.0);
    EXPECT_DOUBLE_EQ(werkbon().W_btw, 21.0);
    EXPECT_TRUE(werkbon().W_autocomp);
    EXPECT_FALSE(werkbon().W_prijsInc);
}

TEST_F(ModelTest, UsedPartsFromTheFirstSlotsNeededAfterThem)
{
    // With 2 used parts and 3 needed ones, the used entries come from slots 1 and 2 and the needed
    // ones from slots 3 to 5.
    db.insertBon(allSlots(QStringLiteral("A"), 2, 3));
    // Entries past the counts are leftovers that a load leaves alone.
    werkbon().MijnGB[kLijstBenodigd][3].bestelnr = QStringLiteral("leftover");
    // This bogus amount shows that a load computes every needed entry's amount again, as count x
    // price.
    werkbon().MijnGB[kLijstBenodigd][0].bedrag = -1.0;
    openTable();

    ASSERT_EQ(werkbon().GBCnt[kLijstGebruikt], 2);
    ASSERT_EQ(werkbon().GBCnt[kLijstBenodigd], 3);
    for (int j = 0; j < 2; ++j) {
        const TOnderdeel &o = werkbon().MijnGB[kLijstGebruikt][j];
        EXPECT_EQ(o.bestelnr, QStringLiteral("B%1").arg(j + 1));
        EXPECT_EQ(o.aantal, j + 1);
        EXPECT_EQ(o.omschr, QStringLiteral("Onderdeel %1").arg(j + 1));
        EXPECT_DOUBLE_EQ(o.prijs, j + 1.5);
        EXPECT_DOUBLE_EQ(o.bedrag, (j + 1) * (j + 1.5));
    }
    for (int j = 0; j < 3; ++j) {
        const TOnderdeel &o = werkbon().MijnGB[kLijstBenodigd][j];
        // Needed entry j comes from slot j + 3, which is the 2 used slots plus the 1-based offset.
        const int slot = j + 3;
        EXPECT_EQ(o.bestelnr, QStringLiteral("B%1").arg(slot));
        EXPECT_DOUBLE_EQ(o.bedrag, slot * (slot + 0.5)) << "needed entries get their amount too";
    }
    EXPECT_EQ(werkbon().MijnGB[kLijstBenodigd][3].bestelnr, QStringLiteral("leftover"));
    // Only the used parts reach the totals: 1 x 1.5 + 2 x 2.5.
    EXPECT_DOUBLE_EQ(werkbon().BedragEx, 6.5);
}

TEST_F(ModelTest, WritingBackARemovedPartLeavesTheSlotAfterTheListsAlone)
{
    // Slots 1 to 3 hold the used parts and slot 4 holds the one needed part.
    db.insertBon(allSlots(QStringLiteral("A"), 3, 1));
    openTable();
    // Remove used part 2: the third moves up, the count drops by one.
    werkbon().MijnGB[kLijstGebruikt][1] = werkbon().MijnGB[kLijstGebruikt][2];
    werkbon().GBCnt[kLijstGebruikt] = 2;

    // The record has to be in edit mode while the slots are written, and post then stores them.
    db.table->edit();
    werkbon().Intern_2_Tabel_Odd(*db.table);
    db.table->post();

    const auto stored = [this](const char *stem, int slot) { return db.stored(QStringLiteral("A"), part(stem, slot)); };
    // The stored counts follow the model's counts, so numodd drops from 3 to 2.
    EXPECT_EQ(db.stored(QStringLiteral("A"), QStringLiteral("numodd")).toInt(), 2);
    EXPECT_EQ(db.stored(QStringLiteral("A"), QStringLiteral("numnodig")).toInt(), 1);
    EXPECT_EQ(stored("bestelnr", 1).toString(), QStringLiteral("B1"));
    EXPECT_EQ(stored("bestelnr", 2).toString(), QStringLiteral("B3"));
    EXPECT_EQ(stored("aantal", 2).toInt(), 3);
    EXPECT_EQ(stored("omschr", 2).toString(), QStringLiteral("Onderdeel 3"));
    EXPECT_DOUBLE_EQ(stored("prijs", 2).toDouble(), 3.5);
    // The needed part moved up from slot 4 to slot 3 ...
    EXPECT_EQ(stored("bestelnr", 3).toString(), QStringLiteral("B4"));
    // ... and slot 4, now after the lists, keeps its old line.
    EXPECT_EQ(stored("bestelnr", 4).toString(), QStringLiteral("B4"));
    EXPECT_EQ(stored("bestelnr", 5).toString(), QStringLiteral("B5"));
}

TEST_F(ModelTest, WeekRoundTripsThroughTheRecord)
{
    db.insertBon({{QStringLiteral("id"), QStringLiteral("A")}});
    openTable();
    for (int d = 1; d <= kWeekDagen; ++d) {
        // Day d gets a date such as 04-01-2021 for d = 1 up to 10-01-2021 for d = 7, with the day
        // padded to two digits.
        werkbon().dagen[d] = QStringLiteral("%1-01-2021").arg(3 + d, 2, 10, QLatin1Char('0'));
        // Index 0 of each day's hours is not used. Indexes 1 to 3 hold work, overtime and travel,
        // each with different values so that a mix-up would show.
        werkbon().uren[d] = {0.0, d + 0.25, d * 0.5, d * 0.75};
        werkbon().kms[d] = d * 10;
    }
    db.table->edit();
    werkbon().Intern_2_Tabel_Week(*db.table);
    db.table->post();

    // Emptying the model and rereading the record proves the values came back from the table and
    // not from memory.
    werkbon().resetModel();
    db.table->refresh();
    werkbon().Tabel_2_Intern_Week(*db.table);
    for (int d = 1; d <= kWeekDagen; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(werkbon().dagen[d], QStringLiteral("%1-01-2021").arg(3 + d, 2, 10, QLatin1Char('0')));
        EXPECT_DOUBLE_EQ(werkbon().uren[d][1], d + 0.25);
        EXPECT_DOUBLE_EQ(werkbon().uren[d][2], d * 0.5);
        EXPECT_DOUBLE_EQ(werkbon().uren[d][3], d * 0.75);
        EXPECT_EQ(werkbon().kms[d], d * 10);
    }
    EXPECT_EQ(db.stored(QStringLiteral("A"), QStringLiteral("dag7")).toString(), QStringLiteral("10-01-2021"));
}

TEST(PartCounts, BadCountsAreClampedToTheThirteenSlots)
{
    struct Case {
        qint64 numodd, numnodig;
        int gebruikt, benodigd;
    };
    // From the cases: a negative count becomes 0, the used count is capped at 13, and the needed
    // count is capped at 13 minus the used count. So {10, 10} gives 10 and 3, and {13, 1} gives 13
    // and 0. The inputs are qint64, so 2^40 is clamped rather than cut down to an int.
    const Case cases[] = {
        {0, 0, 0, 0},
        {2, 3, 2, 3},
        {13, 0, 13, 0},
        {0, 13, 0, 13},
        {6, 7, 6, 7},
        {-1, 3, 0, 3},
        {2, -5, 2, 0},
        {-3, -3, 0, 0},
        {14, 0, 13, 0},
        {13, 1, 13, 0},
        {10, 10, 10, 3},
        {0, 20, 0, 13},
        {-4, 20, 0, 13},
        {20, -4, 13, 0},
        {1LL << 40, 1LL << 40, 13, 0},
        {-(1LL << 40), 5, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.numodd << ", " << c.numnodig);
        const PartCounts counts = clampPartCounts(c.numodd, c.numnodig);
        EXPECT_EQ(counts.gebruikt, c.gebruikt);
        EXPECT_EQ(counts.benodigd, c.benodigd);
    }
}

TEST_F(ModelTest, ARecordWithTooManyPartsReadsOnlyTheThirteenSlots)
{
    // Nine used parts leave 13 - 9 = 4 slots for the needed parts, namely slots 10 to 13, so
    // needed entry 3 is B13.
    db.insertBon(allSlots(QStringLiteral("A"), 9, 9));
    openTable();
    EXPECT_EQ(werkbon().GBCnt[kLijstGebruikt], 9);
    EXPECT_EQ(werkbon().GBCnt[kLijstBenodigd], 4);
    EXPECT_EQ(werkbon().MijnGB[kLijstBenodigd][3].bestelnr, QStringLiteral("B13"));
}

TEST_F(ModelTest, ARecordWithNegativeCountsGivesEmptyLists)
{
    db.insertBon(allSlots(QStringLiteral("A"), -2, -1));
    openTable();
    EXPECT_EQ(werkbon().GBCnt[kLijstGebruikt], 0);
    EXPECT_EQ(werkbon().GBCnt[kLijstBenodigd], 0);
    // Empty lists charge nothing, even though every slot of the record holds a price.
    EXPECT_DOUBLE_EQ(werkbon().BedragEx, 0.0);
}

TEST_F(ModelTest, WritingBadCountsNeverGoesPastSlotThirteen)
{
    db.insertBon(allSlots(QStringLiteral("A"), 0, 0));
    openTable();
    for (int j = 0; j < kOnderdeelSlots; ++j) {
        werkbon().MijnGB[kLijstGebruikt][j].bestelnr = QStringLiteral("G%1").arg(j);
        werkbon().MijnGB[kLijstBenodigd][j].bestelnr = QStringLiteral("N%1").arg(j);
    }
    // The write clamps 12 used and 5 needed to 12 and 1. The clamp shows up in the model's own
    // count as well as in the stored numnodig.
    werkbon().GBCnt[kLijstGebruikt] = 12;
    werkbon().GBCnt[kLijstBenodigd] = 5;
    db.table->edit();
    werkbon().Intern_2_Tabel_Odd(*db.table);
    db.table->post();

    EXPECT_EQ(werkbon().GBCnt[kLijstBenodigd], 1);
    EXPECT_EQ(db.stored(QStringLiteral("A"), QStringLiteral("numodd")).toInt(), 12);
    EXPECT_EQ(db.stored(QStringLiteral("A"), QStringLiteral("numnodig")).toInt(), 1);
    // Slot 12 takes used entry 11, and slot 13 takes needed entry 0. Nothing is written past slot
    // 13.
    EXPECT_EQ(db.stored(QStringLiteral("A"), QStringLiteral("bestelnr12")).toString(), QStringLiteral("G11"));
    EXPECT_EQ(db.stored(QStringLiteral("A"), QStringLiteral("bestelnr13")).toString(), QStringLiteral("N0"));
}

TEST_F(ModelTest, IsoWeekOfTheWorkOrderDate)
{
    db.insertBon(
        {{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("datum"), QStringLiteral("2021-01-03")}});
    db.insertBon(
        {{QStringLiteral("id"), QStringLiteral("B")}, {QStringLiteral("datum"), QStringLiteral("2021-01-04")}});
    db.insertBon(
        {{QStringLiteral("id"), QStringLiteral("C")}, {QStringLiteral("datum"), QStringLiteral("2021-13-45")}});
    openTable();
    // 2021-01-03 is a Sunday and still belongs to ISO week 53 of 2020. The Monday after it starts
    // week 1.
    EXPECT_EQ(werkbon().week, 53);
    db.table->next();
    EXPECT_EQ(werkbon().week, 1);
    db.table->next();
    EXPECT_EQ(werkbon().week, QDate::currentDate().weekNumber()) << "an unreadable date counts as today";
}

TEST_F(ModelTest, WeekOfEveryDateFormIsThatOfStr2DateN)
{
    // The list mixes odd forms, impossible dates, year 0 and an empty string. For each, the week
    // must match Str_2_DateN's reading, whatever that reading is.
    const QStringList dates{QStringLiteral("2020-12-31"), QStringLiteral("2021-01-03 23:59"),
                            QStringLiteral("2021/01/04"), QStringLiteral("0000-01-01"),
                            QStringLiteral("2021-02-29"), QStringLiteral("2024-02-29"),
                            QStringLiteral("+021-01-04"), QStringLiteral("2021-1-4"),
                            QStringLiteral("9999-12-31"), QStringLiteral("")};
    for (int i = 0; i < dates.size(); ++i)
        db.insertBon({{QStringLiteral("id"), QString::number(i)}, {QStringLiteral("datum"), dates[i]}});
    openTable();
    for (const QString &datum : dates) {
        // The table has to hand back the records in the order they were inserted, or each week
        // would be compared against the wrong date.
        ASSERT_EQ(db.table->asString(QStringLiteral("datum")), datum);
        EXPECT_EQ(werkbon().week, Str_2_DateN(datum).date().weekNumber()) << datum.toStdString();
        db.table->next();
    }
}

TEST_F(ModelTest, ANewRecordGivesAnEmptyModel)
{
    db.insertBon(allSlots(QStringLiteral("A"), 2, 1));
    db.insertBon({{QStringLiteral("id"), QStringLiteral("B")},
                  {QStringLiteral("datum"), QStringLiteral("2021-01-04")},
                  {QStringLiteral("dag1"), QStringLiteral("04-01-2021")},
                  {QStringLiteral("werk1"), 8.0},
                  {QStringLiteral("km1"), 5},
                  {QStringLiteral("uurprijswerk"), 40.0},
                  {QStringLiteral("kmprijs"), 1.0},
                  {QStringLiteral("percob"), 21.0},
                  {QStringLiteral("prijsinc"), true},
                  {QStringLiteral("autocomp"), true}});
    openTable();
    db.table->last();
    // Record B must have loaded non-zero totals, so that the zeros after append can only come from
    // the new record emptying the model.
    ASSERT_NE(werkbon().BedragInc, 0.0);

    db.table->append();
    EXPECT_EQ(werkbon().GBCnt[kLijstGebruikt], 0);
    EXPECT_EQ(werkbon().GBCnt[kLijstBenodigd], 0);
    for (int d = 1; d <= kWeekDagen; ++d) {
        EXPECT_TRUE(werkbon().dagen[d].isEmpty());
        EXPECT_EQ(werkbon().uren[d][1] + werkbon().uren[d][2] + werkbon().uren[d][3], 0.0);
        EXPECT_EQ(werkbon().kms[d], 0);
    }
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(werkbon().W_uurprijs[k], 0.0);
        EXPECT_EQ(werkbon().SpecTotalen[k], 0.0);
        EXPECT_EQ(werkbon().SpecBedragen[k], 0.0);
    }
    EXPECT_EQ(werkbon().W_btw, 0.0);
    EXPECT_FALSE(werkbon().W_prijsInc);
    EXPECT_FALSE(werkbon().W_autocomp);
    EXPECT_EQ(werkbon().BedragEx, 0.0);
    EXPECT_EQ(werkbon().BedragBTW, 0.0);
    EXPECT_EQ(werkbon().BedragInc, 0.0);
    // A new record has no date, so its week is the current one, as for an unreadable date.
    EXPECT_EQ(werkbon().week, QDate::currentDate().weekNumber());
}

TEST(FormatFixed, TwoDecimalsWithinTheSignificantDigits)
{
    struct Case {
        double value;
        int digits;
        const char16_t *text;
    };
    // From the cases: the result has two decimals and a decimal comma, rounded half away from
    // zero. When the whole part already uses the allowed significant digits, the hundredths show
    // as 00. For example, 12345678.9 at 8 digits rounds to 12345679,00. A whole part longer than
    // the allowed digits switches to an exponent, as in 123456789 giving 1,2345679E8.
    const Case cases[] = {
        {0.0, 8, u"0,00"},
        {425.0, 8, u"425,00"},
        {89.25, 8, u"89,25"},
        {1234.5, 6, u"1234,50"},
        {1234567.5, 8, u"1234567,50"},
        {12345678.9, 8, u"12345679,00"}, // digits past the eighth show as 0
        {123456.785, 6, u"123457,00"},
        {0.005, 8, u"0,01"},
        {0.125, 8, u"0,13"}, // half away from zero
        // Halves as written, though the doubles lie a hair below them (1.00499999...): rounded once.
        {0.105, 8, u"0,11"},
        {1.005, 8, u"1,01"},
        {2.675, 8, u"2,68"},
        {0.285, 6, u"0,29"},
        {-1.005, 8, u"-1,01"},
        {-2.675, 6, u"-2,68"},
        {1.255 * 3, 8, u"3,77"},            // 3.7649999999999997 from the multiplication
        {7.5 / 100 * 21, 8, u"1,58"},       // 21 % VAT on 7,50
        {7.5 + 7.5 / 100 * 21, 8, u"9,08"}, // and the amount including it
        {0.1 + 0.2, 8, u"0,30"},
        {2.674999, 8, u"2,67"},
        // Near the eighth significant digit: the hundredths give way to whole units.
        {123456.785, 8, u"123456,79"},
        {1234567.845, 8, u"1234567,80"},
        {-1234567.845, 8, u"-1234567,80"},
        {12345678.5, 8, u"12345679,00"},
        {-12345678.5, 8, u"-12345679,00"},
        {99999999.5, 8, u"1E8"},
        {9999.995, 6, u"10000,00"},
        {0.004, 8, u"0,00"},
        {-0.001, 8, u"0,00"},
        {-2.5, 8, u"-2,50"},
        {1e-20, 8, u"0,00"},
        {123456789.0, 8, u"1,2345679E8"}, // more digits before the point than allowed
        {1234567.0, 6, u"1,23457E6"},
        {1000000.0, 6, u"1E6"},
        {99999999.996, 8, u"1E8"},
        {-123456789.0, 8, u"-1,2345679E8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.digits << " digits");
        EXPECT_EQ(formatFixed(c.value, c.digits).toStdString(), QString::fromUtf16(c.text).toStdString());
    }
}

TEST(DataModule, StartUpHandlersLoadTheFirstWorkOrder)
{
    klusvel::test::BaseFolder base;
    // The base folder's database starts with record A, which has 9.5 hours of work on day 1 and
    // one part.
    base.execSql({QStringLiteral("INSERT INTO bon (id, werk1, bestelnr1) VALUES ('A', 9.5, 'X')")});
    werkbon().resetModel();
    const QString previousDb = paths().ResultDB;
    // The test points the program's result database at the test folder for this block and puts the
    // old path back at the end.
    paths().ResultDB = base.dbPath();
    {
        TFGlobals globals;
        // FGlobals is set so that the no-argument model methods below find this data module's
        // Bontable.
        FGlobals = &globals;
        installDetailHandlers(globals);
        // Opening the database loads the first record through the installed handlers, so the model
        // already shows 9.5 work hours.
        globals.Initialiseer_DB();
        EXPECT_DOUBLE_EQ(werkbon().SpecTotalen[1], 9.5);

        // The no-argument forms work on the data module's work-order table.
        globals.Bontable.edit();
        werkbon().uren[2][1] = 1.0;
        werkbon().Intern_2_Tabel_Week();
        globals.Bontable.post();
        werkbon().resetModel();
        werkbon().Tabel_2_Intern_Week();
        // Writing 1.0 hour on day 2 and reading the week back gives 9.5 + 1.0 = 10.5 work hours.
        EXPECT_DOUBLE_EQ(werkbon().SpecTotalen[1], 10.5);
        // FGlobals is cleared before globals goes out of scope at the closing brace.
        FGlobals = nullptr;
    }
    paths().ResultDB = previousDb;
}

} // namespace
