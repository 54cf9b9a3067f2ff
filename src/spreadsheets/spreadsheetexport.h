#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace klusvel {

class Dataset;

/// The workbooks the three list exports write into the export folder, replacing older ones.
inline const QString kExportBonnen = QStringLiteral("klusvelnen.xlsx");
inline const QString kExportOpdrachtgevers = QStringLiteral("opdrachtgevers.xlsx");
inline const QString kExportOnderdelen = QStringLiteral("onderdelen.xlsx");

/// Told how far an export or import has come; returns false when the user cancelled.
using SpreadsheetProgress = std::function<bool(qint64 done, qint64 total)>;

/// The most characters a cell of a workbook holds (Excel's limit; other programs read no more).
inline constexpr qsizetype kCellTextLimit = 32767;

/// `text` as it fits in a cell: cut at kCellTextLimit; `cut` (when given) tells whether it was.
QString textForCell(const QString &text, bool *cut = nullptr);

/// `text` as a workbook cell stores it: a "_" that would start an "_xHHHH_" escape (the form in
/// which the writer stores characters that XML cannot carry) is itself escaped as "_x005F_", so
/// that a spreadsheet program shows the text as it is.
QString textForWorkbook(const QString &text);

/// The message after an export that cut texts at a cell's limit; `cuts` are the lines that name
/// the records and columns.
QString cutTextsMessage(const QStringList &cuts);

/// What a spreadsheet program makes of an hours text such as "07:30" or "130:45" typed into a
/// cell: a time, as a fraction of days. Empty when the program would keep the input as text.
std::optional<double> typedHoursValue(const QString &text);

/// The work-order overview: one row per work order that passes the list's filter, in the list's
/// order, with the week's hours, their amounts at the work order's own rates and the kilometres,
/// and a totals row of sum formulas. Returns the workbook's path, or an empty text when the user
/// cancelled (the older workbook then stays as it was).
///
/// A pending edit is posted first; afterwards the table stands on its last record, its move
/// handlers run once for it. The rows themselves are read in one query, not by moving the cursor.
///
/// Texts longer than a cell holds are written cut; `cut` (when given) then gets one line per cut
/// text naming its row, record and column (see cutTextsMessage).
QString exportBonnen(Dataset &bontable, const QString &folder, const SpreadsheetProgress &progress = {},
                     QStringList *cut = nullptr);

/// The client list, every field as text. Walks the table's cursor record by record, so that the
/// table's move handlers (the client's mailbox folder) run for every client passed.
QString exportOpdrachtgevers(Dataset &table, const QString &folder, const SpreadsheetProgress &progress = {},
                             QStringList *cut = nullptr);

/// The part list: order number and description as text, the price as a number. Ends like
/// exportBonnen.
QString exportOnderdelen(Dataset &table, const QString &folder, const SpreadsheetProgress &progress = {},
                         QStringList *cut = nullptr);

} // namespace klusvel
