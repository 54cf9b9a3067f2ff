// The first steps of a new user in the main window: where the keyboard lands after the start and
// after adding or editing a record, and that one click or key after an edit moves the list.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "data/errors.h"
#include "data/id.h"
#include "editingfixture.h"
#include "widgets/dbcontrols.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

// One list of the main window; its strings are joined to fixed prefixes to find the list's grid,
// navigator and first field by objectName.
struct ListCase {
    const char *list;       ///< the list's name in its controls' objectNames
    const char *table;      ///< its table
    const char *keyField;   ///< the field its first edit shows
    const char *firstField; ///< the first field of its record tab
};

// The tests pick lists by position: kLists[0] is the list that must hold the keyboard after the
// start, kLists[1] owns the DBEditContactpers field, and kLists[2] is the one the closing tests
// type into.
const ListCase kLists[] = {{"Klusvel", "bon", "bonnr", "DBEditBonnr"},
                           {"Opdrachtgever", "opdrachtgever", "naam", "DBEditNaam"},
                           {"Onderdeel", "onderdeel", "bestelnr", "DBEditBestelnr"}};

// Seeds each table with three records, reopens the tables, and shows and activates the window, so
// the focus checks see real keyboard focus.
class FirstHourTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // New records get their IDs as the start-up sets them.
        V_Locatie = u"K"_s;
        V_Machine = u"D"_s;
        V_Gebruiker = u"KL"_s;
        // Three records per table give the row tests a first (0), a middle (1) and a last (2) row
        // to move between.
        for (const char *id : {"A", "B", "C"}) {
            const QString v = QString::fromLatin1(id);
            insert(u"bon"_s, {{u"id"_s, v}, {u"bonnr"_s, u"1-"_s + v}}, false);
            insert(u"opdrachtgever"_s, {{u"id"_s, v}, {u"naam"_s, u"Klant "_s + v}}, false);
            insert(u"onderdeel"_s, {{u"id"_s, v}, {u"bestelnr"_s, u"P"_s + v}}, false);
        }
        // The tables are reopened after the inserts so the datasets behind the grids are read
        // again with the seeded records.
        globals->Sluit_Tabellen();
        globals->Open_Tabellen();
        window->show();
        window->activateWindow();
        // The window must be active before any test body runs, because focusWidget() is checked at
        // once and key clicks go to the focused widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // These lookups go by objectName, so renaming a control in the window breaks them.
    TCRDBGrid *grid(const ListCase &c) const
    {
        return test::child<TCRDBGrid>(*window, u"CRDBGrid"_s + QLatin1String(c.list));
    }
    DBNavigator *navigator(const ListCase &c) const
    {
        return test::child<DBNavigator>(*window, u"DBNavigator"_s + QLatin1String(c.list));
    }
    QLineEdit *firstField(const ListCase &c) const { return test::child<QLineEdit>(*window, c.firstField); }

    /// The server can't be reached: every post is stored, and then its upload gives up silently.
    void withoutServer()
    {
        // The handler runs after the record is stored, so the tests can read the posted value back
        // with fromFile; the tests then require that the move still happens despite the
        // SilentAbort.
        for (Dataset *t : {&globals->Bontable, &globals->OpdrachtgeverTable, &globals->OnderdeelTable})
            t->addHandler(DatasetEvent::AfterPost, [](Dataset &) { throw SilentAbort(); });
    }

    void clickRow(TCRDBGrid *g, int row)
    {
        // The click goes to the viewport because visualRect gives the cell rectangle in viewport
        // coordinates.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 1)).center());
    }
};

TEST_F(FirstHourTest, AfterTheStartTheKeyboardIsInTheWorkOrderList)
{
    // Nothing is clicked first: SetUp only showed and activated the window.
    EXPECT_EQ(QApplication::focusWidget(), grid(kLists[0]));
}

TEST_F(FirstHourTest, AfterInsertTheTypingLandsInTheRecordsFirstField)
{
    for (const ListCase &c : kLists) {
        // Starting from the grid makes each case begin from the list, not from a field the
        // previous case left focused.
        grid(c)->setFocus();
        QTest::mouseClick(navigator(c)->button(DBNavigator::Insert), Qt::LeftButton);
        // The collected errors are printed so a failed Insert says why focus did not move.
        EXPECT_EQ(QApplication::focusWidget(), firstField(c)) << c.list << errors.join(u';').toStdString();
        // Typed into whatever holds focus, so the text reaches the field only if focus really
        // moved there; the space in the name also checks that Space does not press a focused
        // button.
        QTest::keyClicks(QApplication::focusWidget(), u"Jan de Vries"_s);
        EXPECT_EQ(firstField(c)->text(), u"Jan de Vries"_s) << c.list;
        EXPECT_TRUE(window->isVisible()) << c.list << ": a space typed after Insert closed the window";
        // Cancel drops the new record, so the next list starts unedited and the file keeps only A,
        // B and C.
        grid(c)->dataset()->cancel();
    }
}

TEST_F(FirstHourTest, OneClickAfterAnEditPostsAndMovesToTheClickedRow)
{
    withoutServer();
    for (const ListCase &c : kLists) {
        TCRDBGrid *g = grid(c);
        Dataset &ds = *g->dataset();
        clickRow(g, 0);
        ASSERT_EQ(ds.currentRow(), 0) << c.list;
        // Selecting everything and typing before + "x" replaces the field with a value that surely
        // differs from the stored one.
        const QString before = ds.asString(QLatin1String(c.keyField));
        QLineEdit *field = firstField(c);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, before + u"x"_s);
        // This single click must both post the edit and move to row 2.
        clickRow(g, 2);
        flushDataControls();
        EXPECT_EQ(ds.currentRow(), 2) << c.list << ": the click after an edit did not move";
        EXPECT_EQ(g->currentIndex().row(), 2) << c.list;
        EXPECT_NE(field->text(), before + u"x"_s) << c.list << ": the fields still show the record left";
        // The edited row 0 and the current row 2 are the two ends of A..C, so the edit must be in
        // the file under whichever id is not current: if C is current, A must read before + "x".
        EXPECT_EQ(fromFile(QLatin1String(c.table), ds.asString(u"id"_s) == u"A"_s ? u"C"_s : u"A"_s,
                           QLatin1String(c.keyField))
                      .toString(),
                  before + u"x"_s)
            << c.list;
    }
}

TEST_F(FirstHourTest, APostThatFailsKeepsTheListOnTheEditedRecord)
{
    // Every post now fails before storing, so the click must report the error instead of moving.
    for (Dataset *t : {&globals->Bontable, &globals->OpdrachtgeverTable, &globals->OnderdeelTable})
        t->addHandler(DatasetEvent::BeforePost, [](Dataset &) { throw Error(u"Schijf vol"_s); });
    for (const ListCase &c : kLists) {
        TCRDBGrid *g = grid(c);
        Dataset &ds = *g->dataset();
        clickRow(g, 0);
        firstField(c)->setFocus();
        QTest::keyClicks(firstField(c), u"z"_s);
        // Cleared just before the click so only this click's error is compared.
        errors.clear();
        clickRow(g, 2);
        // A failed post leaves row 0 current and still in edit, so the typed text is kept.
        EXPECT_EQ(ds.currentRow(), 0) << c.list;
        EXPECT_TRUE(ds.isEditing()) << c.list;
        EXPECT_EQ(errors, QStringList{u"Schijf vol"_s}) << c.list;
        // Ends the edit so the next list's click starts from browse.
        ds.cancel();
    }
}

TEST_F(FirstHourTest, OneDownArrowAfterAnEditPostsAndMovesToTheNextRow)
{
    withoutServer();
    for (const ListCase &c : kLists) {
        TCRDBGrid *g = grid(c);
        Dataset &ds = *g->dataset();
        clickRow(g, 0);
        QLineEdit *field = firstField(c);
        field->setFocus();
        QTest::keyClicks(field, u"y"_s);
        // Focus returns to the grid while the dataset is still editing, so the Down key reaches
        // the list with the edit open.
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Down);
        EXPECT_EQ(ds.currentRow(), 1) << c.list << ": the key after an edit did not move";
        EXPECT_EQ(g->currentIndex().row(), 1) << c.list;
    }
}

TEST_F(FirstHourTest, TheNavigatorsNextAfterAnEditPostsAndMovesAtOnce)
{
    withoutServer();
    for (const ListCase &c : kLists) {
        Dataset &ds = *grid(c)->dataset();
        clickRow(grid(c), 0);
        firstField(c)->setFocus();
        QTest::keyClicks(firstField(c), u"n"_s);
        QTest::mouseClick(navigator(c)->button(DBNavigator::Next), Qt::LeftButton);
        EXPECT_EQ(ds.currentRow(), 1) << c.list;
        // Not editing after Next shows the edit ended together with the move.
        EXPECT_FALSE(ds.isEditing()) << c.list;
    }
}

TEST_F(FirstHourTest, AfterEditTheKeyboardStaysInTheClickedFieldOrGoesToTheFirst)
{
    const ListCase &clients = kLists[1];
    // With the grid focused, Edit has no field to keep and must put focus in the first field.
    grid(clients)->setFocus();
    QTest::mouseClick(navigator(clients)->button(DBNavigator::Edit), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), firstField(clients));
    grid(clients)->dataset()->cancel();

    auto *contact = test::child<QLineEdit>(*window, "DBEditContactpers");
    // A field other than the first is focused before Edit; Edit must leave it there.
    contact->setFocus();
    QTest::mouseClick(navigator(clients)->button(DBNavigator::Edit), Qt::LeftButton);
    // Prints the name of whatever has focus, or "none", so a failure says where focus went.
    EXPECT_EQ(QApplication::focusWidget(), contact)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

TEST_F(FirstHourTest, NoButtonOfTheWindowTakesTheKeyboardFromAClickOrAtTheStart)
{
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const bool push = qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button);
        // Only push and tool buttons of the main window itself are checked; buttons of other
        // top-level windows and other button kinds are left out.
        if (push && button->window() == window.get()) {
            EXPECT_FALSE(button->focusPolicy() & Qt::ClickFocus) << button->objectName().toStdString();
        }
    }
    // BBExit needs NoFocus, not just no click focus: if it could hold focus, a typed Space would
    // press it and close the window, which the last check covers.
    EXPECT_EQ(test::child<QToolButton>(*window, "BBExit")->focusPolicy(), Qt::NoFocus);
    // Space typed into the list after the start leaves the program running.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(FirstHourTest, ClosingTheWindowStoresTheRecordBeingTyped)
{
    withoutServer();
    const ListCase &parts = kLists[2];
    QTest::mouseClick(navigator(parts)->button(DBNavigator::Insert), Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), u"NIEUW-1"_s);
    // The id is read before closing, while the new record is still the current one.
    const QString id = grid(parts)->dataset()->asString(u"id"_s);
    EXPECT_TRUE(window->close());
    // fromFile reads the database, so the typed text must have been posted during close.
    EXPECT_EQ(fromFile(u"onderdeel"_s, id, u"bestelnr"_s).toString(), u"NIEUW-1"_s);
}

TEST_F(FirstHourTest, AClosingThatCannotStoreTheRecordBeingTypedKeepsTheWindowOpen)
{
    globals->OnderdeelTable.addHandler(DatasetEvent::BeforePost, [](Dataset &) { throw Error(u"Schijf vol"_s); });
    const ListCase &parts = kLists[2];
    QTest::mouseClick(navigator(parts)->button(DBNavigator::Insert), Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), u"NIEUW-2"_s);
    // close() gives false when the close is refused; the window stays, the error is shown once and
    // the typed text stays in the field.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(errors, QStringList{u"Schijf vol"_s});
    EXPECT_EQ(firstField(parts)->text(), u"NIEUW-2"_s);
    grid(parts)->dataset()->cancel();
}

} // namespace
