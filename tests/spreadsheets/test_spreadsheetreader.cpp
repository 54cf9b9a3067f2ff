// Reading sheet 1 of workbooks that several independent writers made, and refusing bad files
// without the reader taking the program down.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "data/errors.h"
#include "spreadsheets/spreadsheetexport.h"
#include "spreadsheets/spreadsheetreader.h"
#include "spreadsheettestsupport.h"
#include "testsupport.h"
#include "workbookmutation.h"
#include "zipwriter.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {
namespace {

// Builds a rows-by-cols grid of texts by asking data.cell with 1-based row and column numbers, row
// by row, so a whole sheet can be compared with one EXPECT_EQ against a Sheet literal;
// cellsOf(data, 1, 3), for example, gives one row holding cells A1, B1 and C1.
Sheet cellsOf(const SheetData &data, int rows, int cols)
{
    Sheet sheet;
    for (int r = 1; r <= rows; ++r) {
        QStringList row;
        for (int c = 1; c <= cols; ++c)
            row << data.cell(r, c);
        sheet << row;
    }
    return sheet;
}

// The parts of an .xlsx around its sheet and shared strings, as Excel names them.
std::vector<ZipPart> xlsxParts(std::string sheet, std::optional<ZipPart> sharedStrings = std::nullopt)
{
    // The namespace prefix shared by the three fixed parts; each use goes on with the path under
    // the schemas host. Its leading space lets it follow an element name directly.
    const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/)";
    // These three parts are always present. The package relationships point to xl/workbook.xml,
    // the workbook names one sheet with relationship rId1, and the workbook relationships map rId1
    // to worksheets/sheet1.xml and rId2 to sharedStrings.xml, whether or not those parts are added
    // below.
    std::vector<ZipPart> parts{
        zipPart("_rels/.rels", "<Relationships" + ns +
                                   R"(package/2006/relationships"><Relationship Id="rId1" )"
                                   R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)"
                                   R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"),
        zipPart("xl/workbook.xml", "<workbook" + ns +
                                       R"(spreadsheetml/2006/main" xmlns:r="http://schemas.)"
                                       R"(openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet )"
                                       R"(name="Blad1" sheetId="1" r:id="rId1"/></sheets></workbook>)"),
        zipPart("xl/_rels/workbook.xml.rels",
                "<Relationships" + ns +
                    R"(package/2006/relationships"><Relationship Id="rId1" Type="http://)"
                    R"(schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
                    R"(Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://)"
                    R"(schemas.openxmlformats.org/officeDocument/2006/relationships/)"
                    R"(sharedStrings" Target="sharedStrings.xml"/></Relationships>)"),
    };
    // An empty sheet string leaves out the sheet part, so a caller can pass its own part under the
    // sheet's name in the second argument; the sheet-sized zip bomb below does this by passing {}.
    if (!sheet.empty())
        parts.push_back(zipPart("xl/worksheets/sheet1.xml", std::move(sheet)));
    // The optional part is appended under whatever name it carries, not forced to be the shared
    // strings.
    if (sharedStrings)
        parts.push_back(std::move(*sharedStrings));
    return parts;
}

/// A message for the user holds no text of a parser library, which speaks English.
void expectDutchOnly(const QString &message)
{
    // Built once for all calls. The word boundaries keep Dutch words that merely contain one of
    // these letter runs from matching: "nota" holds "not" but has no boundary after the t. The
    // option makes "Error" count as well as "error".
    static const QRegularExpression english(
        uR"(\b(error|invalid|failed|unexpected|malformed|exception|cell|sheet|stream|file|not|the)\b)"_s,
        QRegularExpression::CaseInsensitiveOption);
    EXPECT_FALSE(english.match(message).hasMatch()) << message.toStdString();
    // Nor the reader's technical detail, which goes to standard error.
    EXPECT_FALSE(message.contains(u"XML"_s) || message.contains(u"zip-"_s) || message.contains(u"kapotte"_s))
        << message.toStdString();
}

// Each test gets a fresh temporary folder, which is removed with the fixture, so files the tests
// write do not outlive them.
class ReaderTest : public ::testing::Test {
protected:
    // Joins a name onto the temporary folder; it does not check whether the file exists.
    QString file(const QString &name) const { return dir.path() + u'/' + name; }
    QTemporaryDir dir;
};

// For every fixture, only the first three columns of each expected row are compared; anything
// further right is not checked.
TEST_F(ReaderTest, EveryWriterEveryFormatCellByCell)
{
    // Dates and times as their text, formulas as their stored result, booleans, merged ranges that
    // shift nothing, spaces, tabs and line breaks kept, inline and shared strings, absolute sheet
    // paths, the first sheet in tab order where the archive has it second.
    for (const QString &name : cellFixtures()) {
        // Tags every failure in this iteration with the fixture's name, so one broken writer's
        // file is easy to tell apart.
        SCOPED_TRACE(name.toStdString());
        const SheetData data = readSheet(workbookFixture(name));
        const Sheet expected = expectedFixtureCells(name);
        const Sheet actual = cellsOf(data, static_cast<int>(expected.size()), 3);
        // The message names the cell in A1 style: r = 0 and c = 1 give "cell B1".
        for (int r = 0; r < expected.size(); ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(actual[r][c], expected[r][c]) << "cell " << char('A' + c) << r + 1;
        // Every fixture from cellFixtures is expected to end at exactly row 22, with nothing cut
        // off.
        EXPECT_EQ(data.rowCount(), 22);
        EXPECT_FALSE(data.truncated());
    }
}

// The cases show that the number format only decides whether a value reads as a date, a time or a
// plain number, not how the text is laid out. "d mmm" still gives a full date with its time, a
// locale or colour prefix in brackets still counts, "[h]:mm" yields a date and time, and the d's
// inside a quoted "dagen" do not make a date.
TEST_F(ReaderTest, ANumberWithADateOrTimeFormatIsThatDateOrTime)
{
    // One case: the stored serial number, the number format given to its cell, and the text the
    // reader must return.
    const struct {
        double serial;
        const char *format;
        const char *shown;
    } cases[] = {
        {15, "dd-mm-yyyy", "15-1-1900"}, // before the 29 February 1900 that the format counts
        {61, "dd-mm-yyyy", "1-3-1900"},
        {44260.5, "d mmm", "5-3-2021 12:00:00"}, // the value keeps its time of day
        {0.999988425925926, "hh:mm:ss", "23:59:59"},
        {1.5, "[h]:mm", "1-1-1900 12:00:00"},
        {45, "#,##0 \"dagen\"", "45"},
        {0.25, "0.00%", "0,25"},
        {44260, "General", "44260"},
        {44260, "[$-413]dddd d mmmm yyyy", "5-3-2021"},
        {0.5, "[Red]hh:mm", "12:00:00"},
    };
    const QString path = file(u"datums.xlsx"_s);
    // libxlsxwriter rows are 0-based while SheetData::cell is 1-based, hence the r + 1 when
    // reading back.
    lxw_workbook *wb = workbook_new(path.toLocal8Bit().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_row_t row = 0;
    for (const auto &c : cases) {
        // Each case gets its own format object, so every number carries only its own format.
        lxw_format *format = workbook_add_format(wb);
        format_set_num_format(format, c.format);
        worksheet_write_number(ws, row++, 0, c.serial, format);
    }
    // The file is only complete after workbook_close; asserting its result stops the test before a
    // half-written file is read.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const SheetData data = readSheet(path);
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r)
        EXPECT_EQ(data.cell(r + 1, 1), QString::fromUtf8(cases[r].shown)) << cases[r].format;
}

// Each file holds the same nine values in column A, made by a different writer.
TEST_F(ReaderTest, WhereWritersPartWaysEveryWriterCellByCell)
{
    // Texts with a space at both ends, booleans (LibreOffice's .ods keeps a boolean formula's
    // result as 1 or 0 that shows as TRUE or FALSE), error results, small numbers, a boolean
    // formula; openpyxl stores no formula results, odfpy writes no formulas.
    const QStringList shown{u" 42 "_s, u" 1234 AB "_s, u"True"_s, u"False"_s, u"#DIV/0!"_s,
                            u"#N/A"_s, u"1,5E-7"_s,    u"1E-5"_s, u"True"_s};
    for (const QString &name :
         {u"openpyxl-randgevallen.xlsx"_s, u"libreoffice-randgevallen.xlsx"_s, u"libreoffice-randgevallen.ods"_s,
          u"libreoffice-randgevallen.xls"_s, u"odfpy-randgevallen.ods"_s, u"gnumeric-randgevallen.ods"_s,
          u"gnumeric-randgevallen.xlsx"_s}) {
        SCOPED_TRACE(name.toStdString());
        const SheetData data = readSheet(workbookFixture(name));
        // Only openpyxl and odfpy files lack formula results, going by the names of the files
        // listed above.
        const bool formulas = !name.startsWith(u"openpyxl") && !name.startsWith(u"odfpy");
        for (int r = 1; r <= shown.size(); ++r) {
            // Rows 5, 6 and 9 hold formulas. For a writer without formula results those cells must
            // come back empty: openpyxl's row 5 expects QString(), not "#DIV/0!".
            const bool formula = r == 5 || r == 6 || r == 9;
            EXPECT_EQ(data.cell(r, 1), formula && !formulas ? QString() : shown[r - 1]) << "row " << r;
        }
    }
}

// The read-back text must equal the original, not the escaped form passed to the writer.
TEST_F(ReaderTest, EscapedCharactersOfInlineStringsAreDecoded)
{
    // libxlsxwriter's constant-memory mode writes every text inline, control characters as
    // "_xHHHH_"; the export escapes a text that looks like one.
    const QStringList texts{u"Straat 1\r\n1234 AB"_s, u"a\x01"_s + u"b"_s, u"_x000D_"_s, u"_x005F_"_s,
                            u"tab\t_x0009_"_s};
    const QString path = file(u"inline.xlsx"_s);
    // Value-initialisation leaves every other option at zero; only constant memory is switched on.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(path.toLocal8Bit().constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // textForWorkbook is applied before writing, yet the read must return the raw text. So a text
    // that is literally "_x000D_" has to come back as those seven characters, not as a carriage
    // return.
    for (int r = 0; r < texts.size(); ++r)
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 0, textForWorkbook(texts[r]).toUtf8().constData(),
                               nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const SheetData data = readSheet(path);
    for (int r = 0; r < texts.size(); ++r)
        EXPECT_EQ(data.cell(r + 1, 1), texts[r]) << "row " << r + 1;
}

// The second expected cell has a time and no date; the others keep their date.
TEST_F(ReaderTest, ATimeOfDayInThe1904DateSystemHasNoDate)
{
    for (const QString &name : {u"openpyxl-1904.xlsx"_s, u"libreoffice-1904.xlsx"_s, u"libreoffice-1904.xls"_s}) {
        SCOPED_TRACE(name.toStdString());
        // Only column A of the first three rows is compared.
        EXPECT_EQ(cellsOf(readSheet(workbookFixture(name)), 3, 1),
                  (Sheet{{u"5-3-2021"_s}, {u"14:30:00"_s}, {u"5-3-2021 8:15:00"_s}}));
    }
}

TEST_F(ReaderTest, AChartSheetFirstGivesTheFirstWorksheetAndSaysSo)
{
    // The first tab of this fixture is a chart sheet, so the reader skips to the first worksheet.
    const SheetData data = readSheet(workbookFixture(u"openpyxl-grafiekblad.xlsx"_s));
    EXPECT_EQ(cellsOf(data, 3, 2), (Sheet{{u"Naam"_s, u"Aantal"_s}, {u"Moer"_s, u"12"_s}, {u"Bout"_s, u"7"_s}}));
    // The tab number is 1-based: the chart sheet is tab 1 and the worksheet read is tab 2.
    EXPECT_EQ(data.sheetTab(), 2);
    EXPECT_EQ(data.sheetName(), u"Gegevens");
    // The note tells the user which sheet was read instead of the first tab.
    EXPECT_TRUE(sheetNote(data).contains(u"grafiekblad; het eerste werkblad, blad 2 (\"Gegevens\")"_s))
        << sheetNote(data).toStdString();

    // Gnumeric writes the chart sheet as an empty sheet with a chart on it.
    const SheetData empty = readSheet(workbookFixture(u"gnumeric-grafiekblad.xls"_s));
    // The Gnumeric file yields no rows and stays on tab 1, with a note that the sheet has no
    // cells.
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.sheetTab(), 1);
    EXPECT_TRUE(sheetNote(empty).contains(u"heeft geen cellen"_s)) << sheetNote(empty).toStdString();
    // An ordinary workbook whose first tab is a worksheet gives an empty note.
    EXPECT_TRUE(sheetNote(readSheet(workbookFixture(u"libreoffice.xlsx"_s))).isEmpty());
}

TEST_F(ReaderTest, TheTypeComesFromTheContentNotTheName)
{
    for (const QString &name : {u"libreoffice.xlsx"_s, u"libreoffice.ods"_s, u"libreoffice.xls"_s}) {
        // The copy ends in ".dat", so the file name cannot reveal the format; only the bytes can.
        const QString renamed = file(u"zonder-naam-"_s + name + u".dat"_s);
        // QFile::copy refuses to overwrite an existing file. The folder is new for each test and
        // each name is used once, so the copy can succeed.
        ASSERT_TRUE(QFile::copy(workbookFixture(name), renamed));
        EXPECT_EQ(cellsOf(readSheet(renamed), 22, 3), expectedFixtureCells(name)) << name.toStdString();
    }
}

TEST_F(ReaderTest, XlsCellsLongerThanARecord)
{
    QString longText;
    // Cycles through a to z: i = 27 gives 'b'. The 20000 characters exceed what one record holds,
    // as the test name says.
    for (int i = 0; i < 20000; ++i)
        longText += QChar(u'a' + i % 26);
    for (const QString &name : {u"libreoffice-lange-cel.xls"_s, u"gnumeric-lange-cel.xls"_s}) {
        SCOPED_TRACE(name.toStdString());
        const SheetData data = readSheet(workbookFixture(name));
        EXPECT_EQ(data.cell(1, 1), longText);
        // The cell after the long one checks that reading picks up at the right place once the
        // long cell ends.
        EXPECT_EQ(data.cell(1, 2), u"na de lange cel");
    }
}

TEST(SheetNumberText, DecimalCommaAndFifteenDigits)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{12.5, "12,5"},
                 {0.1 + 0.2, "0,3"},
                 {1234567, "1234567"},
                 {-3, "-3"},
                 {1e20, "1E20"},
                 {0, "0"},
                 {1.5e-7, "1,5E-7"},
                 {-2.5e-12, "-2,5E-12"},
                 {0.0001, "0,0001"},
                 {0.00001, "1E-5"},
                 {1.23456789e105, "1,23456789E105"}};
    for (const auto &c : cases)
        EXPECT_EQ(sheetNumberText(c.value), QString::fromLatin1(c.text));
}

// A workbook written row after row; the first `rows` rows of sheet 1 hold `columns` numbers: the
// row number, then halves.
void writeLongWorkbook(const QString &path, int rows, int columns = 2)
{
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes rows as they come, so the loop below fills them
    // in order.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(path.toLocal8Bit().constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // Row r (0-based) gets r + 1 in column A, so cell(n, 1) reads back as n. Columns B onward get
    // 0.5.
    for (int r = 0; r < rows; ++r) {
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 0, r + 1, nullptr);
        for (int c = 1; c < columns; ++c)
            worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), 0.5, nullptr);
    }
    // A second sheet with one text gives the workbook more than one sheet, while the test reads
    // only sheet 1.
    lxw_worksheet *second = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(second, 0, 0, "blad 2", nullptr);
    // An ASSERT inside a helper only returns from the helper; the calling test carries on even if
    // the close failed.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

TEST_F(ReaderTest, LongSheetsAreReadAsFarAsAnImportCanAsk)
{
    // Rows past the last one an import can ask for are not kept, however long the sheet: a million
    // rows are not unpacked to their end.
    for (const int rows : {50'000, 1'000'000}) {
        SCOPED_TRACE(rows);
        const QString longer = file(u"lang-%1.xlsx"_s.arg(rows));
        // Four columns, so column D of the last kept row can be checked as "0,5".
        writeLongWorkbook(longer, rows, 4);
        const SheetData data = readSheet(longer);
        // Both sizes are cut at exactly kMaxSheetRows, and the last kept row is still whole in
        // columns A and D.
        EXPECT_TRUE(data.truncated());
        EXPECT_EQ(data.rowCount(), kMaxSheetRows);
        EXPECT_EQ(data.cell(kMaxSheetRows, 1), QString::number(kMaxSheetRows));
        EXPECT_EQ(data.cell(kMaxSheetRows, 4), u"0,5");
        // Removes each long file before the next size is written, so at most one of them sits on
        // disk.
        QFile::remove(longer);
    }
}

TEST_F(ReaderTest, ReadingCanBeCancelled)
{
    const QString path = file(u"lang.xlsx"_s);
    writeLongWorkbook(path, 20'000);
    SheetReadControl control;
    // Cancellation is requested before the read starts, so readSheet must end by throwing
    // SheetReadCancelled rather than returning a sheet.
    control.cancel = true;
    EXPECT_THROW(readSheet(path, &control), SheetReadCancelled);
}

// Returns the text of a thrown Error, or a marker that no expected message contains, so a read
// that succeeds fails the callers' contains checks. Any other exception type passes through and
// fails the test.
QString readError(const QString &path)
{
    try {
        readSheet(path);
    } catch (const Error &e) {
        return e.text();
    }
    return u"<no error>"_s;
}

TEST_F(ReaderTest, BadFilesAreRefusedWithAMessage)
{
    const QByteArray xlsx = readFile(workbookFixture(u"libreoffice.xlsx"_s));
    const QByteArray xls = readFile(workbookFixture(u"libreoffice.xls"_s));
    // A compound file such as Office writes for a workbook with a password: its directory names an
    // "EncryptionInfo" stream.
    QByteArray encrypted = xls;
    const QString workbook = u"Workbook"_s;
    // "Workbook" is 8 UTF-16 code units, hence 16 bytes. The raw bytes of the .xls are searched
    // for the directory entry's name.
    const qsizetype entry = encrypted.indexOf(QByteArray(reinterpret_cast<const char *>(workbook.utf16()), 16));
    ASSERT_GE(entry, 0);
    const QString name = u"EncryptionInfo"_s;
    // Overwrites 30 bytes at the entry: the 14 code units of "EncryptionInfo" take 28 bytes,
    // followed by a 2-byte terminator.
    encrypted.replace(entry, 30, QByteArray(reinterpret_cast<const char *>(name.utf16()), 28) + QByteArray(2, '\0'));
    // Sets the entry's name length, which follows its 64-byte name field in the compound-file
    // layout, to 28 + 2 = 30 bytes.
    encrypted[entry + 64] = 30;

    // An Excel binary workbook, laid out as Excel writes one: its workbook part is "xl/workbook.bin".
    const QString xlsb = file(u"binair.xlsb.zip"_s);
    // The zip is written under a name of its own and its bytes are later copied into the
    // "binair.xlsb" case, so the reader sees only the content.
    writeZip(xlsb,
             {zipPart("[Content_Types].xml", R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/)"
                                             R"(content-types"><Default Extension="bin" ContentType="application/)"
                                             R"(vnd.ms-excel.sheet.binary.macroEnabled.main"/></Types>)"),
              zipPart("_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/)"
                                     R"(relationships"><Relationship Id="rId1" Type="http://schemas.)"
                                     R"(openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
                                     R"(Target="xl/workbook.bin"/></Relationships>)"),
              zipPart("xl/workbook.bin", std::string("\x83\x01\x00\x80\x01\x00", 6))});
    // A sheet with a document type declaration, which no workbook has.
    const QString dtd = file(u"dtd.xlsx"_s);
    // Built with xlsxParts, which adds no shared strings part here although the relationships name
    // one.
    writeZip(dtd, xlsxParts(R"(<?xml version="1.0"?><!DOCTYPE worksheet><worksheet xmlns="http://schemas.)"
                            R"(openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)"));
    // Each case gives the file name to write, its bytes, and a fragment the message must contain.
    const struct {
        const char *name;
        QByteArray content;
        const char *message;
    } cases[] = {
        {"binair.xlsb", readFile(xlsb), "binair Excel-werkboek (.xlsb); dat formaat kan niet gelezen worden. Sla het"},
        {"dtd.xlsx", readFile(dtd), "beschadigd of onvolledig. Open het in het programma waarmee het gemaakt is"},
        {"tekst.xlsx", "Naam;Prijs\nMoer;1,5\n", "is geen werkboek"},
        {"leeg.xlsx", QByteArray(), "is geen werkboek"},
        {"half.xlsx", xlsx.left(xlsx.size() / 2), "beschadigd of onvolledig"},
        {"half.xls", xls.left(1200), "beschadigd of onvolledig"},
        {"zip.xlsx", QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x'), "beschadigd of onvolledig"},
        {"geheim.xlsx", encrypted, "met een wachtwoord beveiligd"},
        {"wachtwoord.ods", readFile(workbookFixture(u"libreoffice-wachtwoord.ods"_s)), "met een wachtwoord beveiligd"},
        {"wachtwoord.xls", readFile(workbookFixture(u"libreoffice-wachtwoord.xls"_s)), "met een wachtwoord beveiligd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        writeFile(path, c.content);
        try {
            readSheet(path);
            // Reached only if readSheet returned, which no case here allows.
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
            // Each message must name the full path of the file, besides its fragment.
            EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
            expectDutchOnly(e.text());
        }
    }
    // This file is never written, so the reader meets a missing path.
    const QString missing = readError(file(u"bestaat-niet.xlsx"_s));
    EXPECT_TRUE(missing.contains(u"bestaat niet"_s)) << missing.toStdString();
    expectDutchOnly(missing);
}

TEST_F(ReaderTest, AnInstalledProgramFindsAndRunsTheInstalledReader)
{
    // The reader installed into a prefix of its own by the same rule as the package's: a program in
    // that prefix's bin/ starts it from libexec/, and it reads a workbook there.
    QProcess install;
    // Merging the channels puts cmake's error output into readAll, which the assertion below
    // prints.
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Installs only the reader component into the test's temporary folder as prefix, using the
    // build's cmake and build folder.
    install.start(QStringLiteral(KLUSVEL_CMAKE_COMMAND), {u"--install"_s, QStringLiteral(KLUSVEL_BINARY_DIR),
                                                          u"--prefix"_s, dir.path(), u"--component"_s, u"reader"_s});
    // Waits at most 60 seconds for the install.
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString bin = dir.path() + u'/' + QStringLiteral(KLUSVEL_INSTALL_BINDIR);
    // Installing only the reader may leave the prefix without a bin folder, so it is created for
    // the lookup.
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString installed = workbookReaderIn(bin);
    // The reader must be found inside the prefix, but not in bin itself.
    EXPECT_TRUE(installed.startsWith(dir.path() + u'/')) << installed.toStdString();
    EXPECT_FALSE(installed.startsWith(bin + u'/')) << installed.toStdString();
    ASSERT_TRUE(QFileInfo(installed).isExecutable()) << installed.toStdString();

    // The reader program setting is global, so it is saved and put back right after the one read,
    // before any later test uses it.
    const QString program = workbookReaderProgram();
    setWorkbookReaderProgram(installed);
    const SheetData data = readSheet(workbookFixture(u"libreoffice.xlsx"_s));
    setWorkbookReaderProgram(program);
    EXPECT_EQ(cellsOf(data, 22, 3), expectedFixtureCells(u"libreoffice.xlsx"_s));

    // In a build folder the reader beside the program is the one.
    const QString beside = bin + u"/klusvel-werkboeklezer"_s;
    ASSERT_TRUE(QFile::copy(installed, beside));
    EXPECT_EQ(workbookReaderIn(bin), beside);
}

/// The reader program swapped for a script, with the limits given, for one test.
class FakeReader {
public:
    // Saves the current program and limits before replacing them, so the destructor can restore
    // them. The script gets a shell line and owner-only read, write and execute rights, so it can
    // be run as the reader.
    FakeReader(const QString &script, WorkbookReaderLimits limits)
        : m_program(workbookReaderProgram()), m_limits(workbookReaderLimits())
    {
        const QString path = m_dir.path() + u"/lezer"_s;
        writeFile(path, "#!/bin/sh\n" + script.toUtf8() + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setWorkbookReaderProgram(path);
        setWorkbookReaderLimits(limits);
    }
    // Restores the saved program and limits when the object leaves scope, also when a failing
    // ASSERT returns early from the test.
    ~FakeReader()
    {
        setWorkbookReaderProgram(m_program);
        setWorkbookReaderLimits(m_limits);
    }

private:
    // Holds the script, which lives exactly as long as this object.
    QTemporaryDir m_dir;
    QString m_program;
    WorkbookReaderLimits m_limits;
};

TEST_F(ReaderTest, AReaderThatCrashesHangsOrRunsOutOfMemoryBecomesOneMessage)
{
    const QString workbook = workbookFixture(u"libreoffice.xlsx"_s);
    // Each case gives a script standing in for the reader, the time limit in seconds, and the
    // expected message fragment.
    const struct {
        const char *script;
        int seconds;
        const char *message;
    } cases[] = {
        {"kill -SEGV $$", 60, "beschadigd of onvolledig"},
        {"printf 's 1 1 5\\nhal'; kill -ABRT $$", 60, "beschadigd of onvolledig"},
        {"printf 'zomaar wat\\n'", 60, "beschadigd of onvolledig"},
        {"printf 's 1 1 3\\nabc'", 60, "beschadigd of onvolledig"}, // no end
        {"exec sleep 30", 1, "duurde te lang"},
        {"while :; do :; done", 1, "duurde te lang"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // The second limit is 2LL << 30, that is 2147483648 bytes. The FakeReader restores the
        // previous setup when each iteration ends.
        FakeReader fake(QString::fromUtf8(c.script), {c.seconds, 2LL << 30});
        QElapsedTimer clock;
        clock.start();
        const QString message = readError(workbook);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_TRUE(message.contains(workbook)) << message.toStdString();
        // With a one-second limit, the sleeping and spinning scripts must be stopped long before
        // their 30 seconds, well under the 10 seconds allowed.
        EXPECT_LT(clock.elapsed(), 10000);
    }
    {
        // The FakeReader here serves to restore the program and limits at the end of the block,
        // since the next line points the program at a path that does not exist.
        FakeReader fake(u"exit 0"_s, {});
        setWorkbookReaderProgram(u"/bestaat/niet/klusvel-werkboeklezer"_s);
        const QString message = readError(workbook);
        EXPECT_TRUE(message.contains(u"kan niet gestart worden"_s)) << message.toStdString();
    }
#if defined(__SANITIZE_ADDRESS__)
    // A sanitizer build's shadow memory does not fit under a limit of the address space, so its
    // reader runs without one.
    return;
#endif
    // The real reader under a memory limit far below what the shared strings of a long sheet take
    // when its first cell uses the last of them.
    const QString longer = file(u"lang.xlsx"_s);
    // Written without constant memory, so row 0 can be filled after the other rows.
    lxw_workbook *wb = workbook_new(longer.toLocal8Bit().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // Rows 2 to 400001 each get a different text, so the shared string table holds 400000 entries
    // before the last one is added.
    for (lxw_row_t r = 1; r <= 400'000; ++r)
        worksheet_write_string(ws, r, 0, QByteArray("een tekst van regel " + QByteArray::number(r)).constData(),
                               nullptr);
    worksheet_write_string(ws, 0, 0, "de laatste gedeelde tekst", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    // Without the tight limit the same file reads correctly, so the failure below comes from the
    // limit alone.
    EXPECT_EQ(readSheet(longer).cell(1, 1), u"de laatste gedeelde tekst");
    const WorkbookReaderLimits before = workbookReaderLimits();
    // 16LL << 20 is 16 MiB, far below what the table needs. The previous limits are restored right
    // after the one read.
    setWorkbookReaderLimits({60, 16LL << 20});
    const QString message = readError(longer);
    setWorkbookReaderLimits(before);
    EXPECT_TRUE(message.contains(u"te groot"_s) || message.contains(u"beschadigd"_s)) << message.toStdString();
    expectDutchOnly(message);
}

TEST_F(ReaderTest, ASharedStringPastTheTableLeavesItsCellEmpty)
{
    const QString path = file(u"teksten.xlsx"_s);
    writeZip(path, xlsxParts(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                             R"(<sheetData><row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>7</v></c>)"
                             R"(<c r="C1" t="s"><v>0</v></c></row></sheetData></worksheet>)",
                             zipPart("xl/sharedStrings.xml", "<sst><si><t>nul</t></si><si><t>een</t></si></sst>")));
    // The table holds two strings. Index 1 gives "een", index 7 lies past the end and leaves B1
    // empty, and index 0 gives "nul".
    EXPECT_EQ(cellsOf(readSheet(path), 1, 3), (Sheet{{u"een"_s, QString(), u"nul"_s}}));
}

TEST_F(ReaderTest, HostileWorkbooksEndWithinTheLimitsWithAMessage)
{
    // Zip bombs: parts that unpack to more than a gigabyte of nothing before the first row; entity
    // attacks: a thousand million laughs, and an entity that would read a file of this machine.
    const std::string sheetHead = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                  "<sheetData>";
    // The tail holds one row whose cell refers to shared string 0.
    const std::string sheetTail = R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)";
    const std::string mebibyteOfSpaces(1 << 20, ' ');
    // Nine levels of entities, each ten times the one below, so &lol9; would expand to 10^9 copies
    // of "lol", about 3×10^9 bytes.
    const std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE lol [<!ENTITY lol "lol">)"
                               R"(<!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
                               R"(<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">)"
                               R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">)"
                               R"(<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">)"
                               R"(<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">)"
                               R"(<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">)"
                               R"(<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">)"
                               R"(<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">)"
                               R"(<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">]>)";
    // Declares an entity whose value would be read from a local file through a SYSTEM identifier.
    const std::string external = R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY geheim SYSTEM "file:///etc/passwd">]>)";
    const std::string odsHead = R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:)"
                                R"(office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
                                R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body>)"
                                "<office:spreadsheet><table:table>";
    const std::string odsCell = R"(<table:table-row><table:table-cell office:value-type="string"><text:p>)";
    const std::string odsTail = "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
                                "</office:body></office:document-content>";
    // 1100 mebibytes of spaces, past the one-gibibyte limit on what a part may unpack to.
    const long gibPlus = 1100; // mebibytes, past the gibibyte a part may unpack to
    // The parts are built by lambdas, so each large part is made only when its own case runs and
    // not all at once.
    const struct {
        const char *name;
        std::function<std::vector<ZipPart>()> parts;
        const char *message;
    } cases[] = {
        {"bom-blad.xlsx",
         [&] {
             // The empty sheet makes xlsxParts leave out its own sheet, so the repeated part takes
             // the sheet's place under the same name.
             return xlsxParts(
                 {}, repeatedPart("xl/worksheets/sheet1.xml", sheetHead, mebibyteOfSpaces, gibPlus, sheetTail));
         },
         "te groot"},
        {"bom-teksten.xlsx",
         [&] {
             // A small valid sheet, with the oversized part put in the shared strings instead.
             return xlsxParts(sheetHead + sheetTail, repeatedPart("xl/sharedStrings.xml", "<sst>", mebibyteOfSpaces,
                                                                  gibPlus, "<si><t>x</t></si></sst>"));
         },
         "te groot"},
        {"bom.ods",
         [&] {
             // An .ods made of its content part alone, padded the same way.
             return std::vector<ZipPart>{
                 repeatedPart("content.xml", odsHead, mebibyteOfSpaces, gibPlus, odsCell + "x" + odsTail)};
         },
         "te groot"},
        {"lachjes.xlsx",
         [&] { return xlsxParts(laughs + sheetHead + "<row><c t=\"str\"><v>&lol9;</v></c></row>" + sheetTail); },
         "beschadigd"},
        {"lachjes.ods",
         [&] { return std::vector<ZipPart>{zipPart("content.xml", laughs + odsHead + odsCell + "&lol9;" + odsTail)}; },
         "beschadigd"},
        {"extern.xlsx",
         [&] { return xlsxParts(external + sheetHead + "<row><c t=\"str\"><v>&geheim;</v></c></row>" + sheetTail); },
         "beschadigd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        // Builds the parts and writes the zip only now, so a single large file exists at a time.
        writeZip(path, c.parts());
        QElapsedTimer clock;
        clock.start();
        const QString message = readError(path);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        // The message must not contain text from the file the external entity names.
        EXPECT_FALSE(message.contains(u"root:"_s)) << message.toStdString();
        expectDutchOnly(message);
        // Every case, however large it claims to unpack, must end within a minute.
        EXPECT_LT(clock.elapsed(), 60000);
        // Removes each file after its case to free the disk space it took.
        QFile::remove(path);
    }
}

// Damaged copies of every fixture through the real reader: each gives a sheet or a message, and
// none takes the test program down. The bench bench_workbookmutations runs thousands more.
TEST_F(ReaderTest, DamagedCopiesOfEveryFixtureGiveASheetOrAMessage)
{
    // A fixed seed gives the same damaged copies on every run, so a failure can be reproduced.
    QRandomGenerator random(19);
    QStringList names = cellFixtures();
    // Adds the long-cell .xls and the password-protected .ods to the fixtures damaged below.
    names << u"libreoffice-lange-cel.xls"_s << u"libreoffice-wachtwoord.ods"_s;
    int inputs = 0, refused = 0;
    for (const QString &name : names) {
        const QByteArray original = readFile(workbookFixture(name));
        // 24 damaged copies of each fixture, each written under a name that holds its number and
        // the fixture's name.
        for (int i = 0; i < 24; ++i) {
            const QByteArray damaged = mutateWorkbook(original, random);
            const QString path = file(u"kapot-%1-%2"_s.arg(i).arg(name));
            writeFile(path, damaged);
            ++inputs;
            try {
                const SheetData data = readSheet(path);
                // A copy that still reads must stay within the row cap.
                EXPECT_LE(data.rowCount(), kMaxSheetRows);
            } catch (const Error &e) {
                ++refused;
                // A refused copy must give a message with its path, in Dutch only.
                EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
                expectDutchOnly(e.text());
            }
            QFile::remove(path);
        }
    }
    // At least one copy must be refused, so the damage really reaches the reader's error paths.
    EXPECT_GT(refused, 0);
    // Confirms that every copy was tried: 24 times the number of fixtures.
    EXPECT_EQ(inputs, 24 * names.size());
}

} // namespace
} // namespace klusvel::test
