// The three list exports, read back by LibreOffice.

#include <cmath>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include "../shell/listtestdb.h"
#include "data/errors.h"
#include "data/savefile.h"
#include "reports/rapportpage.h"
#include "reports/rapportxlsx.h"
#include "spreadsheets/spreadsheetexport.h"
#include "spreadsheets/spreadsheetreader.h"
#include "spreadsheettestsupport.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {
namespace {

// Formats an amount the way LibreOffice shows a two-decimal number under the test's locale, so the
// expectations hold on any desktop. Under a decimal comma, money(18 * 50.0) reads "900,00".
QString money(double v) { return libreOfficeNumbers().toString(v, 'f', 2); }

// A day's decimal hours for the week fields; the rest of the week stays empty.
struct WeekDay {
    const char *field;
    QVariant value;
};

// Each test gets a fresh ListDatabase and its own temporary export folder, so exports of different
// tests never meet on disk.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(exportDir.isValid()); }

    // Ends in "/" because the tests build file paths by plain concatenation, as in folder() +
    // kExportBonnen.
    QString folder() const { return exportDir.path() + u'/'; }

    ListDatabase db;
    QTemporaryDir exportDir;
};

// typedHoursValue turns "H:MM" text into a fraction of a day. "07:30" gives 7.5 / 24 = 0.3125.
// Hours may run to four digits, but minutes need two digits, so "7:3" and five-digit hours give
// nothing.
TEST(TypedHours, TakesWhatASpreadsheetProgramReadsAsATime)
{
    const struct {
        const char *text;
        std::optional<double> days;
    } cases[] = {
        {"00:00", 0.0},
        {"07:30", 7.5 / 24},
        {"23:59", (23 * 60 + 59) / 1440.0},
        {"130:45", 130.75 / 24},
        {"9999:59", (9999 * 60 + 59) / 1440.0},
        {"10000:00", std::nullopt}, // too long for a typed time: stays text
        {"", std::nullopt},
        {"7:3", std::nullopt},
        {"ab:cd", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = typedHoursValue(QString::fromLatin1(c.text));
        // Presence is asserted first, so the value is dereferenced below only when both sides hold
        // one.
        ASSERT_EQ(got.has_value(), c.days.has_value());
        if (got) {
            // A near-equality compare, since quotients such as 1439 / 1440 are not exact in
            // binary.
            EXPECT_DOUBLE_EQ(*got, *c.days);
        }
    }
}

TEST_F(ExportTest, WorkOrdersInListOrderWithAmountsAndFormulaTotals)
{
    // id, bonnr, datum, client, week, rates (work, overtime, travel, km)
    const struct Bon {
        const char *id;
        const char *bonnr;
        const char *datum;
        const char *client;
        std::vector<WeekDay> week;
        QVariant rates[4];
    } bonnen[] = {
        {"B1",
         "0001",
         "2021-03-01",
         "Van 't Hek é €",
         {{"werk1", 7.5}, {"werk2", 8.25}, {"over1", 2.0}, {"km1", 10}, {"km2", 15}},
         {45.4, 60.0, 30.0, 0.19}},
        // 24 hours and more read in the long form; no rates give no amounts.
        {"B2",
         "0002",
         "2021-03-08",
         "Jansen",
         {{"werk1", 8.1}, {"werk2", 8.1}, {"werk3", 8.1}, {"werk4", 8.1}, {"werk5", 8.1}, {"reis3", 1.3333333}},
         {QVariant(), QVariant(), 45.0, QVariant()}},
        // Sums that land just below a whole hour read as that hour.
        {"B3",
         "0003",
         "2021-03-15",
         "Jansen",
         {{"werk1", 7.25}, {"werk2", 8.9166666666666667}, {"werk3", 1.8333333333333333}},
         {50.0, 0.0, 0.0, 0.0}},
        // Negative hours, as a device could send them, stay text and out of the hours total.
        {"B5", "0005", "2021-02-01", "Jansen", {{"werk1", -2.5}}, {10.0, 0.0, 0.0, 0.0}},
        // Outside the filter.
        {"B4", "0004", "2020-12-31", "Jansen", {{"werk1", 3.0}}, {50.0, 0.0, 0.0, 0.0}},
    };
    // Builds each row as a column-to-value map. QVariantMap keeps its keys sorted, so keys() and
    // values() come in the same order and the "?" placeholders line up with the values.
    for (const Bon &b : bonnen) {
        QVariantMap v{{u"id"_s, QString::fromLatin1(b.id)},
                      {u"bonnr"_s, QString::fromLatin1(b.bonnr)},
                      {u"datum"_s, QString::fromLatin1(b.datum)},
                      {u"monteur"_s, u"Piet"_s},
                      {u"projectnr"_s, u"PR-"_s + QLatin1StringView(b.bonnr)},
                      {u"opdrachtgever"_s, QString::fromUtf8(b.client)},
                      {u"autocomp"_s, 0}};
        for (const WeekDay &d : b.week)
            v.insert(QLatin1StringView(d.field), d.value);
        // The same order as Bon::rates, so rates[i] fills the column named here.
        const char *rates[] = {"uurprijswerk", "uurprijsover", "uurprijsreis", "kmprijs"};
        for (int i = 0; i < 4; ++i)
            v.insert(QLatin1StringView(rates[i]), b.rates[i]);
        db.exec(
            u"INSERT INTO bon (%1) VALUES (%2)"_s.arg(v.keys().join(u','), QStringList(v.size(), u"?"_s).join(u',')),
            v.values());
    }
    auto table = db.dataset(u"bon"_s);
    table->open();
    // Drops B4 (2020-12-31) and keeps the other four rows. All dates are ISO text, so ">=" orders
    // them by date.
    table->setFilter({{u"datum"_s, FilterCondition::Op::GreaterOrEqual, u"2021-01-01"_s}});
    table->setFiltered(true);
    // Descending, giving the export order B3, B2, B1, B5 that the expected rows below follow.
    table->setSort(u"datum"_s, false); // newest first: B3, B2, B1, B5
    int scrolls = 0;
    // Counts cursor moves, to check how the export leaves the table's position behind.
    table->addHandler(DatasetEvent::AfterScroll, [&scrolls](Dataset &) { ++scrolls; });

    // A pending edit is posted before anything is read.
    table->first();
    table->edit();
    table->setValue(u"projectnr"_s, u"Gewijzigd"_s);
    // Zeroed after the moves above, so only the export's own scrolls are counted.
    scrolls = 0;

    // A stale file already sits at the target name; the export has to replace it rather than fail
    // or pick another name.
    writeFile(folder() + kExportBonnen, "an older file");
    const QString path = exportBonnen(*table, folder());
    EXPECT_EQ(path, folder() + kExportBonnen);
    EXPECT_EQ(db.stored(u"bon"_s, u"B3"_s, u"projectnr"_s).toString(), u"Gewijzigd");
    EXPECT_EQ(table->state(), DatasetState::Browse);
    // The cursor ends on the last row walked, B5 (index 3 of B3, B2, B1, B5), and only one
    // AfterScroll fired for the whole export.
    EXPECT_EQ(table->currentRow(), 3);
    EXPECT_EQ(table->asString(u"id"_s), u"B5");
    EXPECT_EQ(scrolls, 1);

    // As shown: the values as their number formats present them, after LibreOffice recalculated
    // the formulas.
    const Sheet shown = readWithLibreOffice(path, true);
    // Each hours column is followed by an amount column with an empty heading, 13 columns in all.
    const QStringList headings{u"Bonnr"_s,    u"Datum"_s, u"Monteur"_s,  u"Projectnr"_s, u"Opdrachtgever"_s,
                               u"Werktijd"_s, QString(),  u"Overwerk"_s, QString(),      u"Reistijd"_s,
                               QString(),     u"KM"_s,    QString()};
    for (int c = 1; c <= 13; ++c)
        EXPECT_EQ(cellAt(shown, 1, c), headings[c - 1]) << "column " << c;
    EXPECT_TRUE(cellAt(shown, 2, 1).isEmpty());

    // Worked from the data. B3 has 7.25 + 8.9166… + 1.8333… = 18 hours, shown as "18:00", at 50 an
    // hour. B2 has 5 × 8.1 = 40.5 hours, shown as "40:30", and 1.3333333 travel hours, shown as
    // "1:20". B1 has 7.5 + 8.25 = 15.75 hours, shown as "15:45", and 10 + 15 km. B5's -2.5 stays
    // the text "-02:30", yet its amount of -25 is a number.
    const QStringList expected[] = {
        {u"0003"_s, u"2021-03-15"_s, u"Piet"_s, u"Gewijzigd"_s, u"Jansen"_s, u"18:00"_s, money(18 * 50.0), u"0:00"_s,
         money(0), u"0:00"_s, money(0), u"0"_s, money(0)},
        {u"0002"_s, u"2021-03-08"_s, u"Piet"_s, u"PR-0002"_s, u"Jansen"_s, u"40:30"_s, money(0), u"0:00"_s, money(0),
         u"1:20"_s, money(1.3333333 * 45.0), u"0"_s, money(0)},
        {u"0001"_s, u"2021-03-01"_s, u"Piet"_s, u"PR-0001"_s, QString::fromUtf8("Van 't Hek é €"), u"15:45"_s,
         money(15.75 * 45.4), u"2:00"_s, money(120), u"0:00"_s, money(0), u"25"_s, money(25 * 0.19)},
        {u"0005"_s, u"2021-02-01"_s, u"Piet"_s, u"PR-0005"_s, u"Jansen"_s, u"-02:30"_s, money(-25), u"0:00"_s, money(0),
         u"0:00"_s, money(0), u"0"_s, money(0)},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 1; c <= 13; ++c)
            EXPECT_EQ(cellAt(shown, r + 3, c), expected[r][c - 1]) << "row " << r + 3 << " column " << c;
    // Row 7 stays empty between the last data row and the totals.
    EXPECT_TRUE(cellAt(shown, 7, 6).isEmpty());
    // Totals in row 8: the formulas' results, recalculated by LibreOffice. The hours totals show
    // as hours and minutes; the other totals carry no number format.
    EXPECT_EQ(cellAt(shown, 8, 6), u"74:15");
    EXPECT_EQ(cellAt(shown, 8, 8), u"2:00");
    EXPECT_EQ(cellAt(shown, 8, 10), u"1:20");
    // The amount sums do include B5's -25, because that amount cell is a number. Work totals 900 +
    // 715.05 - 25 = 1590.05.
    const double sums[] = {18 * 50.0 + 15.75 * 45.4 - 25.0, 120.0, 1.3333333 * 45.0, 25, 25 * 0.19};
    const int sumColumns[] = {7, 9, 11, 12, 13};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(libreOfficeNumber(cellAt(shown, 8, sumColumns[i])), sums[i], 1e-6)
            << "totals column " << sumColumns[i];

    // The amounts are not rounded.
    const Sheet raw = readWithLibreOffice(path, false);
    // Raw values: B2's travel amount is 59.9999985, not the 60,00 it shows as.
    EXPECT_NEAR(libreOfficeNumber(cellAt(raw, 4, 11)), 1.3333333 * 45.0, 1e-9);
    // B1's work amount, 15.75 × 45.4 = 715.05, sits in row 5 column 7 as written.
    EXPECT_NEAR(libreOfficeNumber(cellAt(raw, 5, 7)), 15.75 * 45.4, 1e-9);
}

// With no rows, the totals row moves up to row 4: headings in row 1, empty rows 2 and 3, then
// totals.
TEST_F(ExportTest, EmptyWorkOrderListHasHeadingsAndZeroTotals)
{
    auto table = db.dataset(u"bon"_s);
    table->open();
    const QString path = exportBonnen(*table, folder());
    const Sheet shown = readWithLibreOffice(path, true);
    EXPECT_EQ(cellAt(shown, 1, 1), u"Bonnr");
    EXPECT_TRUE(cellAt(shown, 3, 1).isEmpty());
    // Columns 6 to 13. The hours totals show "0:00"; the amounts and km show a bare "0".
    const QStringList totals{u"0:00"_s, u"0"_s, u"0:00"_s, u"0"_s, u"0:00"_s, u"0"_s, u"0"_s, u"0"_s};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cellAt(shown, 4, 6 + i), totals[i]) << "totals column " << 6 + i;
}

TEST_F(ExportTest, ClientsAreWalkedOneByOneAsText)
{
    // The eleven exported columns in sheet order. Each row below holds the id first, so value c of
    // a row belongs to column c - 1 of this list.
    const QStringList columns{u"naam"_s, u"contactpers"_s, u"email"_s, u"adres"_s, u"pc"_s,   u"plaats"_s,
                              u"land"_s, u"telnr"_s,       u"mobnr"_s, u"btwnr"_s, u"debnr"_s};
    const QVariantList rows[] = {
        {u"C1"_s, u"Bakker"_s, u"Anna"_s, u"a@b.nl"_s, u"Straat 1"_s, u"1234 AB"_s, u"Utrecht"_s, u"NL"_s,
         u"030-1234567"_s, u"06-12345678"_s, u"NL001"_s, u"0042"_s},
        // No e-mail and no telephone numbers: empty cells.
        {u"C2"_s, u"Akker"_s, u"Bert"_s, QVariant(), u"Laan 2"_s, u"2345 BC"_s, u"Utrecht"_s, u"NL"_s, QVariant(),
         QVariant(), u"NL002"_s, u"0043"_s},
        {u"C3"_s, u"Zwart"_s, u"Cor"_s, u"c@d.nl"_s, u"Weg 3"_s, u"3456 CD"_s, u"Zeist"_s, u"NL"_s, u"1"_s, u"2"_s,
         u"3"_s, u"4"_s},
    };
    // One "?" for the id plus eleven from ",?" gives twelve placeholders, one per value in the
    // row.
    for (const QVariantList &r : rows)
        db.exec(u"INSERT INTO opdrachtgever (id, %1) VALUES (?%2)"_s.arg(columns.join(u','), u",?"_s.repeated(11)), r);
    auto table = db.dataset(u"opdrachtgever"_s);
    table->open();
    // Keeps Akker and Bakker (both Utrecht) and drops Zwart (Zeist).
    table->setFilter({{u"plaats"_s, FilterCondition::Op::Equal, u"Utrecht"_s}});
    table->setFiltered(true);
    table->setSort(u"naam"_s);
    QStringList visited;
    // Records each row the cursor reaches. The export must visit the filtered rows once each, in
    // sort order, and stay on the last one.
    table->addHandler(DatasetEvent::AfterScroll, [&visited](Dataset &t) { visited << t.asString(u"naam"_s); });

    const QString path = exportOpdrachtgevers(*table, folder());
    EXPECT_EQ(visited, (QStringList{u"Akker"_s, u"Bakker"_s}));
    EXPECT_EQ(table->asString(u"naam"_s), u"Bakker");

    const Sheet shown = readWithLibreOffice(path, true);
    const QStringList headings{u"Naam"_s, u"Contactpers"_s, u"Email"_s, u"Adres"_s, u"PC"_s,   u"Plaats"_s,
                               u"Land"_s, u"Telnr"_s,       u"Mobnr"_s, u"BTWnr"_s, u"Debnr"_s};
    for (int c = 1; c <= 11; ++c) {
        EXPECT_EQ(cellAt(shown, 1, c), headings[c - 1]);
        // Row 3 is Akker (rows[1]) and row 4 is Bakker (rows[0]), after the sort by name. An empty
        // QVariant gives an empty string, matching the empty cell.
        EXPECT_EQ(cellAt(shown, 3, c), rows[1][c].toString()) << "column " << c;
        EXPECT_EQ(cellAt(shown, 4, c), rows[0][c].toString()) << "column " << c;
    }
    // Four rows: headings, a blank row and the two clients. The clients list has no totals row.
    EXPECT_EQ(shown.size(), 4);
}

TEST_F(ExportTest, PartsWithPriceAsNumber)
{
    db.exec(u"INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('D1','A-1','Moer',1234.5),"
            "('D2','B-2','Bout zonder prijs',NULL),('D3','C-3','Ring',0.1)"_s);
    auto table = db.dataset(u"onderdeel"_s);
    table->open();
    // Descending, so the rows come out C-3, B-2, A-1.
    table->setSort(u"bestelnr"_s, false);
    const QString path = exportOnderdelen(*table, folder());
    EXPECT_EQ(table->asString(u"bestelnr"_s), u"A-1");
    Sheet raw = readWithLibreOffice(path, false);
    ASSERT_EQ(raw.size(), 5);
    // Prices in that row order. B-2 has a NULL price in the database, yet it reads back as 0.
    const double prices[] = {0.1, 0, 1234.5};
    for (int r = 3; r <= 5; ++r) {
        EXPECT_EQ(libreOfficeNumber(cellAt(raw, r, 3)), prices[r - 3]) << "row " << r;
        // The price is blanked after its numeric check, so the text comparison below does not
        // depend on how the locale writes numbers.
        raw[r - 1][2].clear();
    }
    const Sheet expected{{u"Bestelnr"_s, u"Omschr"_s, u"Prijs"_s},
                         {QString(), QString(), QString()},
                         {u"C-3"_s, u"Ring"_s, QString()},
                         {u"B-2"_s, u"Bout zonder prijs"_s, QString()},
                         {u"A-1"_s, u"Moer"_s, QString()}};
    EXPECT_EQ(raw, expected);

    // The program's own import reads the list back.
    const SheetData again = readSheet(path);
    EXPECT_EQ(again.cell(3, 1), u"C-3");
    EXPECT_EQ(again.cell(4, 2), u"Bout zonder prijs");
    EXPECT_EQ(again.cell(5, 3), u"1234,5");
}

// Qt's application object hands the C library the desktop's number conventions, and libxlsxwriter
// writes its numbers with the C library: a Dutch desktop would give <v>461,25</v>.
TEST_F(ExportTest, WorkbooksAreValidUnderEveryDesktopsNumberConventions)
{
    db.exec(u"INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('D1','A-1','Moer',1234.5),"
            "('D2','B-2','Ring',0.1)"_s);
    db.exec(u"INSERT INTO bon (id, bonnr, datum, werk1, uurprijswerk, reis1, uurprijsreis) VALUES "
            "('B1','0001','2021-03-01',7.5,61.5,0.25,40.1)"_s);
    auto parts = db.dataset(u"onderdeel"_s);
    parts->open();
    parts->setSort(u"bestelnr"_s);
    auto bonnen = db.dataset(u"bon"_s);
    bonnen->open();
    // Each desktop locale is set for the C library in turn. A locale the system lacks is skipped
    // rather than failed.
    for (const char *desktop : kDesktopLocales) {
        SCOPED_TRACE(desktop);
        const CLibraryNumbers numbers(desktop);
        if (!numbers.isSet())
            continue;
        const QString partsFile = exportOnderdelen(*parts, folder());
        // openpyxl reads the value stored in the XML as such, so a comma written in place of a
        // point would show up here as a wrong or missing number.
        const QJsonObject partCells = readWithOpenpyxl(partsFile)[u"cells"_s].toObject();
        EXPECT_EQ(partCells[u"C3"_s][u"value"_s].toDouble(), 1234.5);
        EXPECT_EQ(partCells[u"C4"_s][u"value"_s].toDouble(), 0.1);
        const Sheet raw = readWithLibreOffice(partsFile, false);
        EXPECT_EQ(libreOfficeNumber(cellAt(raw, 3, 3)), 1234.5);
        EXPECT_EQ(libreOfficeNumber(cellAt(raw, 4, 3)), 0.1);

        const QJsonObject bonCells = readWithOpenpyxl(exportBonnen(*bonnen, folder()))[u"cells"_s].toObject();
        // G3 is the work amount, 7.5 × 61.5 = 461.25. F3 holds the hours as a day fraction, and K3
        // the travel amount, 0.25 × 40.1.
        EXPECT_EQ(bonCells[u"G3"_s][u"value"_s].toDouble(), 7.5 * 61.5);
        EXPECT_EQ(bonCells[u"F3"_s][u"value"_s].toDouble(), 7.5 / 24);
        EXPECT_EQ(bonCells[u"K3"_s][u"value"_s].toDouble(), 0.25 * 40.1);
    }
}

TEST_F(ExportTest, AnExportReadBackByTheImportGivesEveryStoredTextByteForByte)
{
    // Characters that XML cannot carry go into the workbook as "_xHHHH_", and a text that looks like
    // such an escape has its "_" escaped in turn; the import undoes both.
    const QStringList texts{u"Straat 1\r\n1234 AB"_s,
                            u"a\tb"_s,
                            u"_x000D_ staat er letterlijk"_s,
                            u"_x005F_x0041_"_s,
                            u"reg\x01"
                            "el"_s,
                            u"  spaties rond  "_s,
                            u"einde_x"_s,
                            u"_xABCD_"_s,
                            u"van_x0009_tot"_s,
                            u"r\rn\n"_s,
                            QString::fromUtf8("\xF0\x9F\x98\x80 _x1F600_")};
    const QStringList columns{u"naam"_s, u"contactpers"_s, u"email"_s, u"adres"_s, u"pc"_s,   u"plaats"_s,
                              u"land"_s, u"telnr"_s,       u"mobnr"_s, u"btwnr"_s, u"debnr"_s};
    // Row r takes the texts rotated by r, so every text lands in every column on some row.
    for (int r = 0; r < texts.size(); ++r) {
        // Ids are padded to two digits (C00 to C10), so sorting on id keeps the rows in r order;
        // "C10" would otherwise sort before "C2".
        QVariantList row{u"C%1"_s.arg(r, 2, 10, QChar(u'0'))};
        for (int c = 0; c < columns.size(); ++c)
            row << texts[(r + c) % texts.size()];
        db.exec(u"INSERT INTO opdrachtgever (id, %1) VALUES (?%2)"_s.arg(columns.join(u','), u",?"_s.repeated(11)),
                row);
        // Prefixing the row number keeps every order number distinct.
        db.exec(u"INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES (?, ?, ?, 1)"_s,
                {u"D%1"_s.arg(r, 2, 10, QChar(u'0')), u"%1 %2"_s.arg(r).arg(texts[r]), texts[(r + 1) % texts.size()]});
    }
    auto clients = db.dataset(u"opdrachtgever"_s);
    clients->open();
    clients->setSort(u"id"_s);
    const QString exported = exportOpdrachtgevers(*clients, folder());
    // Also as LibreOffice saves the workbook in each of its two .xlsx flavours: it keeps a line
    // break as a line feed alone, and it writes a text "_x005F_" as it is, which it reads back
    // itself as "_".
    QTemporaryDir excel, ooxml;
    // "\r\n" has to become "\n" before lone "\r" is replaced, or each CRLF would turn into two
    // line feeds.
    const auto asLibreOfficeKeeps = [](QString text) {
        return text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"_x005F_"_s, u"_"_s);
    };
    for (const QString &workbook :
         {exported, convertWithLibreOffice(exported, u"xlsx:Calc MS Excel 2007 XML"_s, excel.path()),
          convertWithLibreOffice(exported, u"xlsx:Calc Office Open XML"_s, ooxml.path())}) {
        SCOPED_TRACE(workbook.toStdString());
        const SheetData clientSheet = readSheet(workbook);
        for (int r = 0; r < texts.size(); ++r)
            for (int c = 0; c < columns.size(); ++c) {
                const QString &text = texts[(r + c) % texts.size()];
                // Data starts in sheet row 3. The two LibreOffice copies are held to what
                // LibreOffice keeps, the export itself to every stored text exactly.
                EXPECT_EQ(clientSheet.cell(r + 3, c + 1), workbook == exported ? text : asLibreOfficeKeeps(text))
                    << "row " << r << " column " << c;
            }
    }
    auto parts = db.dataset(u"onderdeel"_s);
    parts->open();
    parts->setSort(u"id"_s);
    const SheetData partSheet = readSheet(exportOnderdelen(*parts, folder()));
    for (int r = 0; r < texts.size(); ++r) {
        EXPECT_EQ(partSheet.cell(r + 3, 1), u"%1 %2"_s.arg(r).arg(texts[r]));
        EXPECT_EQ(partSheet.cell(r + 3, 2), texts[(r + 1) % texts.size()]);
    }
}

TEST_F(ExportTest, FailureLeavesTheOlderWorkbookAndTheTable)
{
    auto table = db.dataset(u"onderdeel"_s);
    table->open();
    // A missing export folder.
    EXPECT_THROW(exportOnderdelen(*table, folder() + u"missing/"_s), Error);
    // The user cancels: the older workbook stays.
    db.addParts(3);
    table->refresh();
    writeFile(folder() + kExportOnderdelen, "older");
    // A progress callback that returns false cancels the export. The result is an empty path, and
    // the older file keeps its content.
    const QString path = exportOnderdelen(*table, folder(), [](qint64, qint64) { return false; });
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(readFile(folder() + kExportOnderdelen), "older");
    // Hidden files are listed too, so a temporary file left next to the target would fail this
    // check.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{kExportOnderdelen});
}

} // namespace
} // namespace klusvel::test

namespace klusvel::test {
namespace {

TEST(CellText, IsCutAtTheLimitOfACellWithoutSplittingACharacter)
{
    // The emoji is two UTF-16 units; a cut between them would leave half a surrogate pair.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const struct {
        const char *what;
        QString text;
        qsizetype length;
        bool cut;
    } cases[] = {
        {"short", u"kort"_s, 4, false},
        {"at the limit", QString(kCellTextLimit, u'x'), kCellTextLimit, false},
        {"one over", QString(kCellTextLimit + 1, u'x'), kCellTextLimit, true},
        {"a pair across the limit", QString(kCellTextLimit - 1, u'x') + emoji + u"yz"_s, kCellTextLimit - 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool cut = false;
        const QString got = textForCell(c.text, &cut);
        EXPECT_EQ(got.size(), c.length);
        EXPECT_EQ(cut, c.cut);
        // Whatever is kept must be a prefix of the original text.
        EXPECT_TRUE(c.text.startsWith(got));
    }
}

TEST_F(ExportTest, TextsOverTheCellLimitAreWrittenCutAndNamed)
{
    const QString lang(40000, u'o');
    db.exec(u"INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('D1','A-1',?,1),('D2','B-2','Bout',2)"_s,
            {lang});
    // Both texts are over the limit: 33000 k's for the client and 32768 m's for the mechanic.
    db.exec(u"INSERT INTO bon (id, bonnr, datum, opdrachtgever, monteur) VALUES ('B1','0001','2021-01-01',?,?)"_s,
            {QString(33000, u'k'), QString(32768, u'm')});
    auto parts = db.dataset(u"onderdeel"_s);
    parts->open();
    parts->setSort(u"bestelnr"_s);
    QStringList cut;
    const QString path = exportOnderdelen(*parts, folder(), {}, &cut);
    ASSERT_FALSE(path.isEmpty());
    // Each cut is named as "rij <sheet row> (<order number>): <heading>". Only A-1's
    // 40000-character description is cut; B-2 is untouched.
    EXPECT_EQ(cut, QStringList{u"rij 3 (A-1): Omschr"_s});
    const QJsonObject cells = readWithOpenpyxl(path)[u"cells"_s].toObject();
    EXPECT_EQ(cells[u"B3"_s][u"value"_s].toString(), lang.left(kCellTextLimit));
    EXPECT_EQ(cells[u"B4"_s][u"value"_s].toString(), u"Bout");

    auto bonnen = db.dataset(u"bon"_s);
    bonnen->open();
    cut.clear();
    ASSERT_FALSE(exportBonnen(*bonnen, folder(), {}, &cut).isEmpty());
    // Listed in column order: Monteur (column C) comes before Opdrachtgever (column E).
    EXPECT_EQ(cut, (QStringList{u"rij 3 (0001): Monteur"_s, u"rij 3 (0001): Opdrachtgever"_s}));
    // The message names the limit in Dutch notation and lists the cuts, ending with the last one.
    const QString message = cutTextsMessage(cut);
    EXPECT_TRUE(message.contains(u"32.767"_s)) << message.toStdString();
    EXPECT_TRUE(message.endsWith(u"rij 3 (0001): Opdrachtgever"_s)) << message.toStdString();
}

TEST_F(ExportTest, CellsHaveTheirTypesAndColumnsFitTheirTexts)
{
    const QString client = u"Installatiebedrijf Van der Heijden-Wolters B.V."_s;
    // B1's amount is 2 × 612345.67 = 1224691.34, which shows as "1.224.691,34". That is the 12
    // characters column G must fit.
    db.exec(u"INSERT INTO bon (id, bonnr, datum, monteur, projectnr, opdrachtgever, werk1, uurprijswerk) VALUES "
            "('B1','3-155','2021-03-15','Piet','0012',?,2,612345.67),"
            "('B2','3-156','15-03-2021','Piet','12',?,0,0)"_s, // a date as a device may send it
            {client, client});
    auto bonnen = db.dataset(u"bon"_s);
    bonnen->open();
    bonnen->setSort(u"bonnr"_s);
    const QJsonObject book = readWithOpenpyxl(exportBonnen(*bonnen, folder()));
    const QJsonObject cells = book[u"cells"_s].toObject();
    const QJsonObject widths = book[u"widths"_s].toObject();
    const auto cell = [&cells](const char *name) { return cells[QLatin1StringView(name)].toObject(); };

    // Numbers that are names stay text, also when the user types into their cells.
    for (const char *name : {"A3", "A4", "D3", "D4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(cell(name)[u"type"_s].toString(), u"s");
        EXPECT_EQ(cell(name)[u"format"_s].toString(), u"@");
    }
    EXPECT_EQ(cell("A3")[u"value"_s].toString(), u"3-155");
    EXPECT_EQ(cell("D3")[u"value"_s].toString(), u"0012");
    // The date is a date cell that shows as the program shows it; an odd one stays as it came.
    EXPECT_TRUE(cell("B3")[u"date"_s].toBool());
    EXPECT_EQ(cell("B3")[u"value"_s].toString(), u"2021-03-15T00:00:00");
    EXPECT_EQ(cell("B3")[u"format"_s].toString(), u"yyyy-mm-dd");
    EXPECT_EQ(cell("B4")[u"type"_s].toString(), u"s");
    EXPECT_EQ(cell("B4")[u"value"_s].toString(), u"15-03-2021");

    // Every column is at least as wide as its longest text in characters (a digit's width is the
    // unit, and the standard font's letters are mostly narrower), the amount as it shows.
    const struct {
        const char *column;
        qsizetype characters;
    } fits[] = {
        {"A", 5},
        {"B", 10},
        {"C", 7},
        {"D", 9},
        {"E", client.size()},
        {"F", 8},
        {"G", QStringLiteral("1.224.691,34").size()},
        {"H", 8},
        {"J", 8},
        {"L", 2},
    };
    for (const auto &f : fits) {
        SCOPED_TRACE(f.column);
        EXPECT_GE(widths[QLatin1StringView(f.column)].toDouble(), static_cast<double>(f.characters));
    }

    db.exec(u"INSERT INTO opdrachtgever (id, naam, pc, telnr, mobnr, btwnr, debnr) VALUES "
            "('C1','Bakker','1234','0301234567','0612345678','NL001234567B01','0042')"_s);
    auto clients = db.dataset(u"opdrachtgever"_s);
    clients->open();
    const QJsonObject clientCells = readWithOpenpyxl(exportOpdrachtgevers(*clients, folder()))[u"cells"_s].toObject();
    // Postcode, telephone, mobile, VAT and debtor numbers (columns E, H, I, J, K) stay text, so
    // leading zeros such as in "0301234567" survive.
    for (const char *name : {"E3", "H3", "I3", "J3", "K3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(clientCells[QLatin1StringView(name)][u"format"_s].toString(), u"@");
        EXPECT_EQ(clientCells[QLatin1StringView(name)][u"type"_s].toString(), u"s");
    }
}

TEST(NewFiles, GetThePermissionsOfANewFileOfTheUser)
{
    // What the program writes through a temporary file, under the umask of the child that writes.
    const struct {
        const char *what;
        std::function<void(const QString &)> write;
    } writers[] = {
        {"list export",
         [](const QString &folder) {
             ListDatabase db;
             db.exec(u"INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('D1','A','Moer',1)"_s);
             auto table = db.dataset(u"onderdeel"_s);
             table->open();
             exportOnderdelen(*table, folder);
         }},
        {"work-order workbook", [](const QString &folder) { writeRapportXlsx(folder + kExportOnderdelen, {}); }},
        {"work-order PDF", [](const QString &folder) { writeRapportPdf(folder + kExportOnderdelen, {}); }},
        {"whole file", [](const QString &folder) { writeWholeFile(folder + kExportOnderdelen, "x", u"fout"_s); }},
    };
    const struct {
        mode_t umask;
        mode_t expected;
    } masks[] = {{022, 0644}, {027, 0640}, {002, 0664}, {077, 0600}};
    for (const auto &w : writers) {
        for (const auto &m : masks) {
            SCOPED_TRACE(std::string(w.what) + " umask " + std::to_string(m.umask));
            QTemporaryDir dir;
            const QString folder = dir.path() + u'/';
            // umask applies to the whole process, so each write runs in a child, and the test
            // process's own umask is never changed.
            const QString got = runInChild(
                [&] {
                    ::umask(m.umask);
                    w.write(folder);
                    struct stat st {};
                    if (::stat(QFile::encodeName(folder + kExportOnderdelen).constData(), &st) != 0)
                        return u"not written"_s;
                    // The mode bits, special bits included, in octal, compared as text with the
                    // expected mode.
                    return QString::number(st.st_mode & 07777, 8);
                },
                {});
            EXPECT_EQ(got, QString::number(m.expected, 8));
        }
    }
}

} // namespace
} // namespace klusvel::test
