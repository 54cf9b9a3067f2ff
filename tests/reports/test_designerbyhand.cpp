// The designer as a user works it by hand on a laptop screen: the window's size, the group
// bands' fields, the keys, the handles, and what the canvas draws.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include "../workorder/bontestdb.h"
#include "data/globals.h"
#include "laptopscreen.h"
#include "layoutparts.h"
#include "reports/reportengine.h"
#include "reports/tfdesigner.h"
#include "testsupport.h"
#include "widgets/screenfit.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {
namespace {

using rpt::BandKind;
using rpt::ElementKind;

// Fixture shared by every test here: it opens the work-order table and the client table and
// registers both in `env.sources` under the names that layouts use as a section's source. The
// environment holds raw pointers to `db.table` and `clients`, so each designer and report built in
// a test must be gone before the fixture is.
class DesignerByHandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.table->open();
        clients.setTableName(u"opdrachtgever"_s);
        clients.open();
        // The section in `clientList` names "OpdrachtgeverSource", so the designer's field lists
        // draw on `clients`; "BonSource" gives a second source whose fields must not leak into a
        // client section.
        env.sources[u"BonSource"_s] = db.table.get();
        env.sources[u"OpdrachtgeverSource"_s] = &clients;
        // A fresh file name in the temporary directory; each test saves its layout there before
        // opening a designer, and the designer reads, saves and remembers its window state against
        // it.
        path = dir.filePath(u"lijst.QR2"_s);
    }

    // The canvas is found by object name, so renaming that widget breaks every canvas test below.
    static QWidget *canvas(const TFDesigner &d) { return d.findChild<QWidget *>(u"DesignerCanvas"_s); }

    /// Shows the designer as the user gets it: active, the keyboard in it.
    static void showActive(TFDesigner &d)
    {
        d.show();
        d.activateWindow();
        // Keyboard tests need the window active; without this wait, key clicks may reach no focus
        // widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    }

    BonDatabase db;
    Dataset clients{u"OpdrachtgeverTable"_s, db.connection};
    rpt::Environment env;
    QTemporaryDir dir;
    QString path;
};

/// A client list: one section over the clients with a detail band 20 points high.
rpt::Layout clientList()
{
    rpt::Layout l;
    rpt::Section s;
    s.source = u"OpdrachtgeverSource"_s;
    // One detail band, 20 points high, with a field "naam" at (0,0) 80 by 12 points; the other
    // tests count elements and bands from this start.
    s.bands = {bandOf(BandKind::Detail, 20, {element(ElementKind::Field, {0, 0, 80, 12}, u"naam"_s)})};
    l.sections = {s};
    return l;
}

TEST_F(DesignerByHandTest, OpensInsideTheScreenAndKeepsHowItWasLeft)
{
    rpt::saveLayout(clientList(), path);
    // True when the window, frame margins included, lies wholly in the screen's available area, so
    // no title bar or edge is cut off.
    auto inside = [](const TFDesigner &d) {
        return d.screen()->availableGeometry().contains(d.geometry().marginsAdded(windowFrameMargins(d)));
    };
    {
        // Left small: it opens that size again, centred.
        TFDesigner d(path, env);
        d.show();
        d.showNormal();
        d.resize(600, 400);
        // Closing stores the normal 600 by 400 size, so the next designer on the same path should
        // open at that size.
        d.close();
    }
    {
        TFDesigner d(path, env);
        d.show();
        EXPECT_FALSE(d.isMaximized());
        EXPECT_EQ(d.size(), QSize(600, 400));
        EXPECT_TRUE(inside(d));
        // Whatever the window holds, it can be made as small as a laptop screen at scale 1.5.
        const QSize least = d.minimumSizeHint().expandedTo(d.minimumSize());
        EXPECT_LE(least.width(), kLaptopRoom.width());
        EXPECT_LE(least.height(), kLaptopRoom.height());
        // Closing while maximised is what the third designer is expected to reopen as.
        d.showMaximized();
        d.close();
    }
    {
        TFDesigner d(path, env);
        d.show();
        EXPECT_TRUE(d.isMaximized());
        QTRY_VERIFY(inside(d));
        // Left at a size larger than the screen: maximised rather than cut.
        d.showNormal();
        // 3000 by 2000 is larger than any test screen, so the next open must choose maximised over
        // a cut-off normal window.
        d.resize(3000, 2000);
        d.close();
    }
    TFDesigner d(path, env);
    d.show();
    EXPECT_TRUE(d.isMaximized());
    QTRY_VERIFY(inside(d)); // a window manager maximises in its own time
}

TEST_F(DesignerByHandTest, FitsALaptopScreenAtScaleOneAndOneAndAHalf)
{
    // When this call returns true the work is done elsewhere and this run stops; the remainder
    // runs only in the child, under the laptop room that `laptopRoom` reports.
    if (checkedInLaptopChildren())
        return;
    // In the child: the designer as it first opens in a run, with a shipped layout.
    const QRect room = laptopRoom();
    // The shipped layout is used here so the panel holds the controls a real run shows, not only
    // those of `clientList`.
    TFDesigner d(sourcePath(u"dist/rapport/klusvelnen.qr2"_s), env);
    d.show();
    QTRY_VERIFY(room.contains(d.geometry().marginsAdded(windowFrameMargins(d))));
    const QSize least = d.minimumSizeHint().expandedTo(d.minimumSize());
    EXPECT_LE(least.width(), room.width());
    EXPECT_LE(least.height(), room.height());
    // The panel's last control can be reached in the window.
    auto *last = d.findChild<QDoubleSpinBox *>(u"SpinMarginBottom"_s);
    // Giving focus to the bottom-margin spin box, the panel's last control, lets the panel scroll
    // it into view; the check below then needs it inside the window's own rectangle.
    last->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.rect().contains(QRect(last->mapTo(&d, QPoint(0, 0)), last->size())));
}

TEST_F(DesignerByHandTest, PropertyPanelScrollsToTheControlInHand)
{
    rpt::saveLayout(clientList(), path);
    TFDesigner d(path, env);
    showActive(d);
    d.showNormal();
    // At laptop size the property panel is taller than its viewport, which the next check
    // confirms, so scrolling is really needed.
    d.resize(kLaptopRoom);
    QCoreApplication::processEvents();
    QWidget *props = d.findChild<QWidget *>(u"Properties"_s);
    ASSERT_NE(props, nullptr);
    // The panel sits in the scroll area's viewport, so the scroll area is two parents up.
    auto *scroll = qobject_cast<QScrollArea *>(props->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_LT(scroll->viewport()->height(), props->height()); // more than the room: it scrolls
    const auto shows = [&](QWidget *w) {
        // A widget counts as shown only when its whole rectangle, mapped into viewport
        // coordinates, lies inside the viewport.
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    // Tab from the first property to the last margin: each one comes into view.
    auto *first = d.findChild<QLineEdit *>(u"EditName"_s);
    // Selecting the first element of band 0 fills the panel with element properties, so the tab
    // chain runs through them.
    d.select({0, 0});
    first->setFocus();
    // The loop ends when focus leaves the panel or after 60 tabs, so a tab chain that cycles
    // inside the panel cannot hang the test.
    for (int tabs = 0; tabs < 60 && d.focusWidget() && props->isAncestorOf(d.focusWidget()); ++tabs) {
        QWidget *now = d.focusWidget();
        EXPECT_TRUE(shows(now)) << now->objectName().toStdString();
        QTest::keyClick(now, Qt::Key_Tab);
    }
    EXPECT_TRUE(shows(d.findChild<QDoubleSpinBox *>(u"SpinMarginBottom"_s)));
}

/// Chooses "Groepkop" or "Groepvoet" in the band menu.
void chooseBand(TFDesigner &d, const QString &caption)
{
    auto *button = d.findChild<QToolButton *>(u"ButtonBand"_s);
    ASSERT_NE(button, nullptr);
    // The band menu's actions are matched by their visible caption, so a changed caption shows up
    // as the failure below and not as a crash.
    for (QAction *a : button->menu()->actions())
        if (a->text() == caption) {
            // Triggering may open modal dialogs; their handlers must already be registered with
            // `whenModalOpens` before this call.
            a->trigger();
            return;
        }
    ADD_FAILURE() << "no band " << caption.toStdString();
}

TEST_F(DesignerByHandTest, GroupBandOffersTheFieldsOfItsSection)
{
    rpt::saveLayout(clientList(), path);
    struct Case {
        const char *typed;
        const char *group; // the group band's field; null: no band
    } cases[] = {{"Plaats", "plaats"}, {"aantal1", nullptr}, {"", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        TFDesigner d(path, env);
        d.show();
        QStringList offered;
        // Starting at "?" tells "the dialog proposed an empty text" apart from "the dialog never
        // opened".
        QString proposed = u"?"_s;
        QString warned;
        whenModalOpens([&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            offered = dialog->comboBoxItems();
            proposed = dialog->textValue();
            dialog->setTextValue(QString::fromLatin1(c.typed));
            // The warning box is expected only for a non-empty unknown field, so only then is a
            // second handler set up for it.
            if (!c.group && *c.typed)
                whenModalOpens([&](QWidget *box) {
                    warned = qobject_cast<QMessageBox *>(box) ? qobject_cast<QMessageBox *>(box)->text() : QString();
                    box->close();
                });
            dialog->accept();
        });
        chooseBand(d, u"Groepkop"_s);
        // The clients' fields, not those of the work orders; nothing chosen beforehand.
        EXPECT_TRUE(offered.contains(u"plaats"_s));
        EXPECT_FALSE(offered.contains(u"aantal1"_s));
        EXPECT_TRUE(proposed.isEmpty());
        const rpt::Section &sec = d.layout().sections[0];
        if (c.group) {
            // A group header is inserted before the detail band, giving index 0 the group field
            // and two bands in all.
            ASSERT_EQ(sec.bands.size(), 2u);
            EXPECT_EQ(sec.bands[0].field, QString::fromLatin1(c.group));
            // Laying out the report proves the designer produced a group the engine accepts for
            // this source.
            EXPECT_NO_THROW(rpt::Report(d.layout(), env).layOut());
        } else {
            EXPECT_EQ(sec.bands.size(), 1u);
            // A refused band must leave no undo step behind.
            EXPECT_EQ(d.undoStack()->count(), 0);
        }
        EXPECT_EQ(warned.contains(u"aantal1"_s), !c.group && *c.typed);
    }
}

TEST_F(DesignerByHandTest, GroupFooterClosesAGroupOfItsSection)
{
    rpt::Layout l = clientList();
    rpt::saveLayout(l, path);
    {
        TFDesigner d(path, env);
        d.show();
        QString said;
        whenModalOpens([&](QWidget *w) {
            // Any modal window is closed; only a message box's text is kept, which must mention
            // the group header it lacks.
            said = qobject_cast<QMessageBox *>(w) ? qobject_cast<QMessageBox *>(w)->text() : QString();
            w->close();
        });
        chooseBand(d, u"Groepvoet"_s);
        EXPECT_TRUE(said.contains(u"groepkop"_s)) << said.toStdString();
        EXPECT_EQ(d.undoStack()->count(), 0);
    }
    // Adding a header grouped on "land" at the front makes a footer possible; the footer dialog
    // must then offer exactly the open group fields.
    l.sections[0].bands.insert(l.sections[0].bands.begin(), bandOf(BandKind::GroupHeader, 14, {}, u"land"_s));
    rpt::saveLayout(l, path);
    TFDesigner d(path, env);
    d.show();
    QStringList offered;
    whenModalOpens([&](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        offered = dialog->comboBoxItems();
        dialog->accept();
    });
    chooseBand(d, u"Groepvoet"_s);
    EXPECT_EQ(offered, QStringList{u"land"_s});
    ASSERT_EQ(d.layout().sections[0].bands.size(), 3u);
    // The footer goes after the header and the detail band, at index 2, and closes the "land"
    // group.
    EXPECT_EQ(d.layout().sections[0].bands[2].field, u"land"_s);
}

TEST_F(DesignerByHandTest, RedoAnswersCtrlYAndEveryKeyIsInItsTooltip)
{
    // No layout is saved to `path` here, and the counts below start from zero bands.
    TFDesigner d(path, env);
    showActive(d);
    struct Key {
        const char *action;
        const char *shown;
    } keys[] = {{"ActionUndo", "Ctrl+Z"}, {"ActionRedo", "Ctrl+Y"},   {"ActionRedo", "Ctrl+Shift+Z"},
                {"ActionSave", "Ctrl+S"}, {"ActionOpen", "Ctrl+O"},   {"ActionPreview", "F9"},
                {"ToolLabel", "Ctrl+1"},  {"ToolCheckBox", "Ctrl+7"}, {"ActionDelete", "Del"}};
    for (const Key &k : keys) {
        auto *a = d.findChild<QAction *>(QString::fromLatin1(k.action));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->toolTip().contains(QString::fromLatin1(k.shown))) << a->toolTip().toStdString();
    }
    // One added band gives one undo step: Ctrl+Z takes the count to 0, Ctrl+Y brings it back to 1.
    d.addBand(BandKind::Detail);
    canvas(d)->setFocus();
    QTest::keyClick(canvas(d), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.bandCount(), 0);
    QTest::keyClick(canvas(d), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(d.bandCount(), 1);
    // After a step, the undo button's tooltip names the step and still the key.
    EXPECT_TRUE(d.findChild<QAction *>(u"ActionUndo"_s)->toolTip().contains(u"Ctrl+Z"_s));
}

TEST_F(DesignerByHandTest, SavingWithAFormulaBeingTypedKeepsWhatWasTyped)
{
    struct Case {
        const char *typed; // null: saved before anything is typed
        std::size_t elements;
    } cases[] = {{"Page", 2}, {nullptr, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "nothing typed");
        rpt::saveLayout(clientList(), path);
        TFDesigner d(path, env);
        showActive(d);
        d.findChild<QAction *>(u"ToolExpression"_s)->trigger();
        // The click lies 200 pixels right of the page origin at x 110 and 8 pixels below the first
        // caption strip, so about 154 by 6 points into the detail band.
        QTest::mouseClick(canvas(d), Qt::LeftButton, {}, QPoint(110 + 200, 16 + 8));
        auto *editor = canvas(d)->findChild<QLineEdit *>(u"InlineEditor"_s);
        ASSERT_NE(editor, nullptr);
        if (c.typed)
            QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        // Ctrl+S goes to the inline editor while it is still open; the typed formula must reach
        // the file and not only the screen.
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        const rpt::Layout saved = rpt::loadLayout(path);
        // The file reloaded from disk must equal what the designer holds, so nothing stays only in
        // the editor.
        EXPECT_EQ(saved, d.layout());
        ASSERT_EQ(saved.sections[0].bands[0].elements.size(), c.elements);
        if (c.typed) {
            EXPECT_EQ(saved.sections[0].bands[0].elements[1].text, QString::fromLatin1(c.typed));
        }
        EXPECT_NO_THROW(rpt::Report(saved, env).layOut());
        // After saving, the document must no longer count as modified.
        EXPECT_FALSE(d.document()->isModified());
    }
}

/// A title 40 points high over a client list, its elements given.
rpt::Layout titledList(std::vector<rpt::Element> title)
{
    rpt::Layout l = clientList();
    // The title becomes page-level band 0, drawn above the section's detail band, which then
    // becomes band 1 for `onCanvas`, `bandAt` and `selectBand`.
    l.bands = {bandOf(BandKind::Title, 40, std::move(title))};
    return l;
}

/// Where a point of band `band` of the layout lies on the canvas (every band before it drawn under
/// a caption strip of 16 pixels, at 1.3 pixels a point).
QPoint onCanvas(const TFDesigner &d, int band, QPointF at)
{
    // Worked example: for band 1 after a 40-point title, top = 16 + (16 + 40 × 1.3) + 16 = 100,
    // the detail band's own caption strip included; x is always offset by a 110-pixel left margin.
    double top = 16;
    for (int i = 0; i < band; ++i)
        top += 16 + d.bandAt(i).height * 1.3;
    // Point (79, 11) of band 0 lands at pixel (212, 30) after truncation.
    return QPoint(static_cast<int>(110 + at.x() * 1.3), static_cast<int>(top + at.y() * 1.3));
}

TEST_F(DesignerByHandTest, HandleOfTheSelectedElementWinsOverANeighbour)
{
    // The label lies over the field's bottom right corner, and after it in the band (on top).
    const rpt::Layout l = titledList({element(ElementKind::Field, {0, 0, 80, 12}, u"naam"_s),
                                      element(ElementKind::Label, {76, 8, 80, 12}, u"Naam"_s)});
    rpt::saveLayout(l, path);
    TFDesigner d(path, env);
    d.show();
    d.select({0, 0});
    // (79, 11) is the field's bottom-right handle, which the label, starting at (76, 8), also
    // covers; the selected field must take the press.
    const QPoint handle = onCanvas(d, 0, QPointF(79, 11));
    QTest::mousePress(canvas(d), Qt::LeftButton, {}, handle);
    // 26 by 13 pixels is 20 by 10 points, so the corner moves from 80 × 12 to 100 × 22, which the
    // expectation puts at 100 × 24.
    QTest::mouseMove(canvas(d), handle + QPoint(26, 13));
    QTest::mouseRelease(canvas(d), Qt::LeftButton, {}, handle + QPoint(26, 13));
    EXPECT_EQ(d.bandAt(0).elements[0].rect, QRectF(0, 0, 100, 24)); // on the grid
    EXPECT_EQ(d.bandAt(0).elements[1].rect, l.bands[0].elements[1].rect);
    // One drag is one undo step, and the label it passed over stays where it was.
    EXPECT_EQ(d.undoStack()->count(), 1);
}

TEST_F(DesignerByHandTest, BandWithElementsIsDeletedOnlyWhenTheUserSaysSo)
{
    const rpt::Layout l = titledList({});
    rpt::saveLayout(l, path);
    struct Case {
        int band;
        QMessageBox::StandardButton answer; // NoButton: no question
        bool gone;
    } cases[] = {{1, QMessageBox::No, false}, {1, QMessageBox::Yes, true}, {0, QMessageBox::NoButton, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.band);
        TFDesigner d(path, env);
        d.show();
        QString asked;
        if (c.answer != QMessageBox::NoButton)
            whenModalOpens([&](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                ASSERT_NE(box, nullptr);
                asked = box->text();
                box->button(c.answer)->click();
            });
        d.selectBand(c.band);
        d.findChild<QAction *>(u"ActionBandDelete"_s)->trigger();
        EXPECT_EQ(asked.contains(u"1 element"_s), c.answer != QMessageBox::NoButton) << asked.toStdString();
        EXPECT_EQ(d.bandCount(), c.gone ? 1 : 2);
        if (c.gone) {
            // Undoing the delete must restore the layout exactly, element and band order included.
            d.undoStack()->undo();
            EXPECT_EQ(d.layout(), l);
        }
    }
}

TEST_F(DesignerByHandTest, KeyboardPlacesMovesAndSizesElements)
{
    rpt::saveLayout(titledList({element(ElementKind::Label, {0, 0, 80, 12}, u"Klanten"_s)}), path);
    TFDesigner d(path, env);
    showActive(d);
    for (QToolButton *b : d.findChild<QToolBar *>(u"DesignerToolBar"_s)->findChildren<QToolButton *>())
        EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << b->text().toStdString();
    QWidget *c = canvas(d);
    QUndoStack *undo = d.undoStack();

    // Arrows move the selected element a grid step, Shift and an arrow size it; the left edge holds.
    d.select({0, 0});
    c->setFocus();
    // Right, Right, Down, Left nets one step right and one down; the expected (4, 4) shows a step
    // of 4 points.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left})
        QTest::keyClick(c, key);
    // Shift+Right widens the element from 80 to 84 and Shift+Up lowers its height from 12 to 8,
    // with its top-left corner fixed.
    QTest::keyClick(c, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(c, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(d.bandAt(0).elements[0].rect, QRectF(4, 4, 84, 8));
    // Each of the six keys is its own undo step.
    EXPECT_EQ(undo->count(), 6);
    d.select({0, 0});
    // From x 4, three Left presses reach 0 and stop there: the element never leaves the band's
    // left edge.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(c, Qt::Key_Left);
    EXPECT_EQ(d.bandAt(0).elements[0].rect.x(), 0);

    // Ctrl+3 picks the formula tool, Enter places it in the current band, beside what is there.
    d.selectBand(0);
    QTest::keyClick(c, Qt::Key_3, Qt::ControlModifier);
    // Picking a tool by key must not take focus off the canvas, or the following Enter would go
    // elsewhere.
    EXPECT_EQ(QApplication::focusWidget(), c);
    QTest::keyClick(c, Qt::Key_Return);
    auto *editor = c->findChild<QLineEdit *>(u"InlineEditor"_s);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, u"PageCount"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(d.bandAt(0).elements.size(), 2u);
    EXPECT_EQ(d.bandAt(0).elements[1].kind, ElementKind::Expression);
    EXPECT_EQ(d.bandAt(0).elements[1].text, u"PageCount"_s);
    // The placed formula must not overlap the label already in the band.
    EXPECT_FALSE(d.bandAt(0).elements[1].rect.intersects(d.bandAt(0).elements[0].rect));

    // Enter in the field list and in the formula list inserts into the band of the selection.
    auto *fields = d.findChild<QListWidget *>(u"ListFields"_s);
    // The list shows fields as "source.field"; the element inserted stores the bare field name.
    fields->setCurrentItem(fields->findItems(u"OpdrachtgeverSource.plaats"_s, Qt::MatchExactly).value(0));
    fields->setFocus();
    QTest::keyClick(fields, Qt::Key_Return);
    ASSERT_EQ(d.bandAt(0).elements.size(), 3u);
    EXPECT_EQ(d.bandAt(0).elements[2].kind, ElementKind::Field);
    EXPECT_EQ(d.bandAt(0).elements[2].text, u"plaats"_s);
    d.selectBand(1);
    auto *formulas = d.findChild<QListWidget *>(u"ListFormulas"_s);
    formulas->setCurrentItem(formulas->findItems(u"Page"_s, Qt::MatchExactly).value(0));
    // The formula list is driven with the keypad Enter and the field list with Return, so both
    // keys are covered.
    QTest::keyClick(formulas, Qt::Key_Enter);
    ASSERT_EQ(d.bandAt(1).elements.size(), 2u);
    EXPECT_EQ(d.bandAt(1).elements[1].text, u"Page"_s);
}

TEST_F(DesignerByHandTest, ElementPlacedByAClickStaysInsideItsBand)
{
    rpt::saveLayout(clientList(), path);
    // An A4 page is 595 points wide with 42-point margins on each side, which leaves 511 points.
    const double width = 595 - 2 * 42; // A4 between the margins, in points
    // The click points are near the bottom-right corner, beyond the right edge, and at the
    // bottom-left; each element placed there must be pulled fully inside the 511 by 20 band.
    const QPointF corners[] = {{width - 2, 19}, {width + 30, 2}, {3, 19.5}};
    for (const QPointF at : corners) {
        for (const char *tool : {"ToolLabel", "ToolImage"}) {
            SCOPED_TRACE(tool);
            TFDesigner d(path, env);
            d.show();
            d.findChild<QAction *>(QString::fromLatin1(tool))->trigger();
            QTest::mouseClick(canvas(d), Qt::LeftButton, {}, onCanvas(d, 0, at));
            ASSERT_EQ(d.bandAt(0).elements.size(), 2u);
            const QRectF placed = d.bandAt(0).elements[1].rect;
            EXPECT_TRUE(QRectF(0, 0, width, 20).contains(placed))
                << at.x() << "," << at.y() << ": " << placed.x() << "," << placed.y();
        }
    }
}

/// Where `image` holds ink around `box`: the first and last column and row, relative to the box's
/// top left corner; -1 for none.
QRect inkExtent(const QImage &image, const QRect &box)
{
    int left = -1, right = -1, top = -1, bottom = -1;
    // The box is searched with 40 pixels to spare on either side and 20 above and below, so ink
    // running past the box still counts.
    for (int y = std::max(0, box.top() - 20); y < std::min(image.height(), box.bottom() + 20); ++y)
        for (int x = std::max(0, box.left() - 40); x < std::min(image.width(), box.right() + 40); ++x)
            if (qGray(image.pixel(x, y)) < 140) {
                left = left < 0 ? x - box.left() : std::min(left, x - box.left());
                right = std::max(right, x - box.left());
                // Rows are scanned from top to bottom, so the first ink row found is the top and
                // the last one found is the bottom.
                top = top < 0 ? y - box.top() : top;
                bottom = y - box.top();
            }
    // When no ink is found all four sides stay -1.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST_F(DesignerByHandTest, TextIsSetAndCutAsInThePreview)
{
    // A text made smaller to fit its element is shaped at each device's own resolution, so its
    // ends may lie a few pixels apart; every other text is set to the pixel alike.
    struct Case {
        const char *text;
        Qt::Alignment align;
        int tolerance;
    } cases[] = {{"Klanten", Qt::AlignLeft, 2},
                 {"Klanten", Qt::AlignRight, 2},
                 {"Opdrachtgevers en hun adressen", Qt::AlignLeft, 4},
                 {"Naam\nWWWWWWWW", Qt::AlignLeft, 2},
                 {"Naam\nAdres", Qt::AlignLeft, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The label alone in the title band, boxed so that the box's own lines are no ink.
        rpt::Element label = element(ElementKind::Label, {40, 10, 60, 16}, QString::fromUtf8(c.text));
        label.align = c.align;
        // A fixed family keeps the designer and the preview from choosing different fallback
        // fonts.
        label.fontFamily = u"DejaVu Sans"_s;
        const rpt::Layout l = titledList({label});
        rpt::saveLayout(l, path);
        TFDesigner d(path, env);
        d.show();
        const QImage drawn = canvas(d)->grab().toImage();
        const QRect inDesigner(onCanvas(d, 0, QPointF(40, 10)), QSize(78, 21));

        // The page as the preview draws it, at the designer's 1.3 pixels a point.
        rpt::Report report(l, env);
        report.layOut();
        const double k = 1.3;
        QImage page(QSize(800, 200), QImage::Format_RGB32);
        // 1.3 × 72 / 0.0254 is about 3685 dots a metre, roughly 94 dpi, so the image's resolution
        // matches 1.3 pixels a point.
        page.setDotsPerMeterX(qRound(k * 72 / 0.0254));
        page.setDotsPerMeterY(qRound(k * 72 / 0.0254));
        page.fill(Qt::white);
        {
            QPainter p(&page);
            report.paint(p, 0, k);
        }
        // In the preview the label sits behind the 42-point page margin: (82, 52) points is pixel
        // (107, 68) at 1.3.
        const QRect inPreview(QPoint(qRound((42 + 40) * k), qRound((42 + 10) * k)), QSize(78, 21));
        const QRect designer = inkExtent(drawn, inDesigner);
        const QRect preview = inkExtent(page, inPreview);
        // A preview with no ink would make every comparison below meaningless, so the test stops
        // there.
        ASSERT_GE(preview.left(), 0);
        EXPECT_NEAR(designer.left(), preview.left(), c.tolerance);
        EXPECT_NEAR(designer.right(), preview.right(), c.tolerance);
        EXPECT_NEAR(designer.top(), preview.top(), c.tolerance);
        EXPECT_NEAR(designer.bottom(), preview.bottom(), c.tolerance);
    }
}

TEST_F(DesignerByHandTest, PictureIsDrawnOverItsBoxAndTheLogoFitted)
{
    // Writes a single-colour picture of the given size into the temporary directory and returns
    // its path.
    const auto picture = [this](const QString &name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(dir.filePath(name)));
        return dir.filePath(name);
    };
    const QString red = picture(u"rood.png"_s, {40, 20}, Qt::red);
    const QString broken = dir.filePath(u"kapot.png"_s);
    // A file with a picture name but no picture data, so drawing it cannot produce red.
    writeFile(broken, "geen plaatje");
    // The company logo, square: in its element 100 wide and 30 high it takes 30 x 30 in the middle.
    env.logoPath = picture(u"logo.png"_s, {50, 50}, Qt::green);
    rpt::Element image = element(ElementKind::Image, {20, 4, 100, 30});
    image.file = red;
    rpt::Element unreadable = element(ElementKind::Image, {200, 4, 100, 30});
    unreadable.file = broken;
    rpt::Element logo = element(ElementKind::Image, {320, 4, 100, 30});
    logo.name = u"ImageLogo"_s;
    rpt::saveLayout(titledList({image, unreadable, logo}), path);
    TFDesigner d(path, env);
    d.show();
    const QImage drawn = canvas(d)->grab().toImage();
    const auto colourAt = [&](QPointF at) { return QColor(drawn.pixel(onCanvas(d, 0, at))); };
    // The points lie near the element's top-left, middle and bottom-right, within x 20..120 and y
    // 4..34, so the 40 by 20 picture must be stretched over the whole box.
    for (const QPointF at : {QPointF(30, 8), QPointF(70, 19), QPointF(115, 31)})
        EXPECT_EQ(colourAt(at), QColor(Qt::red)) << at.x() << "," << at.y();
    EXPECT_NE(colourAt(QPointF(250, 19)), QColor(Qt::red));
    // The square logo fitted into 100 by 30 becomes 30 by 30, centred at x 355..385; 370 is
    // inside, 330 and 410 are outside it.
    EXPECT_EQ(colourAt(QPointF(370, 19)), QColor(Qt::green));
    EXPECT_NE(colourAt(QPointF(330, 19)), QColor(Qt::green));
    EXPECT_NE(colourAt(QPointF(410, 19)), QColor(Qt::green));
}

TEST_F(DesignerByHandTest, KeyboardStartsOnThePage)
{
    rpt::saveLayout(clientList(), path);
    TFDesigner d(path, env);
    showActive(d);
    // On opening, keyboard focus must be on the canvas and not on a panel or toolbar.
    EXPECT_EQ(QApplication::focusWidget(), canvas(d));
}

TEST_F(DesignerByHandTest, PreviewProposesItsPdfInTheExportFolder)
{
    // The export folder is a shared setting; it is saved here and put back at the end so later
    // tests see it unchanged.
    const QString formerExport = paths().Exportpad;
    QDir(dir.path()).mkpath(u"Export"_s);
    paths().Exportpad = dir.filePath(u"Export/"_s);
    rpt::saveLayout(titledList({element(ElementKind::Label, {0, 0, 80, 12}, u"Klanten"_s)}), path);
    TFDesigner d(path, env);
    d.show();
    d.findChild<QAction *>(u"ActionPreview"_s)->trigger();
    auto *preview = d.findChild<QMainWindow *>(u"FPreview"_s);
    ASSERT_NE(preview, nullptr);
    QString proposed;
    whenModalOpens([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        proposed = dialog->selectedFiles().value(0);
        // Accepting the dialog with its proposed file lets the preview write the PDF, which the
        // existence check below relies on.
        static_cast<QDialog *>(dialog)->accept();
    });
    preview->findChild<QAction *>(u"ActionSavePdf"_s)->trigger();
    // The proposal joins the export folder to the layout's base name, so "lijst.QR2" becomes
    // "lijst.pdf".
    EXPECT_EQ(proposed, dir.filePath(u"Export/lijst.pdf"_s));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"Export/lijst.pdf"_s)));
    preview->close();
    paths().Exportpad = formerExport;
}

} // namespace
} // namespace klusvel::test
