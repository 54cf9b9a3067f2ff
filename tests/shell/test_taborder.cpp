// The keyboard on the pages of the main window: Tab and Shift+Tab go from field to field in the
// order the fields stand, and never type a tab into a text.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include "editingfixture.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

class TabOrderTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        insert(u"bon"_s, {{u"id"_s, u"A"_s}, {u"bonnr"_s, u"1-1"_s}, {u"werkzh"_s, u"oud"_s}}, false);
        insert(u"opdrachtgever"_s, {{u"id"_s, u"A"_s}, {u"naam"_s, u"Jansen"_s}}, false);
        insert(u"onderdeel"_s, {{u"id"_s, u"A"_s}, {u"bestelnr"_s, u"P1"_s}});
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    /// The widgets of a page that Tab stops at, in reading order: row by row from the top, left
    /// to right within a row.
    static QList<QWidget *> fieldsInReadingOrder(QWidget *page)
    {
        QList<QWidget *> fields;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(page) || !w->isEnabled() || w->focusProxy())
                continue;
            // Parts of a composite control (a combo box's line edit, a view's viewport) are not
            // fields of their own.
            bool inner = false;
            for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
                inner = inner || (p->focusPolicy() & Qt::TabFocus && !qobject_cast<QGroupBox *>(p));
            if (!inner)
                fields << w;
        }
        const auto at = [page](QWidget *w) { return w->mapTo(page, QPoint(0, 0)); };
        std::stable_sort(fields.begin(), fields.end(), [&](QWidget *a, QWidget *b) {
            const QPoint pa = at(a), pb = at(b);
            // Fields less than a line apart in height stand on one row.
            if (std::abs(pa.y() - pb.y()) > 10)
                return pa.y() < pb.y();
            return pa.x() < pb.x();
        });
        return fields;
    }

    static QString nameOf(QWidget *w) { return w ? w->objectName() : u"<none>"_s; }

    /// The field that has the focus, counting a part of a composite control as the control.
    static QWidget *focused(const QList<QWidget *> &fields)
    {
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (fields.contains(w))
                return w;
        return QApplication::focusWidget();
    }
};

TEST_F(TabOrderTest, TabAndShiftTabFollowTheFieldsOnEveryPage)
{
    for (QTabWidget *pages : {test::child<QTabWidget>(*window, "PageControlKlusvel"),
                              test::child<QTabWidget>(*window, "PageControlOpdrachtgever"),
                              test::child<QTabWidget>(*window, "PageControlOnderdeel")}) {
        for (int p = 0; p < pages->count(); ++p) {
            pages->setCurrentIndex(p);
            QWidget *page = pages->widget(p);
            SCOPED_TRACE(page->objectName().toStdString());
            const QList<QWidget *> fields = fieldsInReadingOrder(page);
            if (fields.size() < 2)
                continue;
            QStringList expected;
            for (QWidget *w : fields)
                expected << nameOf(w);
            QStringList forward{nameOf(fields.first())}, backward{nameOf(fields.last())};
            fields.first()->setFocus(Qt::TabFocusReason);
            for (int i = 1; i < fields.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                forward << nameOf(focused(fields));
            }
            fields.last()->setFocus(Qt::BacktabFocusReason);
            for (int i = 1; i < fields.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                backward.prepend(nameOf(focused(fields)));
            }
            EXPECT_EQ(forward.join(u' ').toStdString(), expected.join(u' ').toStdString());
            EXPECT_EQ(backward.join(u' ').toStdString(), expected.join(u' ').toStdString());
        }
    }
}

TEST_F(TabOrderTest, TabLeavesTheTwoTextsWithoutTypingIntoThem)
{
    test::child<QTabWidget>(*window, "PageControlKlusvel")
        ->setCurrentWidget(test::child<QWidget>(*window, "TabSheet5"));
    flushDataControls();
    for (QPlainTextEdit *memo : {static_cast<QPlainTextEdit *>(test::child<DBMemo>(*window, "DBMemo1")),
                                 static_cast<QPlainTextEdit *>(test::child<DBMemo>(*window, "DBMemo2"))}) {
        SCOPED_TRACE(memo->objectName().toStdString());
        memo->setFocus(Qt::TabFocusReason);
        const QString before = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Tab);
        EXPECT_FALSE(memo->hasFocus());
        EXPECT_EQ(memo->toPlainText(), before);
        memo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_FALSE(memo->hasFocus());
        EXPECT_EQ(memo->toPlainText(), before);
    }
    EXPECT_EQ(globals->Bontable.state(), DatasetState::Browse);
    EXPECT_EQ(fromFile(u"bon"_s, u"A"_s, u"werkzh"_s).toString(), u"oud"_s);
}

} // namespace
