#pragma once

// The workbook reader program: reads the first sheet of one workbook and writes its cells to
// standard output. It runs apart from Klusvel DeskTop, so that a parser library that crashes, hangs
// or eats memory on a damaged or hostile file takes only this program down.
//
// The stream, read by spreadsheets/spreadsheetreader.cpp:
//   n <row> <col> <number>\n            a number (rows and columns 1-based)
//   s <row> <col> <length>\n<bytes>     a text, UTF-8
//   b <tab> <length>\n<bytes>           the sheet read is not the first tab: the tabs before it
//                                       hold no cells (charts); its tab number and name
//   t\n                                 the sheet goes on past the last row read
//   f <reason> <length>\n<bytes>        the file cannot be read; reason is one of the words below,
//                                       the bytes a technical detail for standard error (may be
//                                       empty)
//   e\n                                 the end: everything was written
// Anything else, or a stream without "e" or "f", means the reader itself failed.

#include <cstdint>
#include <string>
#include <string_view>

namespace workbookreader {

/// The most sheet rows read; the import cannot ask for more.
inline constexpr int kMaxRows = 10000;
/// The largest .xls file read (it is read whole; a zip archive is read as far as needed).
inline constexpr std::int64_t kMaxFileBytes = 64LL * 1024 * 1024;

/// Why a file cannot be read; the words of the stream's "f" line.
enum class Reason { NotAWorkbook, Damaged, Password, TooLarge, BinaryWorkbook, NoWorksheet };

struct Failure {
    Reason reason;
    std::string detail; ///< technical, for standard error; may be empty
};

[[noreturn]] inline void fail(Reason reason, std::string detail = {}) { throw Failure{reason, std::move(detail)}; }

/// Where the cells go (0-based row and column, as the libraries count).
class Sink {
public:
    void number(int row, int col, double value);
    void text(int row, int col, std::string_view text);
    /// The sheet read is tab `tab` (0-based) of the workbook, named `name`: the tabs before it
    /// hold no cells.
    void sheetChosen(int tab, std::string_view name);
    void truncated();
};

/// A date and time as a Dutch spreadsheet program turns the value into text: "5-3-2021",
/// "14:30:00", "5-3-2021 8:15:00". `hasDate`/`hasTime` say which parts to show.
std::string dateTimeText(int year, int month, int day, int hour, int minute, int second, bool hasDate, bool hasTime);

/// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(std::int64_t days, int &year, int &month, int &day);

/// Which parts of a date a number format shows.
struct DateParts {
    bool date = false;
    bool time = false;
};
/// The date parts of an .xlsx number format: a built-in one by its number, or a format code.
DateParts dateParts(std::size_t identifier, std::string_view code);
/// A spreadsheet's serial day number (days since `originDays`, the time as the fraction) as the
/// value's text: the date unless it is day 0, the time when there is one.
std::string serialDateText(std::int64_t originDays, double serial);
/// A date and time as the value's text, as serialDateText.
std::string valueDateText(int year, int month, int day, int hour, int minute, int second);

/// A character as UTF-8.
void appendUtf8(std::string &out, std::uint32_t c);
/// An OOXML text with the characters that XML cannot carry written as "_xHHHH_" (a carriage return
/// as "_x000D_", a "_" that starts such a pattern as "_x005F_"), as a spreadsheet program shows it.
std::string decodeOoxmlEscapes(std::string_view text);

class Archive;
/// The first worksheet (in tab order) of an .xlsx or .ods workbook, read as far as needed.
void readZipWorkbook(const char *path, Sink &sink);
void readXlsx(const Archive &archive, Sink &sink);
void readOds(const Archive &archive, Sink &sink);
/// Sheet 1 of an .xls workbook (BIFF in a compound file).
void readXls(const char *path, const std::string &content, Sink &sink);

} // namespace workbookreader
