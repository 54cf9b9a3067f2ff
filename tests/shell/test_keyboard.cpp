// The keyboard's ways into the dialogs of the work-order page, and how those dialogs open: on their
// first field, with OK as the button that Enter presses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "editingfixture.h"
#include "shell/klusvel.h"
#include "workorder/model.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

// Fixture with one work order, "A", that holds two part lines. The window is shown and active, so
// the keys the tests send reach the focused widget.
class KeyboardTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // numodd is set to 2 to go with the two part lines, P1 and P2.
        insert(u"bon"_s, {{u"id"_s, u"A"_s},
                          {u"bonnr"_s, u"1-1"_s},
                          {u"datum"_s, u"2021-03-05"_s},
                          {u"numodd"_s, 2},
                          {u"numnodig"_s, 0},
                          {u"bestelnr1"_s, u"P1"_s},
                          {u"aantal1"_s, 1},
                          {u"omschr1"_s, u"een"_s},
                          {u"prijs1"_s, 1.0},
                          {u"bestelnr2"_s, u"P2"_s},
                          {u"aantal2"_s, 2},
                          {u"omschr2"_s, u"twee"_s},
                          {u"prijs2"_s, 2.0}});
        window->show();
        window->activateWindow();
        // Key events go to the focus widget of the active window, so the window must really be
        // active before any test sends keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Lets the data controls show the inserted record before the tests read or edit them.
        flushDataControls();
    }

    static void clickCell(QTableWidget *grid, int row, int col)
    {
        // Clicks the centre of the cell in the viewport, so the grid's current cell changes as it
        // would for a user.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, col)).center());
    }

    /// The title of the next modal window, which is then closed with Escape.
    std::shared_ptr<QString> closeNextModal()
    {
        auto title = std::make_shared<QString>(u"<none>"_s);
        // The title is held by a shared pointer because the callback runs after this returns and
        // must still write to it.
        whenModalOpens([title](QWidget *w) {
            *title = w->objectName() + u": "_s + w->windowTitle();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        return title;
    }
};

TEST_F(KeyboardTest, EnterOrSpaceOnADayHeadingOpensThatDay)
{
    test::child<QTabWidget>(*window, "PageControlKlusvel")
        ->setCurrentWidget(test::child<QWidget>(*window, "TabSheetFinancieel"));
    QTableWidget *week = test::child<QTableWidget>(*window, "StringGridWeek");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        // Clicking row 2 and pressing Up twice reaches the heading row by keyboard; column 3 is
        // the day titled "Woensdag".
        clickCell(week, 2, 3);
        QTest::keyClick(week, Qt::Key_Up);
        QTest::keyClick(week, Qt::Key_Up);
        ASSERT_EQ(week->currentRow(), 0);
        auto title = closeNextModal();
        QTest::keyClick(week, key);
        EXPECT_EQ(*title, u"FSpec: Woensdag"_s);
        // Waits until Escape has closed the modal before the next key is tried.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
}

TEST_F(KeyboardTest, EnterOnAPartLineOpensIt)
{
    test::child<QTabWidget>(*window, "PageControlKlusvel")
        ->setCurrentWidget(test::child<QWidget>(*window, "TabSheetFinancieel"));
    QTableWidget *used = test::child<QTableWidget>(*window, "StringGridGebruikt");
    // Row 2, column 1 is the second part line, P2.
    clickCell(used, 2, 1);
    QString part;
    whenModalOpens([&part](QWidget *w) {
        // The dialog's title and its order-number field together tell which line opened.
        part = w->windowTitle() + u" "_s + startup().FGB->EditBestelnr->text();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::keyClick(used, Qt::Key_Return);
    EXPECT_EQ(part, u"Gebruikt P2"_s);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

TEST_F(KeyboardTest, SpaceEnterOrF4OnADateFieldOpensTheCalendar)
{
    struct Field {
        QWidget *page;
        QLineEdit *edit;
    };
    // The work-order date and the two range fields; each sits on its own tab, which must be
    // current before the field can take focus.
    const Field fields[] = {
        {test::child<QWidget>(*window, "TabSheet5"), test::child<DBEdit>(*window, "DBEditDatum")},
        {test::child<QWidget>(*window, "TabSheet6"), test::child<QLineEdit>(*window, "EditDatumVan")},
        {test::child<QWidget>(*window, "TabSheet6"), test::child<QLineEdit>(*window, "EditDatumTot")}};
    for (const Field &f : fields) {
        test::child<QTabWidget>(*window, "PageControlKlusvel")->setCurrentWidget(f.page);
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_F4}) {
            SCOPED_TRACE(f.edit->objectName().toStdString() + " " + std::to_string(key));
            f.edit->setFocus();
            auto title = closeNextModal();
            QTest::keyClick(f.edit, key);
            EXPECT_TRUE(title->startsWith(u"FKalender"_s)) << title->toStdString();
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }
    }
    // Cancels whatever the date field left on the work-order table, so no pending change outlives
    // the test.
    globals->Bontable.cancel();
}

TEST_F(KeyboardTest, DialogsOpenOnTheirFirstFieldWithOkAsTheDefaultAfterACancel)
{
    // The day dialog: "+" and Enter store half an hour more, also after a Cancel the time before.
    const auto cancelByMouse = [](QDialog *d, QPushButton *cancel) {
        whenModalOpens([d, cancel](QWidget *) {
            cancel->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(cancel, Qt::LeftButton);
            EXPECT_FALSE(d->isVisible());
        });
    };
    cancelByMouse(startup().FSpec, startup().FSpec->BitBtnCancel);
    Toon_FSpec(3);
    QString focus;
    whenModalOpens([&focus](QWidget *) {
        focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        EXPECT_TRUE(startup().FSpec->BitBtnOK->isDefault());
        // SBPlus1 adds half an hour, and Enter from the focused field then presses OK.
        QTest::mouseClick(startup().FSpec->SBPlus1, Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    Toon_FSpec(3);
    // The focus is on the date-time picker or on the line edit inside its spin box.
    EXPECT_TRUE(focus.startsWith(u"DateTimePicker1"_s) || focus == u"qt_spinbox_lineedit"_s) << focus.toStdString();
    // werk3 holds 0.5, the half hour added for day 3.
    EXPECT_DOUBLE_EQ(fromFile(u"bon"_s, u"A"_s, u"werk3"_s).toDouble(), 0.5);

    // The parts dialog: Enter after a Cancel stores the line as typed.
    cancelByMouse(startup().FGB, startup().FGB->BitBtnCancel);
    Toon_FGB(kLijstGebruikt, 1);
    whenModalOpens([&focus](QWidget *) {
        focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        EXPECT_TRUE(startup().FGB->BitBtnOK->isDefault());
        // End, then X, appends to the first field, so P1 becomes P1X.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), u"X"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    Toon_FGB(kLijstGebruikt, 1);
    EXPECT_EQ(focus, u"EditBestelnr"_s);
    EXPECT_EQ(fromFile(u"bon"_s, u"A"_s, u"bestelnr1"_s).toString(), u"P1X"_s);

    // The calendar: Enter after a Cancel gives the date on screen.
    cancelByMouse(startup().FKalender, startup().FKalender->BitBtnCancel);
    Datum_via_Kalender(u"2021-03-05"_s);
    bool onCalendar = false;
    whenModalOpens([&onCalendar](QWidget *) {
        onCalendar = startup().FKalender->MonthCalendar1->isAncestorOf(QApplication::focusWidget()) ||
                     QApplication::focusWidget() == startup().FKalender->MonthCalendar1;
        EXPECT_TRUE(startup().FKalender->BitBtnOk->isDefault());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    // Enter with no change gives back the date the dialog opened on.
    EXPECT_EQ(Datum_via_Kalender(u"2021-03-05"_s), u"2021-03-05"_s);
    EXPECT_TRUE(onCalendar);
}

} // namespace
