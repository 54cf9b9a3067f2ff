#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include "../detail/bontestdb.h"
#include "reports/tfdesigner.h"
#include "testsupport.h"

namespace klusvel::test {
namespace {

using rpt::BandKind;
using rpt::ElementKind;

class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.table->open();
        env.sources[QStringLiteral("BonSource")] = db.table.get();
        path = dir.filePath(QStringLiteral("nieuw.QR2"));
    }

    QWidget *canvas(TFDesigner &d) const { return d.findChild<QWidget *>(QStringLiteral("DesignerCanvas")); }

    BonDatabase db;
    rpt::Environment env;
    QTemporaryDir dir;
    QString path;
};

TEST_F(DesignerTest, BuildsAListReportSavesReopensAndUndoesEveryStep)
{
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
    EXPECT_TRUE(std::is_sorted(fields.begin(), fields.end(),
                               [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));
    EXPECT_TRUE(fields.contains(QStringLiteral("BonSource.bonnr")));
    int x = 0;
    for (const char *f : {"bonnr", "datum", "monteur"}) {
        d.addElement(2, ElementKind::Field, QPointF(x, 0), QString::fromLatin1(f));
        x += 100;
    }
    // Moved with the mouse: snapped to the grid.
    const QRectF before = d.bandAt(2).elements[1].rect;
    const double top = 16 + (16 + 40 * 1.3) + (16 + 16 * 1.3) + 16;
    const QPoint grab(static_cast<int>(110 + (before.x() + 10) * 1.3), static_cast<int>(top + 5));
    QTest::mousePress(c, Qt::LeftButton, {}, grab);
    QTest::mouseMove(c, grab + QPoint(27, 0));
    QTest::mouseRelease(c, Qt::LeftButton, {}, grab + QPoint(27, 0));
    EXPECT_EQ(d.bandAt(2).elements[1].rect.x(), before.x() + 20);

    d.saveTo(path);
    const rpt::Layout saved = d.layout();
    TFDesigner reopened(path, env);
    EXPECT_EQ(reopened.layout(), saved);

    QUndoStack *undo = d.undoStack();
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
    struct Case {
        QMessageBox::StandardButton answer;
        bool closed;
        bool written;
    } cases[] = {{QMessageBox::Cancel, false, false}, {QMessageBox::Discard, true, false}, {QMessageBox::Save, true, true}};
    for (const Case &c : cases) {
        QFile::remove(path);
        TFDesigner d(path, env);
        d.show();
        d.addBand(BandKind::Detail);
        QString asked;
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
    const ElementRef ref = d.addElement(0, ElementKind::Field, QPointF(0, 0), QStringLiteral("werk1"));
    auto *format = d.findChild<QComboBox *>(QStringLiteral("ComboFormat"));
    ASSERT_NE(format, nullptr);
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

} // namespace
} // namespace klusvel::test
