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
    /// The tab (1-based) of the sheet read, and its name when that is not the first tab: the tabs
    /// before it hold no cells (chart sheets).
    int sheetTab() const { return m_tab; }
    QString sheetName() const { return m_name; }

    void set(int row, int col, QString text); // 1-based
    void setTruncated() { m_truncated = true; }
    void setSheet(int tab, const QString &name)
    {
        m_tab = tab;
        m_name = name;
    }

private:
    // Per row its non-empty cells (column, text), by column: sheets are mostly narrow, some sparse.
    std::vector<std::vector<std::pair<int, QString>>> m_rows;
    int m_columns = 0;
    bool m_truncated = false;
    int m_tab = 1;
    QString m_name;
};

/// What the import says about the sheet it shows, when anything: that it is not the first tab, that
/// it has no cells, that only its first rows were read. Empty otherwise.
QString sheetNote(const SheetData &sheet);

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

/// Reads the first sheet (in tab order) of an .xlsx, .ods or .xls workbook; the type is told by the
/// content, not by the name. The reading is done by a program of its own (klusvel-werkboeklezer)
/// under a time and a memory limit, so that a workbook that makes a parser library crash or hang
/// takes only that program down. Throws Error with a message for the user, naming the file, when
/// the file is not a workbook, is damaged or encrypted, is too large or takes too long; throws
/// SheetReadCancelled when cancelled. Blocks; may run on a thread of its own (a QThread).
SheetData readSheet(const QString &path, SheetReadControl *control = nullptr);

/// The reader program: beside the running program, or in the installed tree's libexec folder,
/// unless set otherwise (the tests, which run from a folder of their own).
QString workbookReaderProgram();
/// The reader program for a program in `programFolder`: the one beside it when there is one, else
/// the installed one (bin/../libexec/klusvel/).
QString workbookReaderIn(const QString &programFolder);
void setWorkbookReaderProgram(const QString &program);

/// How long the reader program may take and how much memory it may have.
struct WorkbookReaderLimits {
    int seconds = 120;
    qint64 memoryBytes = 2LL * 1024 * 1024 * 1024;
};
WorkbookReaderLimits workbookReaderLimits();
void setWorkbookReaderLimits(const WorkbookReaderLimits &limits);

/// A number as the import shows it: up to 15 significant digits, decimal comma ("12,5"), very small
/// and very large ones with an exponent without leading zeros ("1,5E-7", "1E20").
QString sheetNumberText(double value);

} // namespace klusvel
