// The criteria tabs of the three lists: the filter conditions, the date pickers, the mechanic and
// client criteria, and filtering the real tables.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QToolButton>

#include "criteriafixture.h"
#include "shell/criteria.h"
#include "widgets/dbcontrols.h"
#include "widgets/tcrdbgrid.h"

using namespace Qt::StringLiterals;
using namespace klusvel;

TEST(Criteria, VoegAanFilterToe)
{
    // The new condition comes first and the existing filter second. An empty or blank existing
    // filter yields the new condition alone. Otherwise the result puts the existing filter first
    // and joins the two with " AND ".
    EXPECT_EQ(VoegAanFilterToe(u"(A = '1')"_s, QString()), u"(A = '1')"_s);
    EXPECT_EQ(VoegAanFilterToe(u"(A = '1')"_s, u"   "_s), u"(A = '1')"_s);
    EXPECT_EQ(VoegAanFilterToe(u"(B = '2')"_s, u"(A = '1')"_s), u"(A = '1') AND (B = '2')"_s);
}

// Equality conditions keep their value untrimmed, even a blank one such as MONTEUR = '  '. Range
// bounds are trimmed and dropped when blank. Conditions follow a fixed order, with the date range
// last.
TEST(Criteria, ConditionsInTheirOrderWithTheirTrimRules)
{
    auto textOf = [](const QList<FilterCondition> &conditions) {
        Dataset table(u"t"_s, u"none"_s);
        table.setFilter(conditions); // a closed table takes any field
        // The text shows a quote inside a value undoubled, as in CODE = 'O'Brien'. The window test
        // further down shows such values still match only as plain text.
        return table.filterText();
    };
    KlusvelCriteria jansen;
    jansen.opdrachtgever = u"Jansen"_s;
    jansen.monteur = u"Piet"_s;
    jansen.datumVan = u"2021-01-04"_s;
    jansen.datumTot = u"2021-01-08"_s;
    KlusvelCriteria all;
    all.opdrachtgever = QString(); // a client with an empty name still counts as chosen
    all.monteur = u"  "_s;
    all.projectnr = u"P 1"_s;
    all.opdrachtnr = u"O1"_s;
    // A value with a quote shows how filterText writes it.
    all.code = u"O'Brien"_s;
    all.werklocatie = u" hal "_s;
    all.datumVan = u" 2021-01-04 "_s;
    all.datumTot = u"   "_s;
    // A default-constructed criteria has nothing chosen and gives an empty filter text.
    KlusvelCriteria none;

    const struct {
        QList<FilterCondition> conditions;
        QString text;
    } cases[] = {
        {klusvelFilter(jansen), u"(OPDRACHTGEVER = 'Jansen') AND (MONTEUR = 'Piet') AND ( DATUM >= '2021-01-04' ) AND "
                                u"( DATUM <= '2021-01-08' )"_s},
        {klusvelFilter(all), u"(OPDRACHTGEVER = '') AND (MONTEUR = '  ') AND (PROJECTNR = 'P 1') AND "
                             u"(OPDRACHTNR = 'O1') AND (CODE = 'O'Brien') AND (WERKLOCATIE = ' hal ') AND "
                             u"( DATUM >= '2021-01-04' )"_s},
        {klusvelFilter(none), QString()},
        {opdrachtgeverFilter(u"Utrecht"_s, u" "_s, u"1000"_s, u" 1999 "_s),
         u"(PLAATS = 'Utrecht') AND (LAND = ' ') AND ( PC >= '1000' ) AND ( PC <= '1999' )"_s},
        {opdrachtgeverFilter({}, {}, {}, u" "_s), QString()},
        {onderdeelFilter(u"B-100"_s, u"B-200"_s), u"( BESTELNR >= 'B-100' ) AND ( BESTELNR <= 'B-200' )"_s},
        {onderdeelFilter({}, u"B-200"_s), u"( BESTELNR <= 'B-200' )"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textOf(c.conditions), c.text);
}

namespace {

using test::CriteriaWindowTest;

QStringList idsOf(Dataset &table)
{
    QStringList ids;
    const int idx = table.fieldIndex(u"id"_s);
    for (int r = 0; r < table.recordCount(); ++r)
        ids << table.rowValue(r, idx).toString();
    return ids;
}

} // namespace

TEST_F(CriteriaWindowTest, YearMonthAndWeekPickersFillTheDateRange)
{
    // Reads both date fields as one pair, so each step can compare the whole range at once.
    const auto dates = [this] { return std::pair(edit("EditDatumVan")->text(), edit("EditDatumTot")->text()); };
    using Range = std::pair<QString, QString>;

    // Year 2021, then month 02: the week is emptied and the month's range filled.
    clickAndPick(edit("EditJaar"), QDate(2021, 6, 15));
    EXPECT_EQ(edit("EditJaar")->text(), u"2021"_s);
    EXPECT_EQ(dates(), Range(u"2021-01-01"_s, u"2021-12-31"_s));
    edit("EditWeek")->setText(u"5"_s);
    // Month and week exclude each other: choosing a month empties the week.
    clickAndPick(edit("EditMaand"), QDate(2021, 2, 10));
    EXPECT_EQ(edit("EditWeek")->text(), QString());
    EXPECT_EQ(edit("EditMaand")->text(), u"02"_s);
    EXPECT_EQ(dates(), Range(u"2021-02-01"_s, u"2021-02-28"_s));

    // Week 1 of 2021: the month is emptied; the range is Monday to Friday.
    clickAndPick(edit("EditWeek"), QDate(2021, 1, 6));
    EXPECT_EQ(edit("EditMaand")->text(), QString());
    EXPECT_EQ(edit("EditWeek")->text(), u"1"_s);
    EXPECT_EQ(dates(), Range(u"2021-01-04"_s, u"2021-01-08"_s));

    // Picking the year shown again empties the week and fills the year's range again.
    clickAndPick(edit("EditJaar"), QDate(2021, 3, 1));
    EXPECT_EQ(edit("EditWeek")->text(), QString());
    EXPECT_EQ(edit("EditJaar")->text(), u"2021"_s);
    EXPECT_EQ(dates(), Range(u"2021-01-01"_s, u"2021-12-31"_s));

    // A leap year's February.
    clickAndPick(edit("EditJaar"), QDate(2020, 3, 1));
    clickAndPick(edit("EditMaand"), QDate(2020, 2, 1));
    EXPECT_EQ(dates(), Range(u"2020-02-01"_s, u"2020-02-29"_s));

    // Annuleren in the year picker with no week set: month and year empty, the dates stay.
    clickAndPick(edit("EditJaar"), QDate(), &TFKalender::BitBtnCancel);
    EXPECT_EQ(edit("EditJaar")->text(), QString());
    EXPECT_EQ(edit("EditMaand")->text(), QString());
    EXPECT_EQ(dates(), Range(u"2020-02-01"_s, u"2020-02-29"_s));

    // A week without a year empties both dates.
    clickAndPick(edit("EditWeek"), QDate(2021, 1, 11));
    EXPECT_EQ(edit("EditWeek")->text(), u"2"_s);
    EXPECT_EQ(dates(), Range());

    // The date fields pick a date each; Wissen empties one.
    clickAndPick(edit("EditDatumVan"), QDate(2021, 3, 2));
    clickAndPick(edit("EditDatumTot"), QDate(2021, 3, 9));
    EXPECT_EQ(dates(), Range(u"2021-03-02"_s, u"2021-03-09"_s));
    // Wissen empties only the field it was opened from.
    clickAndPick(edit("EditDatumTot"), QDate(), &TFKalender::BitBtnWissen);
    EXPECT_EQ(dates(), Range(u"2021-03-02"_s, QString()));
}

TEST_F(CriteriaWindowTest, UnreadableMonthOrWeekEmptiesTheDates)
{
    // Each case leaves the year unreadable, missing or out of range, or leaves the month or week
    // unreadable or empty. Every case must empty both dates.
    const struct {
        const char *jaar;
        const char *field; // "maand" or "week"
        const char *text;
    } cases[] = {
        {"2021", "maand", "xx"}, {"20x1", "maand", "02"}, {"2021", "week", "x"},
        {"", "week", "3"},       {"2021", "week", ""},    {"99999", "week", "1"},
    };
    for (const auto &c : cases) {
        // Week and month start as "-", which no case uses, so setting the case's text is always a
        // change and the field reacts to it.
        edit("EditWeek")->setText(u"-"_s);
        edit("EditMaand")->setText(u"-"_s);
        edit("EditJaar")->setText(QString::fromLatin1(c.jaar));
        // The dates are filled after the year so they are in place before the case's own field
        // changes.
        edit("EditDatumVan")->setText(u"2000-01-01"_s);
        edit("EditDatumTot")->setText(u"2000-12-31"_s);
        QLineEdit *field = QByteArrayView(c.field) == "maand" ? edit("EditMaand") : edit("EditWeek");
        field->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(edit("EditDatumVan")->text(), QString()) << c.jaar << " " << c.field << " " << c.text;
        EXPECT_EQ(edit("EditDatumTot")->text(), QString()) << c.jaar << " " << c.field << " " << c.text;
    }
}

TEST_F(CriteriaWindowTest, MechanicListHoldsTheTenDeviceNames)
{
    // Index 0 is named dev0 but never listed, because the list runs from device 1. Device 4's
    // empty name keeps its place as an empty item.
    for (int i = 0; i <= kMaxDevices; ++i)
        syncState().SyncDevs[static_cast<std::size_t>(i)].naam = i == 4 ? QString() : u"dev%1"_s.arg(i);
    TFMain &m = *window;
    test::child<QComboBox>(m, "ComboBoxMonteur")->setEditText(u"Piet"_s);
    // The list is read only after the popup has been opened and closed. Opening it must not
    // overwrite the text typed in the field.
    test::child<QComboBox>(m, "ComboBoxMonteur")->showPopup();
    test::child<QComboBox>(m, "ComboBoxMonteur")->hidePopup();

    QStringList items;
    for (int i = 0; i < test::child<QComboBox>(m, "ComboBoxMonteur")->count(); ++i)
        items << test::child<QComboBox>(m, "ComboBoxMonteur")->itemText(i);
    EXPECT_EQ(items, (QStringList{u"dev1"_s, u"dev2"_s, u"dev3"_s, QString(), u"dev5"_s, u"dev6"_s, u"dev7"_s,
                                  u"dev8"_s, u"dev9"_s, u"dev10"_s}));
    EXPECT_EQ(test::child<QComboBox>(m, "ComboBoxMonteur")->currentText(),
              u"Piet"_s); // what was typed stays
}

TEST_F(CriteriaWindowTest, WorkOrderFilterMatchesExactTextsAndResetBringsAllBack)
{
    openDatabase(); // adds the mechanic's column
    // Only B1 meets every criterion. B2 is dated after the range, B3 has another client and B4
    // another mechanic. B5 has SQL in its code and " hal" as location, and B6 has no date.
    base.execSql({
        u"INSERT INTO bon (id, bonnr, opdrachtgever, monteur, code, datum, werklocatie) VALUES "
        u"('B1', '1', 'Van ''t Hek BV', 'Piet', 'O''Brien', '2021-01-04', 'hal'),"
        u"('B2', '2', 'Van ''t Hek BV', 'Piet', 'A', '2021-01-09', 'hal'),"
        u"('B3', '3', 'Jansen', 'Piet', 'A', '2021-01-05', 'hal'),"
        u"('B4', '4', 'Van ''t Hek BV', 'Kees', 'A', '2021-01-06', 'hal'),"
        u"('B5', '5', 'Van ''t Hek BV', 'Piet', 'x'' OR ''1''=''1', '2021-01-06', ' hal'),"
        u"('B6', '6', 'Jansen', 'Piet', 'A', NULL, 'hal')"_s,
        u"INSERT INTO opdrachtgever (id, naam, pc) VALUES ('O1', 'Jansen', '1500 AB'), ('O2', 'Van ''t Hek BV', '2000')"_s,
    });
    // Rows inserted straight through SQL show up in the datasets only after a refresh.
    globals->Bontable.refresh();
    globals->OpdrachtgeverTable.refresh();
    TFMain &m = *window;
    Dataset &bon = globals->Bontable;

    // The client is chosen in the lookup, which lists the client table's names.
    test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->showPopup();
    test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->hidePopup();
    const int hek = test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->findText(u"Van 't Hek BV"_s);
    ASSERT_GE(hek, 0);
    test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->setCurrentIndex(hek);
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand, as a
    // user's choice would emit it.
    emit test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->activated(hek);
    EXPECT_EQ(globals->OpdrachtgeverTable.asString(u"naam"_s), u"Van 't Hek BV"_s);

    test::child<QComboBox>(m, "ComboBoxMonteur")->setEditText(u"Piet"_s);
    edit("EditDatumVan")->setText(u"2021-01-04"_s);
    edit("EditDatumTot")->setText(u"2021-01-08"_s);
    // Signals are blocked so the typed year does not reset the date range set above. The year only
    // has to reach the report label.
    edit("EditJaar")->blockSignals(true);
    edit("EditJaar")->setText(u"2021"_s);
    edit("EditJaar")->blockSignals(false);

    const struct {
        QString code;
        QString werklocatie;
        QStringList ids;
    } cases[] = {
        {QString(), QString(), {u"B1"_s, u"B5"_s}},
        {u"O'Brien"_s, QString(), {u"B1"_s}},
        // SQL in a criterion is only text: it matches the record holding exactly that text.
        {u"x' OR '1'='1"_s, QString(), {u"B5"_s}},
        {u"' OR 1=1 --"_s, QString(), {}},
        {QString(), u"hal"_s, {u"B1"_s}}, // " hal" is another text
    };
    for (const auto &c : cases) {
        edit("EditCode")->setText(c.code);
        edit("EditWerklocatie")->setText(c.werklocatie);
        // Each click filters again from the current fields, so a case's code and location replace
        // the previous case's.
        QTest::mouseClick(test::child<QToolButton>(m, "SBFilterKlusvel"), Qt::LeftButton);
        EXPECT_TRUE(bon.isFiltered());
        EXPECT_EQ(idsOf(bon), c.ids) << c.code.toStdString();
        EXPECT_EQ(test::child<TCRDBGrid>(m, "CRDBGridKlusvel")->model()->rowCount(), c.ids.size());
    }
    // After the last case CODE is empty and gives no condition, while the location adds one.
    EXPECT_EQ(bon.filterText(), u"(OPDRACHTGEVER = 'Van 't Hek BV') AND (MONTEUR = 'Piet') AND (WERKLOCATIE = 'hal') "
                                u"AND ( DATUM >= '2021-01-04' ) AND ( DATUM <= '2021-01-08' )"_s);
    EXPECT_EQ(bon.asString(u"id"_s), u"B1"_s); // the record tabs show the first match
    EXPECT_EQ(test::child<QLabel>(m, "RapportLabeljaar")->text(), u"2021"_s);
    EXPECT_EQ(test::child<QLabel>(m, "RapportLabelOpdrachtgever")->text(), u"Van 't Hek BV"_s);
    EXPECT_EQ(test::child<QLabel>(m, "RapportLabelMonteur")->text(), u"Piet"_s);
    EXPECT_EQ(test::child<QLabel>(m, "RapportLabelDatumTot")->text(), u"2021-01-08"_s);
    EXPECT_EQ(test::child<QLabel>(m, "RapportLabelWerklocatie")->text(), u"hal"_s);
    // The report labels are filled even though their panel stays hidden.
    EXPECT_FALSE(test::child<QWidget>(m, "PanelRapportLabels")->isVisibleTo(&m));

    // Only the date from: work orders without a date stay out.
    QTest::mouseClick(test::child<QToolButton>(m, "SBResetKlusvel"), Qt::LeftButton);
    EXPECT_FALSE(bon.isFiltered());
    EXPECT_EQ(bon.recordCount(), 6);
    EXPECT_TRUE(bon.filter().isEmpty());
    EXPECT_TRUE(test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->keyValue().isNull());
    EXPECT_EQ(test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->currentText(), QString());
    for (QLineEdit *e :
         {edit("EditJaar"), edit("EditDatumVan"), edit("EditDatumTot"), edit("EditCode"), edit("EditWerklocatie")})
        EXPECT_EQ(e->text(), QString()) << e->objectName().toStdString();
    EXPECT_EQ(test::child<QComboBox>(m, "ComboBoxMonteur")->currentText(), QString());
    EXPECT_EQ(test::child<QLabel>(m, "RapportLabeljaar")->text(), QString());
    EXPECT_EQ(test::child<QLabel>(m, "RapportLabelOpdrachtgever")->text(), QString());
    // Only the date from is set now, so B2 to B5 come back. B6 stays out because a NULL date does
    // not satisfy >= in SQL.
    edit("EditDatumVan")->setText(u"2021-01-04"_s);
    QTest::mouseClick(test::child<QToolButton>(m, "SBFilterKlusvel"), Qt::LeftButton);
    EXPECT_EQ(idsOf(bon), (QStringList{u"B1"_s, u"B2"_s, u"B3"_s, u"B4"_s, u"B5"_s}));

    // Filter with nothing filled in switches the filter off but keeps the criteria.
    edit("EditDatumVan")->setText(u"   "_s);
    QTest::keyClick(edit("EditProjectNr"),
                    Qt::Key_Return); // Enter in a criterion filters too
    EXPECT_FALSE(bon.isFiltered());
    EXPECT_EQ(bon.recordCount(), 6);
    EXPECT_EQ(edit("EditDatumVan")->text(), u"   "_s);
}

TEST_F(CriteriaWindowTest, ClientAndPartFiltersCompareTexts)
{
    // The rows go in before openDatabase, so no refresh is needed here.
    base.execSql({
        u"INSERT INTO opdrachtgever (id, naam, pc, plaats, land) VALUES "
        u"('O1', 'A', '1500 AB', 'Utrecht', 'NL'), ('O2', 'B', '0999', 'Utrecht', 'NL'),"
        u"('O3', 'C', '1999', 'Utrecht', 'NL'), ('O4', 'D', '1999 AA', 'Utrecht', 'NL'),"
        u"('O5', 'E', '1200', '''s-Hertogenbosch', 'NL'), ('O6', 'F', '1300', 'Utrecht', 'BE')"_s,
        u"INSERT INTO onderdeel (id, bestelnr) VALUES ('D1', 'B-100'), ('D2', 'B-150'), ('D3', 'B-2'), ('D4', 'C-1')"_s,
    });
    openDatabase();
    TFMain &m = *window;
    Dataset &og = globals->OpdrachtgeverTable;
    Dataset &od = globals->OnderdeelTable;

    // PC is compared as text, and the leading space of " 1000" is trimmed. "0999" sorts before
    // "1000" and "1999 AA" after "1999", so O2 and O4 drop out. "1200" and "1300" stay in.
    edit("EditPCVan")->setText(u" 1000"_s);
    edit("EditPCTot")->setText(u"1999"_s);
    QTest::mouseClick(test::child<QToolButton>(m, "SBFilterOpdrachtgever"), Qt::LeftButton);
    EXPECT_EQ(idsOf(og), (QStringList{u"O1"_s, u"O3"_s, u"O5"_s, u"O6"_s}));
    // The client criterion of the work orders lists only these clients.
    test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->showPopup();
    test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->hidePopup();
    // The lookup follows the filtered client table: four clients, and B, whose PC is out of range,
    // is missing.
    EXPECT_EQ(test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->count(), 4);
    EXPECT_EQ(test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->findText(u"B"_s), -1);

    // The PC range still applies, because filtering again keeps the other criteria. The place name
    // with a leading quote must match exactly.
    edit("EditPlaats")->setText(u"'s-Hertogenbosch"_s);
    QTest::mouseClick(test::child<QToolButton>(m, "SBFilterOpdrachtgever"), Qt::LeftButton);
    EXPECT_EQ(idsOf(og), QStringList{u"O5"_s});
    edit("EditPlaats")->setText(u"Utrecht"_s);
    // O6 is in Belgium, so only O1 and O3 are left.
    edit("EditLand")->setText(u"NL"_s);
    QTest::mouseClick(test::child<QToolButton>(m, "SBFilterOpdrachtgever"), Qt::LeftButton);
    EXPECT_EQ(idsOf(og), (QStringList{u"O1"_s, u"O3"_s}));
    QTest::mouseClick(test::child<QToolButton>(m, "SBResetOpdrachtgever"), Qt::LeftButton);
    EXPECT_FALSE(og.isFiltered());
    EXPECT_EQ(og.recordCount(), 6);
    for (QLineEdit *e : {edit("EditPCVan"), edit("EditPCTot"), edit("EditPlaats"), edit("EditLand")})
        EXPECT_EQ(e->text(), QString());

    edit("EditBestelNrVan")->setText(u"B-100"_s);
    // Order numbers compare as text too. "B-2" sorts after "B-199" because '2' is greater than
    // '1', and "C-1" after both.
    edit("EditBestelNrTot")->setText(u"B-199"_s);
    QTest::mouseClick(test::child<QToolButton>(m, "SBFilterOnderdeel"), Qt::LeftButton);
    EXPECT_EQ(idsOf(od), (QStringList{u"D1"_s, u"D2"_s}));
    EXPECT_EQ(test::child<TCRDBGrid>(m, "CRDBGridOnderdeel")->model()->rowCount(), 2);
    QTest::mouseClick(test::child<QToolButton>(m, "SBResetOnderdeel"), Qt::LeftButton);
    EXPECT_FALSE(od.isFiltered());
    EXPECT_EQ(od.recordCount(), 4);
    EXPECT_EQ(edit("EditBestelNrVan")->text(), QString());
}

TEST_F(CriteriaWindowTest, FilterOnYearsOfDataShowsTheRowsSqliteFinds)
{
    // 100,000 generated work orders in place of the test's database.
    QFile::remove(base.dbPath());
    QProcess gendb;
    gendb.start(
        QStringLiteral(KLUSVEL_BINARY_DIR "/tools/klusvel-gendb"),
        {u"--orders"_s, u"100000"_s, u"--clients"_s, u"5000"_s, u"--parts"_s, u"20000"_s, u"--out"_s, base.dbPath()});
    // Generating 100,000 orders can take a while, so the wait allows up to 240 seconds.
    ASSERT_TRUE(gendb.waitForFinished(240000));
    ASSERT_EQ(gendb.exitCode(), 0) << gendb.readAllStandardError().toStdString();
    openDatabase();
    TFMain &m = *window;
    Dataset &bon = globals->Bontable;
    const int all = bon.recordCount();
    EXPECT_EQ(all, 100000);

    test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->showPopup();
    test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->hidePopup();
    const int client = test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->findText(u"Van 't Hek BV"_s);
    ASSERT_GE(client, 0);
    test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->setCurrentIndex(client);
    emit test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->activated(client);
    // A non-ASCII name checks that the criterion reaches SQLite as the same text.
    test::child<QComboBox>(m, "ComboBoxMonteur")->setEditText(u"Joëlle Smit"_s);
    // The upper bound is a leap day, so the range ends on 29 February 2024.
    clickAndPick(edit("EditDatumVan"), QDate(2022, 3, 1));
    clickAndPick(edit("EditDatumTot"), QDate(2024, 2, 29));
    QTest::mouseClick(test::child<QToolButton>(m, "SBFilterKlusvel"), Qt::LeftButton);

    QProcess sqlite;
    // The sqlite3 command-line tool runs the same conditions read-only, apart from the program.
    // There the quote in the client's name must be doubled.
    sqlite.start(u"sqlite3"_s,
                 {u"-readonly"_s, base.dbPath(),
                  u"SELECT id FROM bon WHERE opdrachtgever = 'Van ''t Hek BV' AND monteur = 'Joëlle Smit' "
                  u"AND datum >= '2022-03-01' AND datum <= '2024-02-29'"_s});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    QStringList expected = QString::fromUtf8(sqlite.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // More than 20 matches are required, so an empty or tiny result cannot make the comparison
    // pass.
    ASSERT_GT(expected.size(), 20);
    QStringList shown = idsOf(bon);
    EXPECT_EQ(test::child<TCRDBGrid>(m, "CRDBGridKlusvel")->model()->rowCount(), shown.size());
    // The record tabs show the list's first work order.
    const QString first = bon.rowValue(0, bon.fieldIndex(u"bonnr"_s)).toString();
    // The bonnr field is polled for up to 5 seconds, because it may only be filled after the event
    // loop has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::child<DBEdit>(m, "DBEditBonnr")->text() == first; }, 5000))
        << first.toStdString();
    // The sqlite3 output and the dataset need not share an order, so both lists are sorted before
    // comparing.
    expected.sort();
    shown.sort();
    EXPECT_EQ(shown, expected);

    QTest::mouseClick(test::child<QToolButton>(m, "SBResetKlusvel"), Qt::LeftButton);
    // Reset brings back every row in both the dataset and the grid.
    EXPECT_EQ(bon.recordCount(), all);
    EXPECT_EQ(test::child<TCRDBGrid>(m, "CRDBGridKlusvel")->model()->rowCount(), all);
}
