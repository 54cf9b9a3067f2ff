// Drag and drop on the main window with real events: a press and a move past the threshold on the
// source start the drag, then the drag's own data goes to the target in a drag-enter, a drag-move
// and a drop event.
#include <gtest/gtest.h>

#include <optional>

#include <QDropEvent>
#include <QMimeData>
#include <QTableWidget>
#include <QToolButton>

#include "editingfixture.h"
#include "shell/tfmain_dragdrop.h"
#include "widgets/tcrdbgrid.h"
#include "workorder/bewerken.h"
#include "workorder/financieelpage.h"
#include "workorder/slepen.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

// Field name of a 1-based parts slot: slot("prijs", 3) gives "prijs3".
QString slot(const char *stem, int s) { return QLatin1StringView(stem) + QString::number(s); }

class DragDropTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // The hook runs once a drag starts. It keeps the dragged payload, by which drag() tells
        // that a drag started, and whether sleepBezig() held at that moment.
        sleepGestart = [this](const QMimeData &mime) {
            dragged = mime.data(kSleepMime);
            guardDuringDrag = sleepBezig();
        };
        // The financial page is made current before showing, so the parts grids used as drop
        // targets are laid out and have a size.
        test::child<QTabWidget>(*window, "PageControlKlusvel")
            ->setCurrentWidget(test::child<QWidget>(*window, "TabSheetFinancieel"));
        window->show();
    }
    void TearDown() override
    {
        // The hook captures `this`, so it is cleared before the fixture goes.
        sleepGestart = {};
        EditingTest::TearDown();
    }

    /// A work order with `used` used and `needed` needed parts, U1.. and N1.., each costing 10.
    void workOrder(const QString &id, int used, int needed, bool reopen = true)
    {
        // numodd and numnodig hold the counts; slots 1..used get U1.., and the slots after them
        // N1... Example: used 2 and needed 1 put U1 in slot 1, U2 in slot 2 and N1 in slot 3.
        QVariantMap v{{u"id"_s, id}, {u"bonnr"_s, id}, {u"numodd"_s, used}, {u"numnodig"_s, needed}};
        for (int s = 1; s <= used + needed; ++s) {
            v[slot("bestelnr", s)] = s <= used ? u"U%1"_s.arg(s) : u"N%1"_s.arg(s - used);
            v[slot("aantal", s)] = 1;
            v[slot("prijs", s)] = 10.0;
        }
        insert(u"bon"_s, v, reopen);
    }
    void part(const QString &id, const QString &bestelnr, bool reopen = false)
    {
        insert(u"onderdeel"_s, {{u"id"_s, id}, {u"bestelnr"_s, bestelnr}, {u"prijs"_s, 2.5}}, reopen);
    }

    QPoint rowPoint(QAbstractItemView *view, int row) const
    {
        // Column 1 puts the point on the row's cell. In the parts grids row n holds line n and row
        // 0 is the heading, as the threshold test shows.
        return view->visualRect(view->model()->index(row, 1)).center();
    }

    /// Presses the left button at `at` on the source and moves `distance` pixels down with it held;
    /// true when that started a drag (its data is then in `dragged`).
    bool drag(QAbstractItemView *view, const QPoint &at, int distance = 5, Qt::KeyboardModifiers mods = {})
    {
        dragged.clear();
        QWidget *vp = view->viewport();
        QTest::mousePress(vp, Qt::LeftButton, mods, at);
        const QPoint to = at + QPoint(0, distance);
        // The move is sent by hand so it carries the held left button in buttons() and the
        // modifiers, `distance` pixels straight down.
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, mods, to);
        // Nothing else fills `dragged`, which was cleared above, so a non-empty payload means the
        // hook ran.
        return !dragged.isEmpty();
    }

    /// Sends the dragged data over `target` and drops it there; true when the drop was accepted.
    /// `beforeDrop` runs between the drag-over and the drop.
    bool dropOn(QWidget *target, const std::function<void()> &beforeDrop = {})
    {
        // A fresh QMimeData holding only the sleep payload stands for the drag's data, so the
        // target judges exactly what the source produced.
        QMimeData mime;
        mime.setData(kSleepMime, dragged);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // A target that refuses the enter or the move never gets the drop, so false is returned
        // without one.
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent over(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &over);
        if (!over.isAccepted())
            return false;
        if (beforeDrop)
            beforeDrop();
        // The drop is sent after beforeDrop, so the target's decision now can differ from what it
        // accepted at the drag-over.
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    QWidget *usedGrid() const { return test::child<QTableWidget>(*window, "StringGridGebruikt")->viewport(); }
    QWidget *neededGrid() const { return test::child<QTableWidget>(*window, "StringGridBenodigd")->viewport(); }
    QString partsInFile(const QString &id) const
    {
        // Used and needed counts as stored in the file, for example "8/5".
        return u"%1/%2"_s.arg(fromFile(u"bon"_s, id, u"numodd"_s).toInt())
            .arg(fromFile(u"bon"_s, id, u"numnodig"_s).toInt());
    }

    QByteArray dragged;
    bool guardDuringDrag = false;
};

struct CountCase {
    const char *name;
    int used, needed;
    const char *source; // "part" or "used"
    const char *target; // "used" or "needed"
    bool accepted;
    QString after;
};

TEST_F(DragDropTest, PartsGridsAcceptWhileTheThirteenSlotsAllow)
{
    // 8 used plus 5 needed fill all 13 slots, so a part is refused on either list. Moving a used
    // line to needed keeps the total at 13 and succeeds: 8/5 becomes 7/6. With one slot free (8/4)
    // a part goes onto either list, and a line dropped on its own list is refused.
    const CountCase cases[] = {
        {"part on used, lists full", 8, 5, "part", "used", false, u"8/5"_s},
        {"part on needed, lists full", 8, 5, "part", "needed", false, u"8/5"_s},
        {"used onto needed, lists full", 8, 5, "used", "needed", true, u"7/6"_s},
        {"part on needed, one free", 8, 4, "part", "needed", true, u"8/5"_s},
        {"part on used, one free", 8, 4, "part", "used", true, u"9/4"_s},
        {"used onto used itself", 2, 1, "used", "used", false, u"2/1"_s},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied for each case, so the one work order and the one part are the
        // only rows.
        QSqlQuery(QSqlDatabase::database(kLocalConnection)).exec(u"DELETE FROM bon"_s);
        QSqlQuery(QSqlDatabase::database(kLocalConnection)).exec(u"DELETE FROM onderdeel"_s);
        part(u"P1"_s, u"PART"_s);
        workOrder(u"W"_s, c.used, c.needed);
        const bool fromParts = QByteArrayView(c.source) == "part";
        QAbstractItemView *source =
            fromParts ? static_cast<QAbstractItemView *>(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"))
                      : test::child<QTableWidget>(*window, "StringGridGebruikt");
        // Row 0 of the parts grid is the single part, and row 1 of the used grid is the first
        // line.
        ASSERT_TRUE(drag(source, rowPoint(source, fromParts ? 0 : 1)));
        // sleepBezig() held while the drag ran and is off again once it ended.
        EXPECT_TRUE(guardDuringDrag);
        EXPECT_FALSE(sleepBezig());
        EXPECT_EQ(dropOn(QByteArrayView(c.target) == "used" ? usedGrid() : neededGrid()), c.accepted);
        EXPECT_EQ(partsInFile(u"W"_s), c.after);
        // The in-memory counts must match what the file holds.
        EXPECT_EQ(u"%1/%2"_s.arg(werkbon().GBCnt[1]).arg(werkbon().GBCnt[2]), c.after);
    }
    // What was dragged ends up at the end of its new list.
    EXPECT_EQ(werkbon().MijnGB[kLijstGebruikt][werkbon().GBCnt[1] - 1].bestelnr, u"U2"_s);
}

TEST_F(DragDropTest, APartDroppedBecomesALineAndAMovedLineKeepsItsAmount)
{
    part(u"P1"_s, u"PART"_s);
    workOrder(u"W"_s, 1, 1);
    ASSERT_TRUE(drag(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"),
                     rowPoint(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"), 0)));
    // With one used and one needed line, the dropped part becomes slot 3, with the price 2.5 from
    // the parts table.
    ASSERT_TRUE(dropOn(neededGrid()));
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"bestelnr3"_s).toString(), u"PART"_s);
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"W"_s, u"prijs3"_s).toDouble(), 2.5);
    ASSERT_TRUE(drag(test::child<QTableWidget>(*window, "StringGridBenodigd"),
                     rowPoint(test::child<QTableWidget>(*window, "StringGridBenodigd"), 2)));
    // Row 2 of the needed grid is that part. Moved to the used list it becomes slot 2 after U1 and
    // keeps its price, so BedragEx is 10 + 2.5 = 12.5, with N1 not counted.
    ASSERT_TRUE(dropOn(usedGrid()));
    EXPECT_EQ(partsInFile(u"W"_s), u"2/1"_s);
    EXPECT_EQ(fromFile(u"bon"_s, u"W"_s, u"bestelnr2"_s).toString(), u"PART"_s);
    EXPECT_DOUBLE_EQ(werkbon().BedragEx, 12.5);
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridGebruikt"), 0, 2), u"PART"_s);
}

TEST_F(DragDropTest, ListRowsAreRefusedOnThePartsGrids)
{
    insert(u"opdrachtgever"_s, {{u"id"_s, u"O1"_s}, {u"naam"_s, u"Bakker"_s}}, false);
    workOrder(u"W"_s, 1, 1);
    for (QAbstractItemView *grid :
         {static_cast<QAbstractItemView *>(test::child<TCRDBGrid>(*window, "CRDBGridKlusvel")),
          static_cast<QAbstractItemView *>(test::child<TCRDBGrid>(*window, "CRDBGridOpdrachtgever"))}) {
        // Work-order and client rows do start a drag, but neither parts grid takes them, so the
        // counts stay 1/1.
        ASSERT_TRUE(drag(grid, rowPoint(grid, 0)));
        EXPECT_FALSE(dropOn(usedGrid()));
        EXPECT_FALSE(dropOn(neededGrid()));
    }
    EXPECT_EQ(partsInFile(u"W"_s), u"1/1"_s);
}

TEST_F(DragDropTest, OnlyARealLineOrRecordStartsADragAndOnlyPastTheThreshold)
{
    part(u"P1"_s, u"PART"_s);
    workOrder(u"W"_s, 4, 0);
    QTableWidget *used = test::child<QTableWidget>(*window, "StringGridGebruikt");
    // With four used lines, row 5 is empty and row 4 is the last line. A move of 4 pixels is too
    // short, while the default 5 is enough.
    EXPECT_FALSE(drag(used, rowPoint(used, 5)));    // an empty row
    EXPECT_FALSE(drag(used, rowPoint(used, 4), 4)); // not far enough
    ASSERT_TRUE(drag(used, rowPoint(used, 4)));
    EXPECT_EQ(Sleep::uitBytes(dragged)->rij, 4);
    // A press on the heading drags the line that was selected before.
    used->setCurrentCell(2, 0);
    ASSERT_TRUE(drag(used, rowPoint(used, 0)));
    EXPECT_EQ(Sleep::uitBytes(dragged)->rij, 2);

    // Below the last record of a list grid nobody pointed at a record: no drag, so nothing a drop
    // on the trash could delete.
    TCRDBGrid *parts = test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel");
    // A point 4 pixels above the viewport's bottom lies below the single part's row, as the
    // assertion confirms.
    const QPoint below(20, parts->viewport()->height() - 4);
    ASSERT_FALSE(parts->indexAt(below).isValid());
    EXPECT_FALSE(drag(parts, below));
    // A 3 pixel move on a real record is also below the threshold.
    EXPECT_FALSE(drag(parts, rowPoint(parts, 0) + QPoint(0, 0), 3));
    EXPECT_TRUE(drag(parts, rowPoint(parts, 0)));
}

TEST_F(DragDropTest, TheTrashDeletesOnlyThePressedRecordAndKeepsTheOtherMarks)
{
    for (int i = 1; i <= 4; ++i)
        insert(u"opdrachtgever"_s, {{u"id"_s, u"O%1"_s.arg(i)}, {u"naam"_s, u"Klant %1"_s.arg(i)}}, false);
    workOrder(u"W"_s, 0, 0);
    TCRDBGrid *clients = test::child<TCRDBGrid>(*window, "CRDBGridOpdrachtgever");
    // A click marks row 0 and a Ctrl-click marks row 3. The Ctrl-drag then starts on unmarked row
    // 1, so only O2 is deleted and both marks survive.
    QTest::mouseClick(clients->viewport(), Qt::LeftButton, {}, rowPoint(clients, 0));
    QTest::mouseClick(clients->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(clients, 3));
    ASSERT_EQ(clients->marks().size(), 2);
    ASSERT_TRUE(drag(clients, rowPoint(clients, 1), 5, Qt::ControlModifier));
    ASSERT_TRUE(dropOn(test::child<QToolButton>(*window, "BBTrash")));
    QSqlQuery q(QSqlDatabase::database(kLocalConnection));
    ASSERT_TRUE(q.exec(u"SELECT group_concat(id) FROM (SELECT id FROM opdrachtgever ORDER BY id)"_s) && q.next());
    EXPECT_EQ(q.value(0).toString(), u"O1,O3,O4"_s);
    EXPECT_EQ(clients->marks().size(), 2);
    EXPECT_TRUE(clients->isMarked(Bookmark{globals->OpdrachtgeverTable.rowKey(0), 0}));
}

TEST_F(DragDropTest, APartLineOnTheTrashIsRemovedAndAWorkOrderRowIsDeleted)
{
    workOrder(u"W1"_s, 0, 0, false);
    workOrder(u"W2"_s, 2, 1);
    // last() makes W2 the current work order, whose lines the parts grids show.
    globals->Bontable.last();
    // Row 1 of the used grid is U1. On the trash it is removed, and U2 moves up into slot 1.
    ASSERT_TRUE(drag(test::child<QTableWidget>(*window, "StringGridGebruikt"),
                     rowPoint(test::child<QTableWidget>(*window, "StringGridGebruikt"), 1)));
    ASSERT_TRUE(dropOn(test::child<QToolButton>(*window, "BBTrash")));
    EXPECT_EQ(partsInFile(u"W2"_s), u"1/1"_s);
    EXPECT_EQ(fromFile(u"bon"_s, u"W2"_s, u"bestelnr1"_s).toString(), u"U2"_s);

    // Row 1 of the work-order list is W2. On the trash the record is deleted, leaving W1 as the
    // only one.
    ASSERT_TRUE(drag(test::child<TCRDBGrid>(*window, "CRDBGridKlusvel"),
                     rowPoint(test::child<TCRDBGrid>(*window, "CRDBGridKlusvel"), 1)));
    ASSERT_TRUE(dropOn(test::child<QToolButton>(*window, "BBTrash")));
    EXPECT_EQ(globals->Bontable.recordCount(), 1);
    EXPECT_EQ(globals->Bontable.asString(u"id"_s), u"W1"_s);
    EXPECT_EQ(werkbon().GBCnt[1] + werkbon().GBCnt[2], 0); // the model follows the work order now current
}

TEST_F(DragDropTest, ADropIsJudgedAgainOnTheListsAndTheWorkOrderOfThatMoment)
{
    part(u"P1"_s, u"PART"_s);
    workOrder(u"W1"_s, 12, 0, false);
    workOrder(u"W2"_s, 0, 0);
    // The lists fill up between the drag-over and the drop.
    ASSERT_TRUE(drag(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"),
                     rowPoint(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"), 0)));
    // The drag-over is accepted with 12 slots in use. Add_GB then adds a needed line and fills all
    // 13, so the drop itself must be refused, leaving 12/1 rather than 13/1.
    EXPECT_FALSE(dropOn(usedGrid(), [this] { Add_GB(globals->Bontable, globals->OnderdeelTable, kLijstBenodigd); }));
    EXPECT_EQ(partsInFile(u"W1"_s), u"12/1"_s);

    // Another work order became current after the drag started: nothing goes into it.
    QSqlQuery(QSqlDatabase::database(kLocalConnection)).exec(u"UPDATE bon SET numnodig = 0 WHERE id = 'W1'"_s);
    globals->Bontable.refresh();
    globals->Bontable.first();
    ASSERT_TRUE(drag(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"),
                     rowPoint(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"), 0)));
    QString message;
    // answerMessage collects the text of the message the drop shows, so the test can tell which
    // refusal was given.
    answerMessage(message);
    // The drag started while W1 was current, and W2 becomes current before the drop; neither work
    // order takes the part.
    dropOn(usedGrid(), [this] { globals->Bontable.last(); });
    EXPECT_EQ(message, kAndereBon);
    EXPECT_EQ(partsInFile(u"W2"_s), u"0/0"_s);
    EXPECT_EQ(partsInFile(u"W1"_s), u"12/0"_s);
}

TEST_F(DragDropTest, WithoutAWorkOrderADropIsRefused)
{
    // With no work order at all the drop is refused with kGeenHuidigeBon. The work-order table
    // stays empty and in Browse state, so no record was begun for the drop.
    part(u"P1"_s, u"PART"_s, true);
    ASSERT_TRUE(drag(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"),
                     rowPoint(test::child<TCRDBGrid>(*window, "CRDBGridOnderdeel"), 0)));
    QString message;
    answerMessage(message);
    dropOn(usedGrid());
    EXPECT_EQ(message, kGeenHuidigeBon);
    EXPECT_TRUE(globals->Bontable.isEmpty());
    EXPECT_EQ(globals->Bontable.state(), DatasetState::Browse);
}

} // namespace
