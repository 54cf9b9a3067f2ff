// The designer as a user works it by hand on a laptop screen: the window's size, the group
// bands' fields, the keys, the handles, and what the canvas draws.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include "../workorder/bontestdb.h"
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

/// A 1024x768 laptop screen at scale 1.5, less a panel: the room a window has, in Qt's pixels.
constexpr QSize kLaptopRoom(1024 * 2 / 3, 768 * 2 / 3 - 40);

class DesignerByHandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.table->open();
        clients.setTableName(u"opdrachtgever"_s);
        clients.open();
        env.sources[u"BonSource"_s] = db.table.get();
        env.sources[u"OpdrachtgeverSource"_s] = &clients;
        path = dir.filePath(u"lijst.QR2"_s);
    }

    static QWidget *canvas(const TFDesigner &d) { return d.findChild<QWidget *>(u"DesignerCanvas"_s); }

    /// Shows the designer as the user gets it: active, the keyboard in it.
    static void showActive(TFDesigner &d)
    {
        d.show();
        d.activateWindow();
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
    s.bands = {bandOf(BandKind::Detail, 20, {element(ElementKind::Field, {0, 0, 80, 12}, u"naam"_s)})};
    l.sections = {s};
    return l;
}

TEST_F(DesignerByHandTest, OpensInsideTheScreenAndKeepsHowItWasLeft)
{
    rpt::saveLayout(clientList(), path);
    auto inside = [](const TFDesigner &d) {
        return d.screen()->availableGeometry().contains(d.geometry().marginsAdded(windowFrameMargins(d)));
    };
    {
        // Left small: it opens that size again, centred.
        TFDesigner d(path, env);
        d.show();
        d.showNormal();
        d.resize(600, 400);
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
        d.showMaximized();
        d.close();
    }
    {
        TFDesigner d(path, env);
        d.show();
        EXPECT_TRUE(d.isMaximized());
        EXPECT_TRUE(inside(d));
        // Left at a size larger than the screen: maximised rather than cut.
        d.showNormal();
        d.resize(3000, 2000);
        d.close();
    }
    TFDesigner d(path, env);
    d.show();
    EXPECT_TRUE(d.isMaximized());
    EXPECT_TRUE(inside(d));
}

TEST_F(DesignerByHandTest, PropertyPanelScrollsToTheControlInHand)
{
    rpt::saveLayout(clientList(), path);
    TFDesigner d(path, env);
    showActive(d);
    d.showNormal();
    d.resize(kLaptopRoom);
    QCoreApplication::processEvents();
    QWidget *props = d.findChild<QWidget *>(u"Properties"_s);
    ASSERT_NE(props, nullptr);
    auto *scroll = qobject_cast<QScrollArea *>(props->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_LT(scroll->viewport()->height(), props->height()); // more than the room: it scrolls
    const auto shows = [&](QWidget *w) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    // Tab from the first property to the last margin: each one comes into view.
    auto *first = d.findChild<QLineEdit *>(u"EditName"_s);
    d.select({0, 0});
    first->setFocus();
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
    for (QAction *a : button->menu()->actions())
        if (a->text() == caption) {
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
        QString proposed = u"?"_s;
        QString warned;
        whenModalOpens([&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            offered = dialog->comboBoxItems();
            proposed = dialog->textValue();
            dialog->setTextValue(QString::fromLatin1(c.typed));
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
            ASSERT_EQ(sec.bands.size(), 2u);
            EXPECT_EQ(sec.bands[0].field, QString::fromLatin1(c.group));
            EXPECT_NO_THROW(rpt::Report(d.layout(), env).layOut());
        } else {
            EXPECT_EQ(sec.bands.size(), 1u);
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
            said = qobject_cast<QMessageBox *>(w) ? qobject_cast<QMessageBox *>(w)->text() : QString();
            w->close();
        });
        chooseBand(d, u"Groepvoet"_s);
        EXPECT_TRUE(said.contains(u"groepkop"_s)) << said.toStdString();
        EXPECT_EQ(d.undoStack()->count(), 0);
    }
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
    EXPECT_EQ(d.layout().sections[0].bands[2].field, u"land"_s);
}

TEST_F(DesignerByHandTest, RedoAnswersCtrlYAndEveryKeyIsInItsTooltip)
{
    TFDesigner d(path, env);
    showActive(d);
    struct Key {
        const char *action;
        const char *shown;
    } keys[] = {{"ActionUndo", "Ctrl+Z"}, {"ActionRedo", "Ctrl+Y"}, {"ActionRedo", "Ctrl+Shift+Z"},
                {"ActionSave", "Ctrl+S"}, {"ActionOpen", "Ctrl+O"},  {"ActionPreview", "F9"}};
    for (const Key &k : keys) {
        auto *a = d.findChild<QAction *>(QString::fromLatin1(k.action));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->toolTip().contains(QString::fromLatin1(k.shown))) << a->toolTip().toStdString();
    }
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
        QTest::mouseClick(canvas(d), Qt::LeftButton, {}, QPoint(110 + 200, 16 + 8));
        auto *editor = canvas(d)->findChild<QLineEdit *>(u"InlineEditor"_s);
        ASSERT_NE(editor, nullptr);
        if (c.typed)
            QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        const rpt::Layout saved = rpt::loadLayout(path);
        EXPECT_EQ(saved, d.layout());
        ASSERT_EQ(saved.sections[0].bands[0].elements.size(), c.elements);
        if (c.typed) {
            EXPECT_EQ(saved.sections[0].bands[0].elements[1].text, QString::fromLatin1(c.typed));
        }
        EXPECT_NO_THROW(rpt::Report(saved, env).layOut());
        EXPECT_FALSE(d.document()->isModified());
    }
}

} // namespace
} // namespace klusvel::test
