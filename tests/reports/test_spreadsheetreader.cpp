// Reading sheet 1 of workbooks that a real spreadsheet program made, and refusing bad files.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "data/errors.h"
#include "reports/spreadsheetreader.h"
#include "spreadsheettestsupport.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {
namespace {

// Typed into a spreadsheet program as CSV: numbers become numbers, the rest stays text.
constexpr const char *kCsv = "Naam,Contact,Prijs\n"
                             "\"Van 't Hek é €\",Anna,12.5\n"
                             "Jansen,,1234567\n"
                             "\"Komma, en \"\"quote\"\"\",Bert,0.1\n"
                             ",,\n"
                             "Laatste,X,-3\n";

const Sheet kExpected{
    {u"Naam"_s, u"Contact"_s, u"Prijs"_s},
    {QString::fromUtf8("Van 't Hek é €"), u"Anna"_s, u"12,5"_s},
    {u"Jansen"_s, QString(), u"1234567"_s},
    {u"Komma, en \"quote\""_s, u"Bert"_s, u"0,1"_s},
    {QString(), QString(), QString()},
    {u"Laatste"_s, u"X"_s, u"-3"_s},
};

// Gathers the cells row by row into a Sheet so that a whole read compares with kExpected in one
// check; cells are addressed from 1, so rows=6, cols=3 asks cell(1,1) up to cell(6,3).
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

class ReaderTest : public ::testing::Test {
protected:
    // Each test has its own temporary folder, so fixed names such as "lijst.csv" never meet a file
    // of another test.
    QString file(const QString &name) const { return dir.path() + u'/' + name; }
    QTemporaryDir dir;
};

TEST_F(ReaderTest, ReadsWorkbooksMadeByASpreadsheetProgram)
{
    writeFile(file(u"lijst.csv"_s), kCsv);
    for (const QString &type : {u"xlsx"_s, u"ods"_s, u"xls"_s}) {
        SCOPED_TRACE(type.toStdString());
        // The CSV is turned into a real xlsx, ods and xls in turn, and the same checks run on
        // each.
        const QString workbook = convertWithLibreOffice(file(u"lijst.csv"_s), type);
        // The type comes from the content, not the name.
        const QString renamed = file(u"zonder-naam-"_s + type + u".dat"_s);
        // The copy ends in ".dat", so readSheet can only tell the type by looking at the bytes.
        ASSERT_TRUE(QFile::copy(workbook, renamed));
        for (const QString &path : {workbook, renamed}) {
            const SheetData data = readSheet(path);
            EXPECT_EQ(data.rowCount(), 6);
            EXPECT_EQ(data.columnCount(), 3);
            EXPECT_EQ(cellsOf(data, 6, 3), kExpected);
            // Asking for a row past rowCount gives an empty cell rather than an error.
            EXPECT_TRUE(data.cell(7, 1).isEmpty());
            EXPECT_FALSE(data.truncated());
        }
    }
}

TEST(SheetNumberText, DecimalCommaAndFifteenDigits)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{12.5, "12,5"}, {0.1 + 0.2, "0,3"}, {1234567, "1234567"}, {-3, "-3"}, {1e20, "1E20"}, {0, "0"}};
    for (const auto &c : cases)
        EXPECT_EQ(sheetNumberText(c.value), QString::fromLatin1(c.text));
}

// A workbook written row after row; the first `rows` rows of sheet 1 hold `columns` numbers: the
// row number, then halves.
void writeLongWorkbook(const QString &path, int rows, int columns = 2)
{
    lxw_workbook_options options{};
    // In constant-memory mode the writer flushes each row as it goes, so a million rows fit; rows
    // must then come in increasing order, which the loop keeps.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(path.toLocal8Bit().constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < rows; ++r) {
        // Column 1 holds r + 1, so row n of the sheet reads back as the text of n, which shows
        // exactly where a read stopped.
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 0, r + 1, nullptr);
        for (int c = 1; c < columns; ++c)
            worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), 0.5, nullptr);
    }
    lxw_worksheet *second = workbook_add_worksheet(wb, nullptr);
    // A second sheet with its own text, so a read that strayed past sheet 1 would show up.
    worksheet_write_string(second, 0, 0, "blad 2", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

TEST_F(ReaderTest, LongSheetsAreReadAsFarAsAnImportCanAskOrRefused)
{
    // Rows past the last one an import can ask for are not kept.
    const QString longer = file(u"lang.xlsx"_s);
    writeLongWorkbook(longer, 50'000);
    const SheetData data = readSheet(longer);
    EXPECT_TRUE(data.truncated());
    // 50,000 rows is more than kMaxSheetRows: the read keeps exactly that many rows, marks itself
    // truncated, and its last kept row still holds its own number and "0,5".
    EXPECT_EQ(data.rowCount(), kMaxSheetRows);
    EXPECT_EQ(data.cell(kMaxSheetRows, 1), QString::number(kMaxSheetRows));
    EXPECT_EQ(data.cell(kMaxSheetRows, 2), u"0,5");

    // A million rows of a few columns would unpack to more than the memory allowed for a sheet:
    // refused at once.
    const QString million = file(u"miljoen.xlsx"_s);
    // One million rows of four columns; readSheet must throw an Error whose text says "te groot"
    // instead of reading on.
    writeLongWorkbook(million, 1'000'000, 4);
    try {
        readSheet(million);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(u"te groot"_s)) << e.text().toStdString();
    }
}

TEST_F(ReaderTest, ReadingCanBeCancelled)
{
    const QString path = file(u"lang.xlsx"_s);
    writeLongWorkbook(path, 20'000);
    SheetReadControl control;
    // Cancel is set before the read starts, so readSheet throws SheetReadCancelled and returns no
    // data at all.
    control.cancel = true;
    EXPECT_THROW(readSheet(path, &control), SheetReadCancelled);
}

TEST_F(ReaderTest, BadFilesAreRefusedWithAMessage)
{
    writeFile(file(u"lijst.csv"_s), kCsv);
    const QByteArray xlsx = readFile(convertWithLibreOffice(file(u"lijst.csv"_s), u"xlsx"_s));
    // The bytes of a real xlsx and xls of the same list serve as the base for the damaged and
    // protected cases below.
    const QByteArray xls = readFile(convertWithLibreOffice(file(u"lijst.csv"_s), u"xls"_s));
    // A compound file such as Office writes for a workbook with a password: its directory names an
    // "EncryptionInfo" stream.
    QByteArray encrypted = xls;
    const QString workbook = u"Workbook"_s;
    // Directory entry names are UTF-16: "Workbook" is 8 characters, so 16 bytes.
    const qsizetype entry = encrypted.indexOf(QByteArray(reinterpret_cast<const char *>(workbook.utf16()), 16));
    ASSERT_GE(entry, 0);
    const QString name = u"EncryptionInfo"_s;
    // "EncryptionInfo" is 14 UTF-16 characters (28 bytes) plus a two-byte terminator, 30 bytes in
    // all, so the entry keeps its size.
    encrypted.replace(entry, 30, QByteArray(reinterpret_cast<const char *>(name.utf16()), 28) + QByteArray(2, '\0'));
    // A compound-file directory entry keeps its 64-byte name field followed by the name length in
    // bytes, terminator included: (14 + 1) × 2 = 30.
    encrypted[entry + 64] = 30;

    const struct {
        const char *name;
        QByteArray content;
        const char *message;
    } cases[] = {
        {"tekst.xlsx", "Naam;Prijs\nMoer;1,5\n", "is geen werkboek"},
        {"leeg.xlsx", QByteArray(), "is geen werkboek"},
        {"half.xlsx", xlsx.left(xlsx.size() / 2), "beschadigd of onvolledig"},
        {"half.xls", xls.left(1200), "beschadigd of onvolledig"},
        {"zip.xlsx", QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x'), "beschadigd of onvolledig"},
        {"geheim.xlsx", encrypted, "met een wachtwoord beveiligd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        writeFile(path, c.content);
        try {
            readSheet(path);
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
            // The message must also name the file, so the user can tell which one was refused.
            EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
        }
    }
    // A file that is not there is refused with an Error too.
    EXPECT_THROW(readSheet(file(u"bestaat-niet.xlsx"_s)), Error);
}

} // namespace
} // namespace klusvel::test
