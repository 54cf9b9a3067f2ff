/*
 * Tests the item model that shows a dataset. It checks which columns the model takes from the
 * visible field definitions, how cells show values in the process number format, that rows follow
 * every dataset operation, and that a given column set survives a reopen. Each model test builds a
 * ListDatabase, takes a dataset by table name and builds the DatasetModel before opening it, then
 * drives the dataset while reading the model. The number tests call formatFieldValue and
 * parseProcessNumber directly under a Dutch default QLocale. TesterWarnings collects
 * QAbstractItemModelTester complaints so one test can require that there are none.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "../shell/listtestdb.h"
#include "data/datasetmodel.h"

using namespace klusvel;
using namespace Qt::Literals::StringLiterals;
using klusvel::test::ListDatabase;

namespace {

/// Counts the complaints of QAbstractItemModelTester (it reports them as warnings).
class TesterWarnings {
public:
    // Keeps the previous handler so that messages it does not collect still reach it, and so that
    // the destructor can put it back.
    TesterWarnings() { s_previous = qInstallMessageHandler(&TesterWarnings::handler); }
    ~TesterWarnings() { qInstallMessageHandler(s_previous); }
    // Static, so it collects across instances and tests; a test that reads it clears it first.
    static inline QStringList messages;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        // Keeps only non-debug messages whose logging category contains "modeltest". A null
        // category counts as empty and so never matches. Everything else is passed on to the
        // previous handler, if there is one.
        if (type != QtDebugMsg &&
            QLatin1StringView(context.category ? context.category : "").contains(QLatin1StringView("modeltest")))
            messages << msg;
        else if (s_previous)
            s_previous(type, context, msg);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// Reads the display-role horizontal header of each column from left to right; a model without
// columns gives an empty list.
QStringList headerTitles(const DatasetModel &model)
{
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles << model.headerData(c, Qt::Horizontal).toString();
    return titles;
}

} // namespace

TEST(DatasetModel, DefaultColumnsAreTheVisibleFieldsInFieldOrder)
{
    ListDatabase db;
    db.addParts(3);
    auto parts = db.dataset(QStringLiteral("onderdeel"));
    DatasetModel model(*parts);
    // A closed dataset has no fields yet, so the model has no columns until open.
    EXPECT_EQ(model.columnCount(), 0);
    parts->open();
    // The open handler hides `id` after the rows are read; the columns follow it.
    EXPECT_EQ(headerTitles(model), (QStringList{u"bestelnr"_s, u"omschr"_s, u"prijs"_s, u"synced"_s}));
    // True because the columns were derived from the fields rather than given through setColumns.
    EXPECT_TRUE(model.hasDefaultColumns());
    EXPECT_EQ(model.rowCount(), 3);

    auto bon = db.dataset(QStringLiteral("bon"));
    DatasetModel bonModel(*bon);
    bon->open();
    // The bon list is built from the field definitions instead of being written out, so it follows
    // whatever the open handler hides; the two checks below require that id and werkzh are among
    // the hidden ones.
    QStringList expected;
    for (const FieldDef &f : bon->fieldDefs())
        if (f.visible)
            expected << f.name;
    EXPECT_EQ(headerTitles(bonModel), expected);
    EXPECT_FALSE(expected.contains(u"id"_s));
    EXPECT_FALSE(expected.contains(u"werkzh"_s));
}

TEST(DatasetModel, ShowsValuesInTheProcessNumberFormat)
{
    ListDatabase db;
    db.exec(QStringLiteral("INSERT INTO onderdeel (id, bestelnr, omschr, prijs, synced) VALUES "
                           "('A', 'B-1', 'klep', 1250, 1), ('B', NULL, 'moer', 0.5, NULL)"));
    auto parts = db.dataset(QStringLiteral("onderdeel"));
    DatasetModel model(*parts);
    parts->open();
    // Looks up a column by field name instead of by position and gives -1 when the field is
    // absent, so the checks do not depend on column order.
    const auto column = [&](const QString &field) {
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.columns()[static_cast<std::size_t>(c)].field == field)
                return c;
        return -1;
    };
    // The price 1250 shows with a thousands dot and two decimals, and 0.5 shows as "0,50".
    EXPECT_EQ(model.index(0, column(u"prijs"_s)).data().toString(), u"1.250,00"_s);
    EXPECT_EQ(model.index(1, column(u"prijs"_s)).data().toString(), u"0,50"_s);
    EXPECT_EQ(model.index(0, column(u"bestelnr"_s)).data().toString(), u"B-1"_s);
    // A NULL text field shows as an empty string, not as an invalid value.
    EXPECT_EQ(model.index(1, column(u"bestelnr"_s)).data().toString(), QString());
    // A boolean shows through CheckStateRole: 1 is Checked and NULL is Unchecked. Its display role
    // stays invalid, so a view draws only the check box.
    EXPECT_EQ(model.index(0, column(u"synced"_s)).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(1, column(u"synced"_s)).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.index(0, column(u"synced"_s)).data().isValid());
    EXPECT_EQ(model.index(0, column(u"synced"_s)).data(DatasetModel::FieldTypeRole).toInt(),
              static_cast<int>(FieldType::Boolean));
    // The model offers no editing; changes go through the dataset itself.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST(DatasetModel, FormatsAndParsesNumbersLikeTheProcess)
{
    // The default locale is set for this test and reset to C at its end; EXPECT failures do not
    // return early, so the reset still runs.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    // money and plain differ only in the format string; the other two have none.
    const FieldDef money{u"prijs"_s, u"FLOAT"_s, FieldType::Float, true, u"#,##0.00"_s};
    const FieldDef plain{u"werk1"_s, u"FLOAT"_s, FieldType::Float, true, {}};
    const FieldDef count{u"km1"_s, u"INTEGER"_s, FieldType::Integer, true, {}};
    const FieldDef flag{u"tw1"_s, u"BOOLEAN"_s, FieldType::Boolean, true, {}};
    // Each case pairs a field definition with a raw value and the exact text it must give.
    struct Case {
        const FieldDef &def;
        QVariant value;
        QString text;
    } cases[] = {
        {money, 1250.0, u"1.250,00"_s},
        {money, 59.69, u"59,69"_s},
        {money, 0.19, u"0,19"_s},
        {money, -3.456, u"-3,46"_s},
        {money, 1234567.891, u"1.234.567,89"_s},
        {plain, 7.25, u"7,25"_s},
        {plain, 1000000.0, u"1000000"_s},
        {count, 12345, u"12345"_s},
        {flag, 1, u"True"_s},
        {money, QVariant(), QString()},
        // Rounded once from the value as written, half away from zero.
        {money, 1.005, u"1,01"_s},
        {money, 2.675, u"2,68"_s},
        {money, 0.105, u"0,11"_s},
        {money, -1.005, u"-1,01"_s},
        {money, 9.995, u"10,00"_s},
        {money, 999999.995, u"1.000.000,00"_s},
        {money, 0.004, u"0,00"_s},
        {money, 0.005, u"0,01"_s},
        {money, 1.2345e-7, u"0,00"_s},
        {money, -0.004, u"0,00"_s},
    };
    // The same under the C library's conventions of every desktop.
    for (const char *desktop : {"C", test::kDesktopLocales[0], test::kDesktopLocales[1]}) {
        SCOPED_TRACE(desktop);
        // A desktop whose conventions could not be set reports isSet as false and is skipped, so
        // only the conventions that took effect are checked.
        const test::CLibraryNumbers numbers(desktop);
        if (!numbers.isSet())
            continue;
        for (const Case &c : cases)
            EXPECT_EQ(formatFieldValue(c.def, c.value), c.text) << c.text.toStdString();
        // Parsing is checked under the same conventions: the comma is the decimal sign and the dot
        // groups thousands, so "1.250,50" is 1250.5.
        EXPECT_EQ(parseProcessNumber(u"12,50"_s), 12.5);
        EXPECT_EQ(parseProcessNumber(u"1.250,50"_s), 1250.5);
    }
    QLocale::setDefault(QLocale::c());
}

TEST(DatasetModel, TakesTypedNumbersInTheProcessNumberFormat)
{
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    // nullopt means the input is refused; a number means it is accepted as that value.
    const struct {
        const char *typed;
        std::optional<double> number;
    } cases[] = {
        {"1.250,50", 1250.5},
        {" 99,5 ", 99.5},
        {"-3", -3.0},
        {"+3,5", 3.5},
        {"12,", 12.0},
        {",5", 0.5},
        {"12.345.678", 12345678.0},
        // Thousands separators where they belong: "1.250" is one thousand two hundred and fifty.
        {"1.250", 1250.0},
        {"-1.250", -1250.0},
        // A dot that cannot separate thousands is the decimal point of a number pad.
        {"12.50", 12.5},
        {"12.5", 12.5},
        {"0.19", 0.19},
        {"0.125", 0.125},
        {"1.2345", 1.2345},
        {"12.", 12.0},
        // Neither reading is sure: refused, the field keeps its value.
        {"1.25.0", std::nullopt},
        {"12.5,0", std::nullopt},
        {"1.2,5", std::nullopt},
        {"1,250.50", std::nullopt},
        {"0.250,5", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {",", std::nullopt},
        {"abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1e5", std::nullopt},
        {"inf", std::nullopt},
        {"1 250", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseProcessNumber(QString::fromLatin1(c.typed)), c.number) << c.typed;
    QLocale::setDefault(QLocale::c());
}

// Runs open, sort, filter, edit, insert, cancel, append, remove, refresh, unfilter, close and
// reopen under the model tester, then requires that it made no complaint.
TEST(DatasetModel, StaysConsistentThroughEveryDatasetChange)
{
    ListDatabase db;
    db.addParts(8);
    auto parts = db.dataset(QStringLiteral("onderdeel"));
    // Installed before the tester exists so that its first checks are caught as well; the list is
    // cleared because it is static.
    TesterWarnings warnings;
    TesterWarnings::messages.clear();
    DatasetModel model(*parts);
    // Warning mode reports each failure as a message instead of aborting, so all of them land in
    // TesterWarnings.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    parts->open();
    parts->setSort(u"omschr"_s, false);
    parts->setFilter({FilterCondition{u"bestelnr"_s, FilterCondition::Op::GreaterOrEqual, u"P03"_s}});
    parts->setFiltered(true);
    // addParts(8) gives P01 to P08; bestelnr >= "P03" keeps P03 to P08, which is 6 rows.
    EXPECT_EQ(model.rowCount(), 6);
    parts->moveTo(2);
    parts->edit();
    parts->setValue(u"omschr"_s, u"veranderd"_s);
    parts->post();
    parts->insert();
    // An inserted row counts before it is posted, so 6 becomes 7; cancel takes it away again.
    EXPECT_EQ(model.rowCount(), 7);
    parts->cancel();
    parts->append();
    parts->setValue(u"bestelnr"_s, u"P99"_s);
    parts->post();
    parts->last();
    parts->remove();
    parts->refresh();
    parts->setFiltered(false);
    // The 8 parts plus the appended P99, less the removed last row, make 8 rows without the
    // filter.
    EXPECT_EQ(model.rowCount(), 8);
    parts->close();
    EXPECT_EQ(model.rowCount(), 0);
    parts->open();
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_TRUE(TesterWarnings::messages.isEmpty()) << TesterWarnings::messages.join(u'\n').toStdString();
}

TEST(DatasetModel, ReportsTheChangedRows)
{
    ListDatabase db;
    db.addParts(5);
    auto parts = db.dataset(QStringLiteral("onderdeel"));
    DatasetModel model(*parts);
    parts->open();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    parts->moveTo(3);
    // Clears what the move emitted, so only the signals from the edit are counted.
    changed.clear();
    parts->edit();
    parts->setValue(u"omschr"_s, u"nieuw"_s);
    ASSERT_FALSE(changed.isEmpty());
    // The last dataChanged runs from column 0 of row 3 to the last column, which covers the whole
    // row.
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 3);
    EXPECT_EQ(changed.last().at(1).toModelIndex().column(), model.columnCount() - 1);
    // The row shows the edit buffer before the post.
    EXPECT_EQ(model.index(3, 1).data().toString(), u"nieuw"_s);
    parts->cancel();
    // After cancel, row 3 (the fourth part) shows its stored text again.
    EXPECT_EQ(model.index(3, 1).data().toString(), u"omschr 04"_s);
    parts->remove();
    ASSERT_EQ(removed.count(), 1);
    // The arguments of rowsRemoved are parent, first and last, so at(1) is the first removed row.
    EXPECT_EQ(removed.first().at(1).toInt(), 3);
    EXPECT_EQ(model.rowCount(), 4);
}

TEST(DatasetModel, KeepsAGivenColumnSetAcrossAReopen)
{
    ListDatabase db;
    db.addParts(2);
    auto parts = db.dataset(QStringLiteral("onderdeel"));
    DatasetModel model(*parts);
    parts->open();
    model.setColumns({GridColumn{u"prijs"_s, u"Prijs"_s, 90}, GridColumn{u"bestelnr"_s, u"Nr"_s, 40},
                      GridColumn{u"bestaatniet"_s, u"?"_s, 40}});
    EXPECT_FALSE(model.hasDefaultColumns());
    parts->close();
    parts->open();
    // The given set is kept across close and open, not replaced by defaults.
    EXPECT_EQ(headerTitles(model), (QStringList{u"Prijs"_s, u"Nr"_s, u"?"_s}));
    EXPECT_EQ(model.index(0, 1).data().toString(), u"P01"_s);
    EXPECT_FALSE(model.index(0, 2).data().isValid());
    model.resetColumns();
    // resetColumns goes back to the four visible onderdeel fields.
    EXPECT_EQ(model.columnCount(), 4);
}
