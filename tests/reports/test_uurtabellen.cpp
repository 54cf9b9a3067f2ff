/*
 * Checks that UurTabellen::Maak_Dag_Tab turns the work orders of a dataset into two tables.
 * DagTable gets one row per mechanic and day. TabTable gets four numbered total rows (work, extra,
 * travel, km), priced at the rates of the last work order, followed by the parts that were used.
 * Each test builds its work orders in a BonDatabase, runs Maak_Dag_Tab and reads the tables back
 * through rows(). The tests also cover the sort order and how long it lasts, an edit still pending
 * before the run, whole-number part quantities, and stopping part way through the progress
 * callback.
 */
#include <gtest/gtest.h>

#include "../workorder/bontestdb.h"
#include "data/errors.h"
#include "reports/uurtabellen.h"

namespace klusvel::test {
namespace {

// Walks the dataset from first to eof and joins the asked fields of each row with '|', so the
// dataset is left at eof; values come through asString, which is why the expected numbers read
// "1,5" and "0,25".
QStringList rows(Dataset &t, const QStringList &fields)
{
    QStringList out;
    for (t.first(); !t.eof(); t.next()) {
        QStringList values;
        for (const QString &f : fields)
            values << t.asString(f);
        out << values.join(u'|');
    }
    return out;
}

// kDag names the fields of DagTable and kTab those of TabTable, in the order the expected strings
// list them.
const QStringList kDag{QStringLiteral("datum"), QStringLiteral("monteur"), QStringLiteral("werk"),
                       QStringLiteral("over"),  QStringLiteral("reis"),    QStringLiteral("km")};
const QStringList kTab{QStringLiteral("bestelnr"), QStringLiteral("aantal"), QStringLiteral("omschr"),
                       QStringLiteral("prijs")};
// These three words become the descriptions of total rows 001 to 003; row 004 is always "Km".
const UurTermen kTermen{QStringLiteral("Arbeid"), QStringLiteral("Extra"), QStringLiteral("Rijtijd")};

class UurTabellenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // B1: two days of two months, a day with a date and no hours, hours without a date.
        db.insertBon({{QStringLiteral("id"), QStringLiteral("B1")},
                      {QStringLiteral("monteur"), QStringLiteral("Piet")},
                      {QStringLiteral("dag1"), QStringLiteral("02-02-2021")},
                      {QStringLiteral("werk1"), 8.0},
                      {QStringLiteral("km1"), 40},
                      {QStringLiteral("dag2"), QStringLiteral("01-03-2021")},
                      {QStringLiteral("over2"), 1.5},
                      {QStringLiteral("dag3"), QStringLiteral("03-03-2021")},
                      {QStringLiteral("reis4"), 0.5},
                      {QStringLiteral("numodd"), 2},
                      {QStringLiteral("numnodig"), 1},
                      {QStringLiteral("bestelnr1"), QStringLiteral("P-1")},
                      {QStringLiteral("aantal1"), 2},
                      {QStringLiteral("omschr1"), QStringLiteral("Pomp")},
                      {QStringLiteral("prijs1"), 12.5},
                      {QStringLiteral("bestelnr2"), QStringLiteral("P-2")},
                      {QStringLiteral("aantal2"), 0},
                      {QStringLiteral("bestelnr3"), QStringLiteral("N-1234567890123456789")},
                      {QStringLiteral("aantal3"), 1},
                      {QStringLiteral("omschr3"), QString(60, u'x')},
                      {QStringLiteral("prijs3"), 3.0},
                      {QStringLiteral("bestelnr4"), QStringLiteral("OUD")},
                      {QStringLiteral("aantal4"), 5},
                      {QStringLiteral("uurprijswerk"), 40.0}});
        // B2: an empty week; its rates are those of the last work order.
        db.insertBon({{QStringLiteral("id"), QStringLiteral("B2")},
                      {QStringLiteral("monteur"), QString(60, u'm')},
                      {QStringLiteral("uurprijswerk"), 50.0},
                      {QStringLiteral("uurprijsover"), 60.0},
                      {QStringLiteral("uurprijsreis"), 30.0},
                      {QStringLiteral("kmprijs"), 0.25}});
        // Opened after both inserts, so the dataset holds B1 and B2 in that order.
        db.table->open();
    }

    BonDatabase db;
    UurTabellen tabellen;
};

TEST_F(UurTabellenTest, FillsDaysTotalsAndPartsAsTheWorkOrdersHoldThem)
{
    db.table->first();
    tabellen.Maak_Dag_Tab(*db.table, kTermen);
    // Maak_Dag_Tab leaves the dataset on the last work order, here row 1 of rows 0 and 1.
    EXPECT_EQ(db.table->currentRow(), 1); // on the last work order
    // The default order is mechanic first, then date.
    EXPECT_EQ(tabellen.dagSort(), QStringLiteral("monteur;datum"));
    // Sorted by mechanic then calendar date; the empty date first.
    EXPECT_EQ(rows(tabellen.DagTable, kDag), (QStringList{
                                                 QStringLiteral("|Piet|0|0|0,5|0"),
                                                 QStringLiteral("02-02-2021|Piet|8|0|0|40"),
                                                 QStringLiteral("01-03-2021|Piet|0|1,5|0|0"),
                                                 QStringLiteral("03-03-2021|Piet|0|0|0|0"),
                                             }));
    // Totals: 8 work hours from B1 at B2's rate of 50, not B1's 40, because the last work order
    // sets the rates; 40 km at 0,25. The part number is cut to 15 characters and the description
    // to 50; then the rows sort by part number, so 001–004, N-…, P-1.
    EXPECT_EQ(rows(tabellen.TabTable, kTab),
              (QStringList{
                  QStringLiteral("001|8|Arbeid|50"),
                  QStringLiteral("002|1,5|Extra|60"),
                  QStringLiteral("003|0,5|Rijtijd|30"),
                  QStringLiteral("004|40|Km|0,25"),
                  QStringLiteral("N-1234567890123|1|") + QString(50, u'x') + QStringLiteral("|3"),
                  QStringLiteral("P-1|2|Pomp|12,5"),
              }));
}

TEST_F(UurTabellenTest, SortsByCalendarDateNotByTheDayOfTheMonth)
{
    db.insertBon({{QStringLiteral("id"), QStringLiteral("B3")},
                  {QStringLiteral("monteur"), QStringLiteral("Anna")},
                  {QStringLiteral("dag1"), QStringLiteral("01-03-2021")},
                  {QStringLiteral("werk1"), 2.0}});
    // Without the refresh the open dataset would not show B3.
    db.table->refresh();
    tabellen.Maak_Dag_Tab(*db.table, kTermen);
    // Changing the order after the run re-sorts DagTable at once: on 01-03-2021, Anna now comes
    // before Piet.
    tabellen.setDagSort(QStringLiteral("datum;monteur"));
    EXPECT_EQ(
        rows(tabellen.DagTable, {QStringLiteral("datum"), QStringLiteral("monteur")}),
        (QStringList{QStringLiteral("|Piet"), QStringLiteral("02-02-2021|Piet"), QStringLiteral("01-03-2021|Anna"),
                     QStringLiteral("01-03-2021|Piet"), QStringLiteral("03-03-2021|Piet")}));
    // The order outlives the next run.
    tabellen.Maak_Dag_Tab(*db.table, kTermen);
    // Row 0 is the empty date, so row 1 being 02-02-2021 shows the run kept the datum;monteur
    // order.
    EXPECT_EQ(rows(tabellen.DagTable, {QStringLiteral("datum")}).at(1), QStringLiteral("02-02-2021"));
}

TEST_F(UurTabellenTest, EmptyOrFullyFilteredListGivesOnlyZeroTotals)
{
    // No work order has this mechanic, so the loop passes none.
    db.table->setFilter({{QStringLiteral("monteur"), FilterCondition::Op::Equal, QStringLiteral("Niemand")}});
    db.table->setFiltered(true);
    tabellen.Maak_Dag_Tab(*db.table, kTermen);
    EXPECT_TRUE(rows(tabellen.DagTable, kDag).isEmpty());
    // The four total rows are still written, each with quantity 0 and price 0, since no work order
    // gave rates.
    EXPECT_EQ(rows(tabellen.TabTable, kTab),
              (QStringList{QStringLiteral("001|0|Arbeid|0"), QStringLiteral("002|0|Extra|0"),
                           QStringLiteral("003|0|Rijtijd|0"), QStringLiteral("004|0|Km|0")}));
}

TEST_F(UurTabellenTest, PostsAPendingEditFirst)
{
    db.table->first();
    db.table->edit();
    // The new value is set but not posted.
    db.table->setValue(QStringLiteral("werk1"), 3.0);
    tabellen.Maak_Dag_Tab(*db.table, kTermen);
    // Maak_Dag_Tab posts the pending edit before it reads, so the file holds 3 and the day row
    // shows 3 hours.
    EXPECT_EQ(db.stored(QStringLiteral("B1"), QStringLiteral("werk1")).toDouble(), 3.0);
    EXPECT_TRUE(rows(tabellen.DagTable, kDag).contains(QStringLiteral("02-02-2021|Piet|3|0|0|40")));
}

TEST_F(UurTabellenTest, PartQuantitiesAreReadAsWholeNumbers)
{
    const struct {
        QVariant stored;
        const char *listed; // empty: the slot is not listed
    } cases[] = {
        {2.6, "2"}, {0.6, ""}, {-1.7, "-1"}, {QStringLiteral("3"), "3"}, {QStringLiteral("4.9"), "4"}, {7, "7"},
    };
    int i = 0;
    for (const auto &c : cases) {
        ++i;
        // Each case gets a work order of its own, with its part in slot 1.
        db.insertBon({{QStringLiteral("id"), QStringLiteral("Q%1").arg(i)},
                      {QStringLiteral("numodd"), 1},
                      {QStringLiteral("bestelnr1"), QStringLiteral("Q-%1").arg(i)},
                      {QStringLiteral("aantal1"), c.stored},
                      {QStringLiteral("prijs1"), 1.0}});
    }
    tabellen.Maak_Dag_Tab(*db.table, kTermen);
    const QStringList tab = rows(tabellen.TabTable, {QStringLiteral("bestelnr"), QStringLiteral("aantal")});
    i = 0;
    for (const auto &c : cases) {
        ++i;
        const QString part = QStringLiteral("Q-%1").arg(i);
        // The '|' makes the match end at the whole part number.
        const QStringList found = tab.filter(part + u'|');
        if (QByteArrayView(c.listed).isEmpty())
            EXPECT_TRUE(found.isEmpty()) << c.stored.toString().toStdString();
        else
            EXPECT_EQ(found, QStringList{part + u'|' + QString::fromLatin1(c.listed)})
                << c.stored.toString().toStdString();
    }
}

TEST_F(UurTabellenTest, AStopLeavesTheListOnTheWorkOrderReached)
{
    // With B1 and B2 there are 602 work orders; the expected row numbers below count on that.
    for (int i = 0; i < 600; ++i)
        db.insertBon({{QStringLiteral("id"), QStringLiteral("S%1").arg(i)}, {QStringLiteral("werk1"), 1.0}});
    db.table->refresh();
    db.table->first();
    // Stopped at the first question, in the first pass, and then in the second pass.
    for (const qint64 stopAt : {qint64{256}, qint64{768}}) { // asked every 256 work orders
        SCOPED_TRACE(stopAt);
        qint64 reached = 0;
        const auto stop = [&](qint64 done, qint64) {
            reached = done;
            // The run keeps going while this returns true, so it stops at the first question where
            // done has reached stopAt.
            return done < stopAt;
        };
        EXPECT_THROW(tabellen.Maak_Dag_Tab(*db.table, kTermen, stop), SilentAbort);
        EXPECT_EQ(reached, stopAt);
        // 256 stops in the first pass on row 255. For 768, the count goes on through the second
        // pass: 768 − 602 = 166, so the stop comes on row 165, which is (768 − 1) % 602.
        EXPECT_EQ(db.table->currentRow(), static_cast<int>((stopAt - 1) % 602));
        // A stopped run throws SilentAbort and leaves both tables empty, not half filled.
        EXPECT_TRUE(rows(tabellen.DagTable, kDag).isEmpty());
        EXPECT_TRUE(rows(tabellen.TabTable, kTab).isEmpty());
    }
}

} // namespace
} // namespace klusvel::test
