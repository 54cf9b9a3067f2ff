// Cancel on the button row of the three lists of the main window: a new record is thrown away and
// the list stays as it was, in the grid and in the file.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include "data/id.h"
#include "editingfixture.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

/// One list of the main window: its table, the field a user types into, the grid and the buttons.
struct ListCase {
    const char *name;
    QString table;
    QString field; // shown in the list and edited on the first tab
    Dataset &(*dataset)(TFGlobals &);
    TCRDBGrid *(*grid)(TFMain &);
    DBNavigator *(*navigator)(TFMain &);
    DBEdit *(*edit)(TFMain &);
};

const ListCase kLists[] = {
    {"work orders", u"bon"_s, u"bonnr"_s, [](TFGlobals &g) -> Dataset & { return g.Bontable; },
     [](TFMain &w) { return test::child<TCRDBGrid>(w, "CRDBGridKlusvel"); },
     [](TFMain &w) { return test::child<DBNavigator>(w, "DBNavigatorKlusvel"); },
     [](TFMain &w) { return test::child<DBEdit>(w, "DBEditBonnr"); }},
    {"clients", u"opdrachtgever"_s, u"naam"_s, [](TFGlobals &g) -> Dataset & { return g.OpdrachtgeverTable; },
     [](TFMain &w) { return test::child<TCRDBGrid>(w, "CRDBGridOpdrachtgever"); },
     [](TFMain &w) { return test::child<DBNavigator>(w, "DBNavigatorOpdrachtgever"); },
     [](TFMain &w) { return test::child<DBEdit>(w, "DBEditNaam"); }},
    {"parts", u"onderdeel"_s, u"bestelnr"_s, [](TFGlobals &g) -> Dataset & { return g.OnderdeelTable; },
     [](TFMain &w) { return test::child<TCRDBGrid>(w, "CRDBGridOnderdeel"); },
     [](TFMain &w) { return test::child<DBNavigator>(w, "DBNavigatorOnderdeel"); },
     [](TFMain &w) { return test::child<DBEdit>(w, "DBEditBestelnr"); }},
};

class ListCancelTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // New records get their IDs as the start-up sets them.
        V_Locatie = u"K"_s;
        V_Machine = u"D"_s;
        V_Gebruiker = u"KL"_s;
    }

    /// The list as the grid shows it: the field of every row, top to bottom.
    static QStringList shown(const TCRDBGrid &grid, const QString &field)
    {
        const DatasetModel *model = grid.datasetModel();
        int column = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->columns()[static_cast<std::size_t>(c)].field.compare(field, Qt::CaseInsensitive) == 0)
                column = c;
        EXPECT_GE(column, 0) << field.toStdString();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, column).data().toString();
        return rows;
    }

    /// The field of every row of the file, in id order, read through a connection of its own.
    QStringList stored(const QString &table, const QString &field) const
    {
        const QString name = u"listcancel-check"_s;
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(base.dbPath());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(u"SELECT %1 FROM %2 ORDER BY id"_s.arg(field, table)));
            while (q.next())
                rows << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

    void clickRow(TCRDBGrid &grid, int row)
    {
        const QModelIndex at = grid.model()->index(row, 0);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(at).center());
    }

    static void press(DBNavigator &navigator, DBNavigator::Button which)
    {
        QToolButton *b = navigator.button(which);
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(ListCancelTest, CancelThrowsTheNewRecordAwayOnEveryList)
{
    for (const ListCase &c : kLists) {
        SCOPED_TRACE(c.name);
        for (const QString &id : {u"A"_s, u"B"_s, u"C"_s})
            insert(c.table, {{u"id"_s, id}, {c.field, id + u"1"_s}}, false);
        globals->Sluit_Tabellen();
        globals->Open_Tabellen();
        window->show();
        Dataset &ds = c.dataset(*globals);
        TCRDBGrid &grid = *c.grid(*window);
        DBNavigator &nav = *c.navigator(*window);
        const QStringList before{u"A1"_s, u"B1"_s, u"C1"_s};

        for (const bool typed : {true, false}) {
            SCOPED_TRACE(typed ? "typed" : "nothing typed");
            clickRow(grid, 1);
            ASSERT_EQ(ds.currentRow(), 1);
            press(nav, DBNavigator::Insert);
            ASSERT_EQ(ds.state(), DatasetState::Insert);
            if (typed) {
                flushDataControls();
                QTest::keyClicks(c.edit(*window), u"X9"_s);
                ASSERT_TRUE(ds.isModified());
            }
            press(nav, DBNavigator::Cancel);
            QTest::qWait(0);
            flushDataControls();

            EXPECT_EQ(ds.state(), DatasetState::Browse);
            EXPECT_EQ(stored(c.table, c.field), before);
            EXPECT_EQ(shown(grid, c.field), before);
            EXPECT_EQ(ds.recordCount(), 3);
            // Back on the record where the new one stood, in the dataset and the grid alike.
            EXPECT_EQ(ds.asString(c.field), u"B1"_s);
            EXPECT_EQ(grid.currentIndex().row(), ds.currentRow());
            EXPECT_EQ(c.edit(*window)->text(), u"B1"_s);
        }
        // The list still works: a further insert is stored where the user posts it.
        press(nav, DBNavigator::Insert);
        flushDataControls();
        QTest::keyClicks(c.edit(*window), u"D1"_s);
        press(nav, DBNavigator::Post);
        EXPECT_EQ(stored(c.table, c.field).size(), 4);
        EXPECT_EQ(shown(grid, c.field).size(), 4);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
}

TEST_F(ListCancelTest, CancelAfterANumberProposalStoresNoNumber)
{
    insert(u"bon"_s, {{u"id"_s, u"A"_s}, {u"bonnr"_s, u"3-11"_s}, {u"intdev"_s, 3}, {u"intbon"_s, 11}}, false);
    insert(u"bon"_s, {{u"id"_s, u"B"_s}, {u"bonnr"_s, u"1-1"_s}, {u"intdev"_s, 1}, {u"intbon"_s, 1}});
    window->show();
    Dataset &bon = globals->Bontable;
    DBEdit *field = test::child<DBEdit>(*window, "DBEditBonnr");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        press(*test::child<DBNavigator>(*window, "DBNavigatorKlusvel"), DBNavigator::Insert);
        flushDataControls();
        QTest::keyClicks(field, u"3"_s);
        QTest::mouseDClick(field, Qt::LeftButton);
        flushDataControls();
        // The same proposal both times: the first was never stored.
        EXPECT_EQ(field->text(), u"3-12"_s);
        press(*test::child<DBNavigator>(*window, "DBNavigatorKlusvel"), DBNavigator::Cancel);
        QTest::qWait(0);
        EXPECT_EQ(stored(u"bon"_s, u"bonnr"_s), (QStringList{u"3-11"_s, u"1-1"_s}));
        EXPECT_EQ(bon.recordCount(), 2);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
