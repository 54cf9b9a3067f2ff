#pragma once

// A real spreadsheet program for the spreadsheet tests: LibreOffice headless reads the workbooks
// that the exports write. The imports read the checked-in workbooks of several writers
// (tests/spreadsheets/data/workbooks, made by tools/make-workbook-fixtures.sh).

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace klusvel::test {

using Sheet = QList<QStringList>;

/// Sheet 1 of a workbook as LibreOffice reads it, recalculating every formula on loading. It runs
/// in the test's own locale, as on the user's desktop. `asShown`: each cell as its number format
/// shows it; otherwise the raw values. Numbers come in the notation of libreOfficeNumbers().
Sheet readWithLibreOffice(const QString &workbook, bool asShown);

/// The notation in which LibreOffice writes numbers: the desktop's (decimal comma and "." for
/// thousands under nl_NL and de_DE), en-US under the C locale.
QLocale libreOfficeNumbers();
/// A number as LibreOffice wrote it; NaN for anything else.
double libreOfficeNumber(const QString &text);

/// `workbook` saved by LibreOffice with a filter of its own ("xlsx:Calc Office Open XML") into
/// `outdir`; the path of the new file.
QString convertWithLibreOffice(const QString &workbook, const QString &filter, const QString &outdir);

/// The path of a checked-in workbook ("libreoffice.ods").
QString workbookFixture(const QString &name);

/// The workbooks that hold the cells of tools/workbook-fixtures/cases.py, one per writer and
/// format.
QStringList cellFixtures();

/// Rows 1 to 22, columns A to C, of sheet 1 of a cell fixture, as a spreadsheet program shows its
/// values: what the writer put in.
Sheet expectedFixtureCells(const QString &fixture);

/// Parses CSV text (comma-separated, double quotes around fields that need them).
Sheet parseCsv(const QString &text);

/// The cell at a 1-based row and column; empty past the end.
QString cellAt(const Sheet &sheet, int row, int col);

} // namespace klusvel::test
