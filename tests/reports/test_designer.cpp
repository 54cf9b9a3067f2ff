/*
 * Drives the report designer dialog through its public methods and through mouse, keyboard and
 * widget events on its canvas and panels, then checks the layout it holds, the file it saves and
 * its undo stack. Each test opens a TFDesigner on a layout file in a temporary folder, with the
 * fixture's work-order table registered as BonSource in the report environment. Canvas positions
 * are worked out from the geometry the tests assume: band content starts 110 pixels from the left,
 * each band sits under a 16-pixel caption strip, and a point is 1.3 pixels. Many tests undo every
 * step at the end and compare the result with the starting layout, so each edit has to be one undo
 * command that restores the layout exactly.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include "../workorder/bontestdb.h"
#include "data/errors.h"
#include "data/globals.h"
#include "layoutparts.h"
#include "pdftext.h"
#include "printedfields.h"
#include "reports/reportengine.h"
#include "reports/tfdesigner.h"
#include "testsupport.h"

namespace klusvel::test {
namespace {

using rpt::BandKind;
using rpt::ElementKind;

class DesignerTest : public ::testing::Test {
protected:
    // The table is opened before the designer exists, so its field list and the sources it shows
    // can be read from it. The layout path points into the temporary folder but is not created
    // here; tests that need a file save one first.
    void SetUp() override
    {
        db.table->open();
        env.sources[QStringLiteral("BonSource")] = db.table.get();
        path = dir.filePath(QStringLiteral("nieuw.QR2"));
    }

    // The canvas is found by object name; the mouse tests send their clicks and drags to it.
    QWidget *canvas(TFDesigner &d) const { return d.findChild<QWidget *>(QStringLiteral("DesignerCanvas")); }

    BonDatabase db;
    rpt::Environment env;
    QTemporaryDir dir;
    QString path;
};

TEST_F(DesignerTest, BuildsAListReportSavesReopensAndUndoesEveryStep)
{
    // The path does not exist yet, so the designer starts with a new, empty layout under that
    // name.
    TFDesigner d(path, env);
    d.show();
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.layout(), rpt::Layout()); // a new, empty layout of that name
    d.addBand(BandKind::Title);
    d.addBand(BandKind::PageHeader);
    d.addBand(BandKind::Detail);
    ASSERT_EQ(d.bandCount(), 3);

    // A label placed with the mouse opens for typing at once.
    d.findChild<QAction *>(QStringLiteral("ToolLabel"))->trigger();
    // The label tool is armed, so this click places a label. 11 pixels right of the band's left
    // edge are about 8.5 points and 6 pixels down about 4.6 points, and the expectation below
    // shows them placed at (8, 4).
    QWidget *c = canvas(d);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(110 + 11, 16 + 6));
    auto *editor = c->findChild<QLineEdit *>(QStringLiteral("InlineEditor"));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Werkbonnen"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(d.bandAt(0).elements.size(), 1u);
    EXPECT_EQ(d.bandAt(0).elements[0].text, QStringLiteral("Werkbonnen"));
    EXPECT_EQ(d.bandAt(0).elements[0].rect.topLeft(), QPointF(8, 4)); // on the grid

    // Three fields from the sorted list into the detail band.
    const QStringList fields = d.fieldList();
    // The field list is expected in case-insensitive order, so mixed-case field names still sort
    // together.
    EXPECT_TRUE(std::is_sorted(fields.begin(), fields.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));
    EXPECT_TRUE(fields.contains(QStringLiteral("BonSource.bonnr")));
    int x = 0;
    // The fields are placed 100 points apart, so the second one, datum, starts at x 100.
    for (const char *f : {"bonnr", "datum", "monteur"}) {
        d.addElement(2, ElementKind::Field, QPointF(x, 0), QString::fromLatin1(f));
        x += 100;
    }
    // Moved with the mouse: snapped to the grid.
    const QRectF before = d.bandAt(2).elements[1].rect;
    // The y of the detail band's content in canvas pixels, as the test reckons it; the press lands
    // 5 pixels below it.
    const double top = 16 + (16 + 40 * 1.3) + (16 + 16 * 1.3) + 16;
    // The press is 10 points inside the datum field. The 27-pixel drag is about 20.8 points and
    // comes out as a move of exactly 20.
    const QPoint grab(static_cast<int>(110 + (before.x() + 10) * 1.3), static_cast<int>(top + 5));
    QTest::mousePress(c, Qt::LeftButton, {}, grab);
    QTest::mouseMove(c, grab + QPoint(27, 0));
    QTest::mouseRelease(c, Qt::LeftButton, {}, grab + QPoint(27, 0));
    EXPECT_EQ(d.bandAt(2).elements[1].rect.x(), before.x() + 20);

    // Saving and opening the file in a second designer has to give the same layout, which covers
    // every band, element and property written so far.
    d.saveTo(path);
    const rpt::Layout saved = d.layout();
    TFDesigner reopened(path, env);
    EXPECT_EQ(reopened.layout(), saved);

    QUndoStack *undo = d.undoStack();
    // Undoing everything returns to the empty layout, and redoing everything returns to the saved
    // one. The count must not change, because undo and redo only move the stack's index.
    const int steps = undo->count();
    while (undo->canUndo())
        undo->undo();
    EXPECT_EQ(d.layout(), rpt::Layout());
    while (undo->canRedo())
        undo->redo();
    EXPECT_EQ(d.layout(), saved);
    EXPECT_EQ(undo->count(), steps);
}

TEST_F(DesignerTest, AsksToSaveChangesOnClose)
{
    // For each answer to the save question: whether the dialog closes and whether the file gets
    // written.
    struct Case {
        QMessageBox::StandardButton answer;
        bool closed;
        bool written;
    } cases[] = {
        {QMessageBox::Cancel, false, false}, {QMessageBox::Discard, true, false}, {QMessageBox::Save, true, true}};
    for (const Case &c : cases) {
        // The file is deleted first so that a file saved by an earlier case cannot make a later
        // case look written.
        QFile::remove(path);
        TFDesigner d(path, env);
        d.show();
        d.addBand(BandKind::Detail);
        QString asked;
        // The handler is registered before close() because the question box is modal and would
        // block the test until it is answered.
        whenModalOpens([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            asked = box->text();
            QTest::mouseClick(box->button(c.answer), Qt::LeftButton);
        });
        d.close();
        EXPECT_EQ(asked, QStringLiteral("Wijzigingen opslaan?"));
        EXPECT_EQ(d.isVisible(), !c.closed);
        EXPECT_EQ(QFile::exists(path), c.written);
    }
}

TEST_F(DesignerTest, PropertyEditorChangesAreUndoable)
{
    TFDesigner d(path, env);
    d.addBand(BandKind::Detail);
    // The new element is expected to be the only one in the band, which is why index 0 is checked
    // below.
    const ElementRef ref = d.addElement(0, ElementKind::Field, QPointF(0, 0), QStringLiteral("werk1"));
    auto *format = d.findChild<QComboBox *>(QStringLiteral("ComboFormat"));
    ASSERT_NE(format, nullptr);
    // Changing the combo text alone updates the element, without an explicit confirm, and counts
    // as one undo step.
    format->setCurrentText(QStringLiteral("number:2"));
    EXPECT_EQ(d.bandAt(ref.band).elements[0].format, QStringLiteral("number:2"));
    d.undoStack()->undo();
    EXPECT_EQ(d.bandAt(ref.band).elements[0].format, QString());
}

TEST_F(DesignerTest, FirstDroppedFieldPicksTheSectionsSource)
{
    Dataset other(QStringLiteral("OnderdeelTable"), db.connection);
    other.setTableName(QStringLiteral("onderdeel"));
    env.sources[QStringLiteral("OnderdeelSource")] = &other;
    TFDesigner d(path, env);
    d.addBand(BandKind::Detail);
    // The drop x of 41 points comes out as 40. Because this is the section's first field, the
    // section takes OnderdeelSource as its source.
    d.dropField(0, QPointF(41, 3), QStringLiteral("OnderdeelSource"), QStringLiteral("omschr"));
    ASSERT_EQ(d.bandAt(0).elements.size(), 1u);
    EXPECT_EQ(d.bandAt(0).elements[0].text, QStringLiteral("omschr"));
    EXPECT_EQ(d.bandAt(0).elements[0].rect.x(), 40);
    EXPECT_EQ(d.layout().sections[0].source, QStringLiteral("OnderdeelSource"));
    // A later field of another source leaves the section's source alone.
    d.dropField(0, QPointF(140, 0), QStringLiteral("BonSource"), QStringLiteral("bonnr"));
    EXPECT_EQ(d.layout().sections[0].source, QStringLiteral("OnderdeelSource"));
}

TEST_F(DesignerTest, ShippedLayoutsOpenAndSaveBackUnchanged)
{
    // Each shipped layout has to load the same way through the designer and through loadLayout,
    // and it has to save back to a file that loads as the same layout, so the designer neither
    // drops nor adds anything.
    for (const char *name : {"klusvelnen.qr2", "opdrachtgevers.qr2", "onderdelen.qr2", "uren-datum-monteur.qr2",
                             "uren-monteur-datum.qr2", "lijst.qr2"}) {
        const QString shipped = sourcePath(QStringLiteral("dist/rapport/")) + QString::fromLatin1(name);
        TFDesigner d(shipped, env);
        EXPECT_EQ(d.layout(), rpt::loadLayout(shipped)) << name;
        EXPECT_GT(d.bandCount(), 4) << name;
        const QString copy = dir.filePath(QString::fromLatin1(name));
        d.saveTo(copy);
        EXPECT_EQ(rpt::loadLayout(copy), rpt::loadLayout(shipped)) << name;
    }
}

/// Two sections, the first grouped by mechanic and then by date, between a title and a summary.
rpt::Layout groupedLayout()
{
    // Every band is 20 points high, so the canvas tests can find band i at i times (16 + 20 * 1.3)
    // = 42 pixels down.
    auto band = [](BandKind kind, QString field = {}) {
        rpt::Band b;
        b.kind = kind;
        b.field = std::move(field);
        b.height = 20;
        return b;
    };
    rpt::Layout l;
    l.bands = {band(BandKind::Title), band(BandKind::Summary)};
    rpt::Section grouped;
    // The groups nest, with monteur outermost: its header comes first and its footer last.
    grouped.bands = {band(BandKind::GroupHeader, QStringLiteral("monteur")),
                     band(BandKind::GroupHeader, QStringLiteral("datum")), band(BandKind::Detail),
                     band(BandKind::GroupFooter, QStringLiteral("datum")),
                     band(BandKind::GroupFooter, QStringLiteral("monteur"))};
    rpt::Section parts;
    parts.source = QStringLiteral("OnderdeelSource");
    parts.bands = {band(BandKind::Detail)};
    l.sections = {grouped, parts};
    return l;
}

// Gives each band as its kind name, plus a colon and the group field when it has one. Example:
// "group-header:monteur".
QString bandsOf(const TFDesigner &d)
{
    QStringList out;
    for (int i = 0; i < d.bandCount(); ++i)
        out << rpt::bandKindName(d.bandAt(i).kind) +
                   (d.bandAt(i).field.isEmpty() ? QString() : u':' + d.bandAt(i).field);
    return out.join(u' ');
}

TEST_F(DesignerTest, BandsMoveOnlyWhereThePrintOrderAllows)
{
    rpt::saveLayout(groupedLayout(), path);
    struct Case {
        int band;
        const char *action;
        const char *bands; // null: the band stays
        int current;
    } cases[] = {
        {1, "ActionBandDown",
         "title group-header:datum group-header:monteur detail group-footer:monteur group-footer:datum detail summary",
         2},
        {5, "ActionBandUp",
         "title group-header:datum group-header:monteur detail group-footer:monteur group-footer:datum detail summary",
         4},
        {3, "ActionBandDown",
         "title detail group-header:monteur group-header:datum detail group-footer:datum group-footer:monteur summary",
         4},
        {6, "ActionBandUp",
         "title detail group-header:monteur group-header:datum detail group-footer:datum group-footer:monteur summary",
         1},
        {1, "ActionBandUp", nullptr, 1},
        {2, "ActionBandDown", nullptr, 2}, // the detail band stays under its groups
        {4, "ActionBandDown",
         "title group-header:datum group-header:monteur detail group-footer:monteur group-footer:datum detail summary",
         5},
        {5, "ActionBandDown", nullptr, 5}, // the outermost group's footer is the last already
        {6, "ActionBandDown", nullptr, 6},
        {0, "ActionBandDown", nullptr, 0}, // title and summary have their one place
        {7, "ActionBandUp", nullptr, 7},
    };
    // Each case reopens the saved file, so every case starts from groupedLayout.
    for (const Case &c : cases) {
        TFDesigner d(path, env);
        d.show();
        const QString original = bandsOf(d);
        d.selectBand(c.band);
        d.findChild<QAction *>(QString::fromLatin1(c.action))->trigger();
        EXPECT_EQ(bandsOf(d), c.bands ? QString::fromLatin1(c.bands) : original) << c.band << c.action;
        EXPECT_EQ(d.currentBand(), c.current) << c.band << c.action;
        // A refused move must leave no undo step. An accepted move is exactly one step, and
        // undoing it restores the file's layout.
        EXPECT_EQ(d.undoStack()->count(), c.bands ? 1 : 0);
        d.undoStack()->undo();
        EXPECT_EQ(d.layout(), rpt::loadLayout(path)) << c.band << c.action;
    }
}

TEST_F(DesignerTest, ClickedBandIsDeletedWithItsGroup)
{
    rpt::saveLayout(groupedLayout(), path);
    struct Case {
        int band;
        const char *bands;
        std::size_t sections;
    } cases[] = {
        {1, "title group-header:datum detail group-footer:datum detail summary", 2}, // its footer goes too
        {5, "title group-header:monteur group-header:datum detail group-footer:datum detail summary", 2},
        {6, "title group-header:monteur group-header:datum detail group-footer:datum group-footer:monteur summary", 1},
        {0, "group-header:monteur group-header:datum detail group-footer:datum group-footer:monteur detail summary", 2},
    };
    for (const Case &c : cases) {
        TFDesigner d(path, env);
        d.show();
        // A click on the band's caption strip makes it the band the commands work on.
        double top = 0;
        // Each band above takes its 16-pixel caption strip plus its height at 1.3 pixels a point.
        // Example: band 5 starts at 5 * (16 + 26) = 210 pixels.
        for (int i = 0; i < c.band; ++i)
            top += 16 + d.bandAt(i).height * 1.3;
        // x 40 is left of the band content at 110 pixels, and y top + 8 is in the middle of the
        // caption strip, so the click selects the band and not an element.
        QTest::mouseClick(canvas(d), Qt::LeftButton, {}, QPoint(40, static_cast<int>(top + 8)));
        ASSERT_EQ(d.currentBand(), c.band);
        d.findChild<QAction *>(QStringLiteral("ActionBandDelete"))->trigger();
        EXPECT_EQ(bandsOf(d), QString::fromLatin1(c.bands)) << c.band;
        EXPECT_EQ(d.layout().sections.size(), c.sections) << c.band;
        d.undoStack()->undo();
        EXPECT_EQ(d.layout(), rpt::loadLayout(path)) << c.band;
    }
}

TEST_F(DesignerTest, PageSourceAndDeleteKeyAreUndoableEdits)
{
    rpt::saveLayout(groupedLayout(), path);
    TFDesigner d(path, env);
    d.show();
    const rpt::Layout original = d.layout();

    d.findChild<QComboBox *>(QStringLiteral("ComboPageSize"))->setCurrentText(QStringLiteral("A5"));
    d.findChild<QComboBox *>(QStringLiteral("ComboOrientation"))->setCurrentText(QStringLiteral("Liggend"));
    // Only the left and bottom margins change, so the top and right keep the 42 they had before,
    // as the margins checked below show.
    d.findChild<QDoubleSpinBox *>(QStringLiteral("SpinMarginLeft"))->setValue(20);
    d.findChild<QDoubleSpinBox *>(QStringLiteral("SpinMarginBottom"))->setValue(60);
    EXPECT_EQ(d.layout().pageSize, QPageSize::A5);
    EXPECT_EQ(d.layout().orientation, QPageLayout::Landscape);
    EXPECT_EQ(d.layout().margins, QMarginsF(20, 42, 42, 60));

    auto *source = d.findChild<QComboBox *>(QStringLiteral("ComboSource"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->count(), 5);
    // Band 0 is the title, and band 6 is the detail band of the second section.
    d.selectBand(0);
    EXPECT_FALSE(source->isEnabled()); // the title prints no rows
    d.selectBand(6);
    EXPECT_TRUE(source->isEnabled());
    EXPECT_EQ(source->currentText(), QStringLiteral("OnderdeelSource"));
    source->setCurrentText(QStringLiteral("DagSource"));
    EXPECT_EQ(d.layout().sections[1].source, QStringLiteral("DagSource"));
    // The first section was saved with no source and reads as BonSource; changing the second
    // section's source must leave it alone.
    EXPECT_EQ(d.layout().sections[0].source, QStringLiteral("BonSource"));

    // A newly added element becomes the selection, so the Delete key on the focused canvas removes
    // it.
    const ElementRef ref = d.addElement(3, ElementKind::Field, QPointF(0, 0), QStringLiteral("bonnr"));
    ASSERT_EQ(d.selection(), ref);
    canvas(d)->setFocus();
    QTest::keyClick(canvas(d), Qt::Key_Delete);
    EXPECT_TRUE(d.bandAt(3).elements.empty());

    QUndoStack *undo = d.undoStack();
    // Seven steps: page size, orientation, two margins, source, the added element and its
    // deletion.
    EXPECT_EQ(undo->count(), 7);
    undo->undo();
    EXPECT_EQ(d.bandAt(3).elements.size(), 1u);
    while (undo->canUndo())
        undo->undo();
    EXPECT_EQ(d.layout(), original);
    // Undo has to update the panel widgets as well, not just the layout, so the page combo shows
    // A4 again and the left margin 42.
    EXPECT_EQ(d.findChild<QComboBox *>(QStringLiteral("ComboPageSize"))->currentText(), QStringLiteral("A4"));
    EXPECT_EQ(d.findChild<QDoubleSpinBox *>(QStringLiteral("SpinMarginLeft"))->value(), 42);
}

TEST_F(DesignerTest, CtrlClickedElementsMoveAndGoTogether)
{
    rpt::saveLayout(groupedLayout(), path);
    TFDesigner d(path, env);
    d.show();
    d.addElement(0, ElementKind::Label, QPointF(0, 0), QStringLiteral("Werkbonnen"));
    d.addElement(3, ElementKind::Field, QPointF(40, 4), QStringLiteral("bonnr"));
    const rpt::Layout placed = d.layout();
    QUndoStack *undo = d.undoStack();
    const int steps = undo->count();

    // Every band is 20 points high under a caption strip of 16 pixels, at 1.3 pixels a point.
    QWidget *c = canvas(d);
    // The label at (0, 0) in the title is hit 26 pixels (20 points) in. The field at (40, 4) in
    // band 3 is hit 78 pixels (60 points) in, and 12 pixels below the content top at 3 * 42 + 16.
    const QPoint label(110 + 26, 16 + 6);
    const QPoint field(110 + 78, 3 * 42 + 16 + 12);
    QTest::mouseClick(c, Qt::LeftButton, {}, label);
    // Ctrl adds the clicked element to the selection, and a second Ctrl-click on the same element
    // takes it out again.
    QTest::mouseClick(c, Qt::LeftButton, Qt::ControlModifier, field);
    EXPECT_EQ(d.selectedElements(), (std::vector<ElementRef>{{0, 0}, {3, 0}}));
    QTest::mouseClick(c, Qt::LeftButton, Qt::ControlModifier, field); // out again
    EXPECT_EQ(d.selectedElements(), (std::vector<ElementRef>{{0, 0}}));
    QTest::mouseClick(c, Qt::LeftButton, Qt::ControlModifier, field);

    // Dragged by one of them: both move the same snapped distance, in one step.
    QTest::mousePress(c, Qt::LeftButton, {}, field);
    // 27 by 11 pixels are about 20.8 by 8.5 points. Both elements move by (20, 8): the label to
    // (20, 8) and the field from (40, 4) to (60, 12).
    QTest::mouseMove(c, field + QPoint(27, 11));
    QTest::mouseRelease(c, Qt::LeftButton, {}, field + QPoint(27, 11));
    EXPECT_EQ(d.bandAt(0).elements[0].rect.topLeft(), QPointF(20, 8));
    EXPECT_EQ(d.bandAt(3).elements[0].rect.topLeft(), QPointF(60, 12));
    EXPECT_EQ(undo->count(), steps + 1);
    EXPECT_EQ(d.selectedElements().size(), 2u);
    const rpt::Layout moved = d.layout();
    undo->undo();
    EXPECT_EQ(d.layout(), placed);
    undo->redo();
    EXPECT_EQ(d.layout(), moved);

    // A move past the band's edge stops the whole selection there.
    QTest::mouseClick(c, Qt::LeftButton, {}, label + QPoint(26, 10));
    QTest::mouseClick(c, Qt::LeftButton, Qt::ControlModifier, field + QPoint(26, 10));
    // A move of 40 points left would put the label at -20. It stops at 0, and the field moves the
    // same 20 points, from 60 to 40.
    d.moveSelected(QPointF(-40, 0));
    EXPECT_EQ(d.bandAt(0).elements[0].rect.topLeft(), QPointF(0, 8));
    EXPECT_EQ(d.bandAt(3).elements[0].rect.topLeft(), QPointF(40, 12));

    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_TRUE(d.bandAt(0).elements.empty());
    EXPECT_TRUE(d.bandAt(3).elements.empty());
    // The drag, the clamped move and the deletion of both elements are one step each. One undo
    // therefore brings both elements back.
    EXPECT_EQ(undo->count(), steps + 3);
    undo->undo();
    EXPECT_EQ(d.bandAt(0).elements.size(), 1u);
    EXPECT_EQ(d.bandAt(3).elements.size(), 1u);
}

TEST_F(DesignerTest, SectionSortKeepsAGroupTogether)
{
    // The clients take turns in the table's (id) order.
    const char *clients[] = {"Jansen", "Pietersen", "Jansen", "Pietersen", "Jansen"};
    // Each insert is a bound map of column to value; ids B0 to B4 keep the rows in that order.
    for (int i = 0; i < 5; ++i)
        db.insertBon({{QStringLiteral("id"), QStringLiteral("B%1").arg(i)},
                      {QStringLiteral("bonnr"), QStringLiteral("N%1").arg(i)},
                      {QStringLiteral("opdrachtgever"), QString::fromLatin1(clients[i])}});
    db.table->refresh();
    rpt::Layout l;
    rpt::Section s;
    s.bands = {bandOf(BandKind::GroupHeader, 14,
                      {element(ElementKind::Field, {0, 0, 100, 12}, QStringLiteral("opdrachtgever"))},
                      QStringLiteral("opdrachtgever")),
               bandOf(BandKind::Detail, 14, {element(ElementKind::Field, {0, 0, 100, 12}, QStringLiteral("bonnr"))})};
    l.sections = {s};
    rpt::saveLayout(l, path);

    auto rows = [&](const rpt::Layout &layout) { return printedFields(layout, env); };
    // Without a sort, each row starts a new group whenever the client changes, so all five rows
    // print a group header.
    EXPECT_EQ(rows(l), QStringLiteral("Jansen N0 Pietersen N1 Jansen N2 Pietersen N3 Jansen N4"));

    TFDesigner d(path, env);
    d.show();
    d.selectBand(1);
    auto *sort = d.findChild<QLineEdit *>(QStringLiteral("EditSort"));
    ASSERT_NE(sort, nullptr);
    EXPECT_TRUE(sort->isEnabled());
    EXPECT_TRUE(sort->text().isEmpty());
    sort->setFocus();
    // The typed text has spaces and a trailing separator. It is stored as plain "opdrachtgever",
    // and the whole edit counts as one undo step.
    QTest::keyClicks(sort, QStringLiteral(" opdrachtgever ;"));
    QTest::keyClick(sort, Qt::Key_Return);
    EXPECT_EQ(d.layout().sections[0].sort, QStringLiteral("opdrachtgever"));
    EXPECT_EQ(d.undoStack()->count(), 1);
    d.saveTo(path);

    // Stored in the file; the rows of a client together, in the table's order among themselves.
    const rpt::Layout saved = rpt::loadLayout(path);
    EXPECT_EQ(saved, d.layout());
    // With the sort, the rows of each client come together and keep the table order among
    // themselves, so each client prints one header.
    EXPECT_EQ(rows(saved), QStringLiteral("Jansen N0 N2 N4 Pietersen N1 N3"));
    // A PDF reads its rows as the pages go, and keeps the section's order all the same.
    {
        // The PDF is written from a fresh Report and must print the same order as the in-memory
        // layout.
        rpt::Report report(saved, env);
        const QString pdf = dir.filePath(QStringLiteral("gesorteerd.pdf"));
        report.writePdf(pdf);
        EXPECT_EQ(test::pdfText(pdf).simplified(), QStringLiteral("Jansen N0 N2 N4 Pietersen N1 N3"));
    }

    d.undoStack()->undo();
    EXPECT_TRUE(d.layout().sections[0].sort.isEmpty());
    // Undo has to clear the sort edit box as well as the section's sort.
    EXPECT_TRUE(sort->text().isEmpty());

    // A field the source lacks stops the report with its name.
    rpt::Layout wrong = saved;
    wrong.sections[0].sort = QStringLiteral("opdrachtgever;geenveld");
    // Constructing the Report is expected to throw, before any layout run, with the unknown
    // field's name in its text.
    try {
        rpt::Report report(wrong, env);
        ADD_FAILURE() << "an unknown sort field was taken";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(u"geenveld")) << e.text().toStdString();
    }

    // A group added to a section with no order of its own sorts it by the groups.
    TFDesigner fresh(dir.filePath(QStringLiteral("leeg.QR2")), env);
    fresh.addBand(BandKind::GroupHeader, QStringLiteral("opdrachtgever"));
    fresh.addBand(BandKind::GroupHeader, QStringLiteral("datum"));
    EXPECT_EQ(fresh.layout().sections[0].sort, QStringLiteral("opdrachtgever;datum"));
}

TEST_F(DesignerTest, LongLayoutsStayQuick)
{
    // 2,000 bands: a section of two groups, a detail band and a footer, 500 times over.
    rpt::Layout l;
    l.bands = {bandOf(BandKind::Title, 40), bandOf(BandKind::Summary, 20)};
    // 2 + 500 * 4 = 2002 bands; the check below expects exactly that count.
    for (int i = 0; i < 500; ++i) {
        rpt::Section s;
        s.bands = {bandOf(BandKind::GroupHeader, 14,
                          {element(ElementKind::Field, {0, 0, 80, 12}, QStringLiteral("monteur"))},
                          QStringLiteral("monteur")),
                   bandOf(BandKind::GroupHeader, 14, {}, QStringLiteral("datum")),
                   bandOf(BandKind::Detail, 14, {element(ElementKind::Field, {0, 0, 80, 12}, QStringLiteral("bonnr"))}),
                   bandOf(BandKind::GroupFooter, 14, {}, QStringLiteral("datum"))};
        l.sections.push_back(s);
    }
    rpt::saveLayout(l, path);

    // The timer covers the whole path: opening the file, drawing at the top and at the bottom, a
    // click, an added element and its undo. All of it has to stay under three seconds.
    QElapsedTimer clock;
    clock.start();
    TFDesigner d(path, env);
    d.resize(1100, 750);
    d.show();
    ASSERT_EQ(d.bandCount(), 2002);
    auto *scroll = d.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Drawn at the top, at the bottom, and again after an edit and its undo at the bottom.
    scroll->viewport()->grab();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    scroll->viewport()->grab();
    const int last = d.bandCount() - 2; // the last section's footer, above the summary
    double top = 0;
    // The same caption strip plus band height sum as in the delete test, over 2000 bands, finds
    // the footer's caption strip.
    for (int i = 0; i < last; ++i)
        top += 16 + d.bandAt(i).height * 1.3;
    QTest::mouseClick(canvas(d), Qt::LeftButton, {}, QPoint(40, static_cast<int>(top + 8)));
    EXPECT_EQ(d.currentBand(), last);
    d.addElement(last, ElementKind::Label, QPointF(0, 0), QStringLiteral("Totaal"));
    scroll->viewport()->grab();
    d.undoStack()->undo();
    scroll->viewport()->grab();
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(DesignerTest, PropertyPanelSetsFontLineWidthAndPicture)
{
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    // A 20 by 10 image is written so that the file dialog has a real file to pick.
    QImage(20, 10, QImage::Format_RGB32).save(picture);
    rpt::Layout l;
    rpt::Section s;
    s.bands = {bandOf(BandKind::Detail, 40,
                      {element(ElementKind::Label, {0, 0, 80, 12}, QStringLiteral("Bon")),
                       element(ElementKind::Line, {0, 20, 200, 0}), element(ElementKind::Image, {100, 0, 40, 20})})};
    l.sections = {s};
    rpt::saveLayout(l, path);
    TFDesigner d(path, env);
    d.show();
    auto *bold = d.findChild<QCheckBox *>(QStringLiteral("CheckBold"));
    auto *italic = d.findChild<QCheckBox *>(QStringLiteral("CheckItalic"));
    auto *font = d.findChild<QComboBox *>(QStringLiteral("ComboFont"));
    auto *pen = d.findChild<QDoubleSpinBox *>(QStringLiteral("SpinPen"));
    auto *file = d.findChild<QAbstractButton *>(QStringLiteral("ButtonFile"));
    ASSERT_TRUE(bold && italic && font && pen && file);

    // Element 0 is the label, 1 the line and 2 the image; the file button is enabled only for the
    // image.
    d.select({0, 0});
    EXPECT_FALSE(file->isEnabled()); // a picture is for an image element
    QTest::mouseClick(bold, Qt::LeftButton);
    QTest::mouseClick(italic, Qt::LeftButton);
    font->lineEdit()->selectAll();
    QTest::keyClicks(font->lineEdit(), QStringLiteral("Liberation Serif"));
    QTest::keyClick(font->lineEdit(), Qt::Key_Return);
    d.select({0, 1});
    pen->setValue(2.25);
    d.select({0, 2});
    ASSERT_TRUE(file->isEnabled());
    // The file dialog is modal, so its answer is set up before the button is clicked: the path
    // goes into the dialog's name edit and Return accepts it.
    test::whenModalOpens([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(picture);
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(file, Qt::LeftButton);

    const auto &els = d.bandAt(0).elements;
    EXPECT_TRUE(els[0].bold);
    EXPECT_TRUE(els[0].italic);
    EXPECT_EQ(els[0].fontFamily, QStringLiteral("Liberation Serif"));
    // Bold, italic and the family changed, and the size is expected to stay at 9. The line keeps
    // its rect after the pen width change.
    EXPECT_EQ(els[0].fontSize, 9); // the other properties stay as they were
    EXPECT_EQ(els[1].pen, 2.25);
    EXPECT_EQ(els[1].rect, QRectF(0, 20, 200, 0));
    EXPECT_EQ(els[2].file, QFileInfo(picture).absoluteFilePath());
    // Five steps: bold, italic, font family, pen width and picture file.
    EXPECT_EQ(d.undoStack()->count(), 5);

    // Kept in the file, and each step undone.
    d.saveTo(path);
    EXPECT_EQ(rpt::loadLayout(path), d.layout());
    while (d.undoStack()->canUndo())
        d.undoStack()->undo();
    EXPECT_EQ(d.layout(), l);
}

/// A title 40 points high with the given elements over an empty detail band.
rpt::Layout titleOverDetail(std::vector<rpt::Element> title = {})
{
    rpt::Layout l;
    l.bands = {bandOf(BandKind::Title, 40, std::move(title))};
    rpt::Section s;
    s.bands = {bandOf(BandKind::Detail, 16)};
    l.sections = {s};
    return l;
}

TEST_F(DesignerTest, EmptyBandIsResizedByItsEdgeAndThePanel)
{
    const rpt::Layout l = titleOverDetail();
    rpt::saveLayout(l, path);
    TFDesigner d(path, env);
    d.show();
    QWidget *c = canvas(d);

    // The title's bottom edge dragged 26 pixels (20 points) down.
    const int edge = 16 + static_cast<int>(40 * 1.3);
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(300, edge));
    QTest::mouseMove(c, QPoint(300, edge + 26));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(300, edge + 26));
    EXPECT_EQ(d.bandAt(0).height, 60);

    // The detail band clicked: its height in the panel, though it holds nothing.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(40, 16 + static_cast<int>(60 * 1.3) + 8));
    ASSERT_EQ(d.currentBand(), 1);
    auto *height = d.findChild<QDoubleSpinBox *>(QStringLiteral("SpinBandHeight"));
    ASSERT_NE(height, nullptr);
    EXPECT_TRUE(height->isEnabled());
    EXPECT_EQ(height->value(), 16);
    height->setValue(30);
    EXPECT_EQ(d.bandAt(1).height, 30);

    // The edge drag and the spin box change are one undo step each.
    EXPECT_EQ(d.undoStack()->count(), 2);
    d.undoStack()->undo();
    d.undoStack()->undo();
    EXPECT_EQ(d.layout(), l);
}

TEST_F(DesignerTest, FormulaListNamesWhatExpressionsCanUse)
{
    rpt::Layout l;
    l.bands = {bandOf(BandKind::PageFooter, 20)};
    rpt::saveLayout(l, path);
    TFDesigner d(path, env);
    d.show();
    auto *list = d.findChild<QListWidget *>(QStringLiteral("ListFormulas"));
    ASSERT_NE(list, nullptr);
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    // The list has to name the page variables, count(), a single sum entry and every criteria
    // label, so an expression built from it can be evaluated.
    for (const char *name : {"Page", "PageCount", "count()"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(names.filter(QStringLiteral("sum(")).size(), 1);
    for (const char *label : rpt::kCriteriaLabels)
        EXPECT_TRUE(names.contains(QString::fromLatin1(label))) << label;

    auto doubleClick = [&](const QString &name) {
        QListWidgetItem *item = list->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr);
        const QPoint at = list->visualItemRect(item).center();
        // A single click comes before the double-click, so the item is current when the
        // double-click arrives.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    // Into the band clicked last, as an expression; then onto the end of the selected one.
    d.selectBand(0);
    doubleClick(QStringLiteral("PageCount"));
    ASSERT_EQ(d.bandAt(0).elements.size(), 1u);
    EXPECT_EQ(d.bandAt(0).elements[0].kind, ElementKind::Expression);
    doubleClick(QStringLiteral("RapportLabelMonteur"));
    ASSERT_EQ(d.bandAt(0).elements.size(), 1u);
    EXPECT_EQ(d.bandAt(0).elements[0].text, QStringLiteral("PageCount + RapportLabelMonteur"));
    // The built expression has to lay out in a real report without throwing, so the names in the
    // list are ones the engine knows.
    EXPECT_NO_THROW(rpt::Report(d.layout(), env).layOut());
}

TEST_F(DesignerTest, ToolbarKeepsItsPlacesAsTheUndoTextGrows)
{
    TFDesigner d(path, env);
    d.show();
    auto *band = d.findChild<QToolButton *>(QStringLiteral("ButtonBand"));
    ASSERT_NE(band, nullptr);
    // Posted events are flushed and processed, so the toolbar has finished relaying out before its
    // button's position is read.
    auto settle = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    settle();
    const QPoint before = band->mapTo(&d, QPoint(0, 0));
    // The undo description grows with this long group name. The undo action keeps its short fixed
    // text and carries the description only in its tooltip, so the toolbar's width and the band
    // button's place stay the same.
    d.addBand(BandKind::GroupHeader, QStringLiteral("opdrachtgever_met_een_lange_naam"));
    settle();
    EXPECT_EQ(band->mapTo(&d, QPoint(0, 0)), before);
    auto *undo = d.findChild<QAction *>(QStringLiteral("ActionUndo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("Ongedaan maken"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(undo->toolTip().contains(u"opdrachtgever_met_een_lange_naam"));
    undo->trigger();
    EXPECT_EQ(d.bandCount(), 0);
}

TEST_F(DesignerTest, BandCaptionsKeepTheWindowFont)
{
    // The caption strip of the detail band, drawn under a title whose last element has a large
    // bold font and under one whose element has the usual font.
    auto caption = [&](double size, bool bold) {
        rpt::Element big = element(ElementKind::Label, {200, 0, 100, 30}, QStringLiteral("Kop"));
        big.fontSize = size;
        big.bold = bold;
        rpt::saveLayout(titleOverDetail({big}), path);
        TFDesigner d(path, env);
        d.show();
        // The detail band's caption begins below the title's caption strip and its 40 points, at
        // 16 + 52 = 68 pixels; the grab covers the first 110 pixels of that 16-pixel strip.
        const int top = 16 + static_cast<int>(40 * 1.3);
        return canvas(d)->grab(QRect(0, top, 110, 16)).toImage();
    };
    EXPECT_EQ(caption(36, true), caption(9, false));
}

TEST_F(DesignerTest, NewLayoutIsSavedInTheReportFolder)
{
    // The working folder and the report folder are changed for this test and put back at the end,
    // so other tests see the values they expect.
    const QString former = QDir::currentPath();
    const QString formerReports = paths().Rapportpad;
    QDir(dir.path()).mkpath(QStringLiteral("rapport"));
    QDir(dir.path()).mkpath(QStringLiteral("Mailbox/Jansen"));
    paths().Rapportpad = dir.filePath(QStringLiteral("rapport/"));
    // The working folder is set elsewhere, so a layout saved there instead of in the report folder
    // would show up under Mailbox/Jansen.
    QDir::setCurrent(dir.filePath(QStringLiteral("Mailbox/Jansen"))); // the client list's folder
    struct Case {
        const char *existing; // a layout the report folder holds already
        const char *saved;
    } cases[] = {{nullptr, "rapport/nieuw.QR2"}, {"rapport/nieuw.QR2", "rapport/nieuw2.QR2"}};
    for (const Case &c : cases) {
        if (c.existing)
            rpt::saveLayout(groupedLayout(), dir.filePath(QString::fromLatin1(c.existing)));
        // The designer opens on another file; ActionNew then starts a new layout, and saving it
        // has to choose a name in the report folder.
        TFDesigner d(dir.filePath(QStringLiteral("elders.QR2")), env);
        d.show();
        d.findChild<QAction *>(QStringLiteral("ActionNew"))->trigger();
        d.addBand(BandKind::Detail);
        d.findChild<QAction *>(QStringLiteral("ActionSave"))->trigger();
        EXPECT_EQ(d.fileName(), dir.filePath(QString::fromLatin1(c.saved)));
        EXPECT_EQ(rpt::loadLayout(dir.filePath(QString::fromLatin1(c.saved))), d.layout());
        // When nieuw.QR2 already exists, the new layout goes to nieuw2.QR2 and the existing file
        // keeps groupedLayout.
        if (c.existing) { // never overwritten
            EXPECT_EQ(rpt::loadLayout(dir.filePath(QString::fromLatin1(c.existing))), groupedLayout());
        }
    }
    QDir::setCurrent(former);
    paths().Rapportpad = formerReports;
    // Nothing may have been written to the working folder by either case.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Mailbox/Jansen/nieuw.QR2"))));
}

} // namespace
} // namespace klusvel::test
