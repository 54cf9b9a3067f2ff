#pragma once

// A real spreadsheet program for the spreadsheet tests: LibreOffice headless reads the workbooks
// that the exports write and makes the workbooks that the imports read.

#include <QList>
#include <QString>
#include <QStringList>

namespace klusvel::test {

using Sheet = QList<QStringList>;

/// Sheet 1 of a workbook as LibreOffice reads it, recalculating every formula on loading.
/// `asShown`: each cell as its number format shows it (in the en-US notation); otherwise the
/// raw values.
Sheet readWithLibreOffice(const QString &workbook, bool asShown);

/// Converts a CSV file (comma-separated, UTF-8; every cell taken as typed) into a workbook of the
/// given type ("xlsx", "ods" or "xls") beside it; returns the workbook's path.
QString convertWithLibreOffice(const QString &csv, const QString &type);

/// Parses CSV text (comma-separated, double quotes around fields that need them).
Sheet parseCsv(const QString &text);

/// The cell at a 1-based row and column; empty past the end.
QString cellAt(const Sheet &sheet, int row, int col);

} // namespace klusvel::test
