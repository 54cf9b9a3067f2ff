#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include <QString>

namespace klusvel {

/// The most sheet rows an import can ask for (the upper bound of its "Tot" box); rows further down
/// are not read.
inline constexpr int kMaxSheetRows = 10000;

/// The first sheet of a workbook, each cell's value as text: an empty cell an empty text, a number
/// with the decimal comma ("12,5"), a formula its last result.
class SheetData {
public:
    /// The cell at a 1-based row and column; an empty text outside the sheet.
    QString cell(int row, int col) const;
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int columnCount() const { return m_columns; }
    /// Whether the sheet goes on past kMaxSheetRows.
    bool truncated() const { return m_truncated; }

    void set(int row, int col, QString text); // 1-based
    void setTruncated() { m_truncated = true; }

private:
    // Per row its non-empty cells (column, text), by column: sheets are mostly narrow, some sparse.
    std::vector<std::vector<std::pair<int, QString>>> m_rows;
    int m_columns = 0;
    bool m_truncated = false;
};

/// How far a read has come, and whether it should stop; shared with the thread that reads.
struct SheetReadControl {
    std::atomic<bool> cancel{false};
    std::atomic<int> rowsRead{0};
};

/// Thrown by readSheet when the control's cancel flag was set.
class SheetReadCancelled final : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

/// Reads the first sheet of an .xlsx or .ods workbook (liborcus) or an .xls workbook (freexl); the
/// type is told by the content, not by the name. Throws Error with a message for the user when
/// the file is not a workbook, is damaged or encrypted, or is too large to read; throws
/// SheetReadCancelled when cancelled. May run on a thread of its own.
SheetData readSheet(const QString &path, SheetReadControl *control = nullptr);

/// A number as the import shows it: up to 15 significant digits, decimal comma ("12,5").
QString sheetNumberText(double value);

} // namespace klusvel
