/*
 * Drives LayoutDocument, the undoable editor of an rpt::Layout, against a small layout saved to a
 * temporary file and loaded again in SetUp. Bands are addressed by a shown index: the title, each
 * section's bands in order, and the summary after them. Elements are addressed by an ElementRef of
 * that band index and the element's index. The tests check that an edit is exactly one undo step,
 * or none when nothing changes. They also check that undo and redo restore both the layout and its
 * saved state, and that the shown band count follows the layout.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include "data/errors.h"
#include "layoutparts.h"
#include "reports/layoutdocument.h"

namespace klusvel::test {
namespace {

using rpt::BandKind;
using rpt::ElementKind;

// All bands of the small layout are 20 high; the expectations below show that bands the document
// adds come out 16 high.
rpt::Band band(BandKind kind, std::vector<rpt::Element> elements = {}, QString field = {})
{
    return bandOf(kind, 20, std::move(elements), std::move(field));
}

/// Shown as: 0 title (two labels), 1 group header monteur, 2 group header datum, 3 detail (three
/// fields), 4 group footer datum, 5 group footer monteur, 6 detail of the parts, 7 summary.
rpt::Layout smallLayout()
{
    rpt::Layout l;
    // The summary is stored among the layout's own bands next to the title, yet it is shown last,
    // after both sections.
    l.bands = {band(BandKind::Title, {element(ElementKind::Label, {0, 0, 80, 12}, QStringLiteral("Werkbonnen")),
                                      element(ElementKind::Label, {100, 0, 80, 12}, QStringLiteral("Week"))}),
               band(BandKind::Summary)};
    rpt::Section grouped;
    grouped.sort = QStringLiteral("monteur;datum");
    grouped.bands = {band(BandKind::GroupHeader, {}, QStringLiteral("monteur")),
                     band(BandKind::GroupHeader, {}, QStringLiteral("datum")),
                     band(BandKind::Detail, {element(ElementKind::Field, {0, 0, 80, 12}, QStringLiteral("bonnr")),
                                             element(ElementKind::Field, {100, 0, 80, 12}, QStringLiteral("datum")),
                                             element(ElementKind::Field, {200, 0, 80, 12}, QStringLiteral("monteur"))}),
                     band(BandKind::GroupFooter, {}, QStringLiteral("datum")),
                     band(BandKind::GroupFooter, {}, QStringLiteral("monteur"))};
    rpt::Section parts;
    parts.source = QStringLiteral("OnderdeelSource");
    parts.bands = {band(BandKind::Detail)};
    l.sections = {grouped, parts};
    return l;
}

class LayoutDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("klein.QR2"));
        rpt::saveLayout(smallLayout(), path);
        doc.load(path);
    }

    QTemporaryDir dir;
    QString path;
    // The document starts with no file name and knows two source names.
    LayoutDocument doc{QString(), {QStringLiteral("BonSource"), QStringLiteral("OnderdeelSource")}};
};

TEST_F(LayoutDocumentTest, EveryEditIsOneStepThatUndoesAndRedoesExactly)
{
    // expect applies to a copy of the loaded layout the change the edit should make, so each case
    // compares whole layouts.
    struct Case {
        const char *name;
        std::function<void(LayoutDocument &)> edit;
        std::function<void(rpt::Layout &)> expect; // what the edit makes of the small layout
    } cases[] = {
        {"move an element",
         [](LayoutDocument &d) {
             // Shown band 3 is the detail band, stored as sections[0].bands[2]; element 1 is its
             // datum field.
             rpt::Element e = d.elementAt({3, 1});
             e.rect.moveTo(120, 4);
             d.setElement({3, 1}, e, QStringLiteral("Verplaatsen"));
         },
         [](rpt::Layout &l) { l.sections[0].bands[2].elements[1].rect.moveTo(120, 4); }},
        {"resize an element and set its font",
         [](LayoutDocument &d) {
             rpt::Element e = d.elementAt({0, 0});
             e.rect.setSize({160, 24});
             e.bold = true;
             d.setElement({0, 0}, e, QStringLiteral("Grootte"));
         },
         [](rpt::Layout &l) {
             l.bands[0].elements[0].rect.setSize({160, 24});
             l.bands[0].elements[0].bold = true;
         }},
        {"add an element, snapped to the grid",
         [](LayoutDocument &d) { d.addElement(6, ElementKind::Field, QPointF(41, 3), QStringLiteral("omschr")); },
         [](rpt::Layout &l) {
             l.sections[1].bands[0].elements.push_back(
                 element(ElementKind::Field, {40, 4, 80, 14}, QStringLiteral("omschr")));
         }},
        {"delete elements of two bands, the first and last of one",
         [](LayoutDocument &d) {
             // Three selected elements over two bands go in one removeSelected step: bonnr and
             // monteur of the detail band, and Week of the title. Only datum is left in the detail
             // band.
             d.select({3, 0});
             d.toggleSelected({0, 1});
             d.toggleSelected({3, 2});
             d.removeSelected();
         },
         [](rpt::Layout &l) {
             auto &fields = l.sections[0].bands[2].elements;
             fields = {fields[1]};
             l.bands[0].elements.pop_back();
         }},
        {"move a selection of two bands",
         [](LayoutDocument &d) {
             d.select({0, 1});
             d.toggleSelected({3, 2});
             // Both selected elements move by the same offset, again as one step.
             d.moveSelected(QPointF(8, 4));
         },
         [](rpt::Layout &l) {
             l.bands[0].elements[1].rect.translate(8, 4);
             l.sections[0].bands[2].elements[2].rect.translate(8, 4);
         }},
        {"band height", [](LayoutDocument &d) { d.setBandHeight(4, 36); },
         [](rpt::Layout &l) { l.sections[0].bands[3].height = 36; }},
        {"page", [](LayoutDocument &d) { d.setPage(QPageSize::A5, QPageLayout::Landscape, QMarginsF(10, 20, 30, 40)); },
         [](rpt::Layout &l) {
             l.pageSize = QPageSize::A5;
             l.orientation = QPageLayout::Landscape;
             l.margins = QMarginsF(10, 20, 30, 40);
         }},
        {"source", [](LayoutDocument &d) { d.setSource(1, QStringLiteral("DagSource")); },
         [](rpt::Layout &l) { l.sections[1].source = QStringLiteral("DagSource"); }},
        {"sort, trimmed", [](LayoutDocument &d) { d.setSort(0, QStringLiteral(" datum ; ;monteur")); },
         [](rpt::Layout &l) { l.sections[0].sort = QStringLiteral("datum;monteur"); }},
        {"query, trimmed", [](LayoutDocument &d) { d.setQuery(1, QStringLiteral("  SELECT 1 AS een\n")); },
         [](rpt::Layout &l) { l.sections[1].query = QStringLiteral("SELECT 1 AS een"); }},
        {"page band", [](LayoutDocument &d) { d.addBand(BandKind::PageFooter); },
         [](rpt::Layout &l) {
             rpt::Band b = band(BandKind::PageFooter);
             b.height = 16;
             l.bands.push_back(b);
         }},
        {"group header: into the last section, which it sorts",
         [](LayoutDocument &d) { d.addBand(BandKind::GroupHeader, QStringLiteral("bestelnr")); },
         [](rpt::Layout &l) {
             rpt::Band b = band(BandKind::GroupHeader, {}, QStringLiteral("bestelnr"));
             b.height = 16;
             l.sections[1].bands.insert(l.sections[1].bands.begin(), b);
             l.sections[1].sort = QStringLiteral("bestelnr");
         }},
        {"detail band: a new section of the first source", [](LayoutDocument &d) { d.addBand(BandKind::Detail); },
         [](rpt::Layout &l) {
             rpt::Section s;
             rpt::Band b = band(BandKind::Detail);
             b.height = 16;
             s.bands = {b};
             l.sections.push_back(s);
         }},
        {"delete the title", [](LayoutDocument &d) { d.removeBand(0); },
         [](rpt::Layout &l) { l.bands.erase(l.bands.begin()); }},
        {"delete a group header with its footer", [](LayoutDocument &d) { d.removeBand(2); },
         [](rpt::Layout &l) {
             auto &b = l.sections[0].bands;
             // The higher index is erased first, so the lower one still points at the header.
             b.erase(b.begin() + 3);
             b.erase(b.begin() + 1);
         }},
        {"delete a section's last band", [](LayoutDocument &d) { d.removeBand(6); },
         [](rpt::Layout &l) { l.sections.pop_back(); }},
        {"move a group inwards", [](LayoutDocument &d) { d.moveBand(1, +1); },
         [](rpt::Layout &l) {
             auto &b = l.sections[0].bands;
             std::swap(b[0], b[1]);
             std::swap(b[3], b[4]);
         }},
        {"move a detail band with its section", [](LayoutDocument &d) { d.moveBand(6, -1); },
         [](rpt::Layout &l) { std::swap(l.sections[0], l.sections[1]); }},
    };
    for (const Case &c : cases) {
        // Each case reloads the file, so it starts from smallLayout with an empty undo stack.
        doc.load(path);
        const rpt::Layout original = doc.layout();
        rpt::Layout expected = original;
        c.expect(expected);
        c.edit(doc);
        EXPECT_EQ(doc.layout(), expected) << c.name;
        EXPECT_EQ(doc.undoStack()->count(), 1) << c.name;
        EXPECT_TRUE(doc.isModified()) << c.name;

        // Undo brings back the loaded layout and its saved state, and leaves no element selected.
        doc.undoStack()->undo();
        EXPECT_EQ(doc.layout(), original) << c.name;
        EXPECT_FALSE(doc.isModified()) << c.name;
        EXPECT_TRUE(doc.selectedElements().empty()) << c.name;
        doc.undoStack()->redo();
        EXPECT_EQ(doc.layout(), expected) << c.name;
        // The bands as shown follow the layout the step left.
        int shown = static_cast<int>(expected.bands.size());
        for (const rpt::Section &s : expected.sections)
            shown += static_cast<int>(s.bands.size());
        EXPECT_EQ(doc.bandCount(), shown) << c.name;
    }
}

// Each call below meets a value the loaded layout already has, an index with nothing there, or a
// move with no place to go, so none of them may push a step.
TEST_F(LayoutDocumentTest, EditsThatChangeNothingAreNoSteps)
{
    doc.setElement({3, 0}, doc.elementAt({3, 0}), QStringLiteral("Eigenschap"));
    doc.setBandHeight(0, 20);
    doc.setPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(42, 42, 42, 42));
    doc.setSource(1, QStringLiteral("OnderdeelSource"));
    // The sort normalizes to monteur;datum, the current one, so setSort reports no change.
    EXPECT_FALSE(doc.setSort(0, QStringLiteral("monteur ; datum;")));
    // Blank text trims to an empty query, which section 0 already has.
    doc.setQuery(0, QStringLiteral("  "));
    doc.setSource(5, QStringLiteral("DagSource")); // no such section
    doc.removeSelected();                          // nothing selected
    doc.select({3, 0});
    doc.moveSelected(QPointF(-8, -4)); // already at the band's top left
    EXPECT_FALSE(doc.moveBand(0, +1)); // the title has its one place
    EXPECT_FALSE(doc.moveBand(6, +1)); // the detail band of the last section
    EXPECT_FALSE(doc.moveBand(5, +1)); // the outermost footer is the last already
    doc.addBand(BandKind::Title);      // one of each per layout
    EXPECT_EQ(doc.undoStack()->count(), 0);
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.layout(), smallLayout());
}

TEST_F(LayoutDocumentTest, ASeriesOfEditsReplaysBackAndForth)
{
    // layoutChanged fires once for each step done, undone or redone.
    QSignalSpy changed(&doc, &LayoutDocument::layoutChanged);
    // The page header shows at index 1, after the title, and pushes the first section's bands one
    // down: the detail band becomes 4 and the parts detail band 7.
    doc.addBand(BandKind::PageHeader);
    const ElementRef added = doc.addElement(1, ElementKind::Label, QPointF(0, 0), QStringLiteral("Kop"));
    EXPECT_EQ(added, (ElementRef{1, 0}));
    EXPECT_EQ(doc.selection(), added); // a new element is selected
    doc.setBandHeight(1, 28);
    // Shown band 2 is now the monteur header.
    doc.moveBand(2, +1);
    doc.select({4, 1});
    doc.removeSelected();
    // This one call makes two steps: the field, and the source the parts section takes from it.
    // That gives seven steps for six edits, and 7 + 7 + 7 = 21 signals once all are undone and
    // redone.
    doc.dropField(7, QPointF(0, 0), QStringLiteral("BonSource"), QStringLiteral("omschr"));
    const rpt::Layout last = doc.layout();
    // The first field of the parts section picked its source: a step of its own.
    EXPECT_EQ(last.sections[1].source, QStringLiteral("BonSource"));
    QUndoStack *undo = doc.undoStack();
    EXPECT_EQ(undo->count(), 7);
    EXPECT_EQ(changed.count(), 7);

    // Undoing all seven steps returns to the saved file, so the document reads as unmodified.
    while (undo->canUndo())
        undo->undo();
    EXPECT_EQ(doc.layout(), smallLayout());
    EXPECT_FALSE(doc.isModified());
    while (undo->canRedo())
        undo->redo();
    EXPECT_EQ(doc.layout(), last);
    EXPECT_EQ(changed.count(), 21);
}

TEST_F(LayoutDocumentTest, SavedStateFollowsTheStack)
{
    QSignalSpy file(&doc, &LayoutDocument::fileChanged);
    // One edit marks the document changed and signals fileChanged at least once.
    doc.setBandHeight(0, 44);
    EXPECT_TRUE(doc.isModified());
    EXPECT_GE(file.count(), 1);

    const QString copy = dir.filePath(QStringLiteral("kopie.QR2"));
    // Saving under a new name moves the clean point to this step and the file name to the copy,
    // and the file reads back as the layout in memory.
    doc.save(copy);
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.fileName(), copy);
    EXPECT_EQ(rpt::loadLayout(copy), doc.layout());

    // Undone past the save: changed again; redone to it: saved.
    doc.undoStack()->undo();
    EXPECT_TRUE(doc.isModified());
    doc.undoStack()->redo();
    EXPECT_FALSE(doc.isModified());

    // A file that cannot be used leaves the document as it was.
    const QString broken = dir.filePath(QStringLiteral("kapot.QR2"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An unclosed element makes XML that cannot be parsed.
    f.write("<klusvel-layout version=\"1\"><band");
    f.close();
    // The failed load throws Error and keeps both the file name and the one-step stack.
    EXPECT_THROW(doc.load(broken), Error);
    EXPECT_EQ(doc.fileName(), copy);
    EXPECT_EQ(doc.undoStack()->count(), 1);

    // reset starts an empty layout under a new name, with no steps and no changes.
    doc.reset(dir.filePath(QStringLiteral("nieuw.QR2")));
    EXPECT_EQ(doc.layout(), rpt::Layout());
    EXPECT_EQ(doc.bandCount(), 0);
    EXPECT_EQ(doc.undoStack()->count(), 0);
    EXPECT_FALSE(doc.isModified());
}

TEST_F(LayoutDocumentTest, FormulaGoesIntoTheSelectedExpressionOrTheCurrentBand)
{
    // Shown band 7 is the summary band, which has no elements.
    doc.selectBand(7);
    // With no expression selected, the formula becomes a new Expression element in the current
    // band.
    doc.insertFormula(QStringLiteral("PageCount"));
    ASSERT_EQ(doc.bandAt(7).elements.size(), 1u);
    EXPECT_EQ(doc.elementAt({7, 0}).kind, ElementKind::Expression);
    // The new expression is now selected, so the next formula is joined to its text with " + ", as
    // a second step.
    doc.insertFormula(QStringLiteral("Page"));
    EXPECT_EQ(doc.elementAt({7, 0}).text, QStringLiteral("PageCount + Page"));
    EXPECT_EQ(doc.undoStack()->count(), 2);
    // Undo takes back only the joined part.
    doc.undoStack()->undo();
    EXPECT_EQ(doc.elementAt({7, 0}).text, QStringLiteral("PageCount"));
}

} // namespace
} // namespace klusvel::test
