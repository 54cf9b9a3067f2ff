#include "spreadsheets/spreadsheetexport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include "data/cnumeric.h"
#include "data/conversies.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/savefile.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

// The notations a Dutch spreadsheet program shows as "#.##0,00" and "[u]:mm": a workbook stores
// its number formats in the program-neutral notation.
constexpr const char *kMoneyFormat = "#,##0.00";
constexpr const char *kHoursFormat = "[h]:mm";
// Dates show as the program shows them; "@" is the spreadsheet programs' text format.
constexpr const char *kDateFormat = "yyyy-mm-dd";
constexpr const char *kTextFormat = "@";

// The longest hours a spreadsheet program takes as a time when they are typed in; longer input
// stays text.
constexpr int kMaxTypedHours = 9999;

[[noreturn]] void throwWriteError(const QString &path, lxw_error error)
{
    throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error))));
}

// The hours text of a week's sum. A device can send anything, and one work order's odd hours
// must not stop the export of the list: negative hours are written as text, as a spreadsheet
// program keeps "-02:30" typed in, and so stay out of the sums.
QString hoursText(double sum)
{
    if (!std::isfinite(sum))
        return QString::number(sum);
    if (sum < 0)
        return u"-"_s + ExtFormatDateTime(-sum);
    return ExtFormatDateTime(sum);
}

/// One sheet of a new workbook, written row after row. The workbook is written to a temporary file
/// beside the target and only replaces the target when it is complete, so a failed or cancelled
/// export leaves the older workbook as it was.
class SheetWriter {
public:
    /// How texts are stored. Inline, each row is written out as soon as the next begins and memory
    /// stays flat however long the list; but some readers (among them the import's) skip inline
    /// texts. Shared, every cell is held until the end, as spreadsheet programs write them.
    enum class Texts { Inline, Shared };

    SheetWriter(const QString &target, Texts texts)
        : m_target(target), m_temp(QFileInfo(target).absolutePath() + QStringLiteral("/.XXXXXX.xlsx.part"))
    {
        if (!m_temp.open())
            throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), m_temp.errorString()));
        m_temp.close();
        m_tempName = m_temp.fileName().toLocal8Bit();
        m_tmpdir = QDir::tempPath().toLocal8Bit();
        lxw_workbook_options options{};
        options.constant_memory = texts == Texts::Inline ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = m_tmpdir.data();
        m_workbook = workbook_new_opt(m_tempName.constData(), &options);
        if (!m_workbook)
            throwWriteError(target, LXW_ERROR_MEMORY_MALLOC_FAILED);
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
        m_money = workbook_add_format(m_workbook);
        m_hours = workbook_add_format(m_workbook);
        m_date = workbook_add_format(m_workbook);
        m_textCell = workbook_add_format(m_workbook);
        if (!m_sheet || !m_money || !m_hours || !m_date || !m_textCell)
            throwWriteError(target, LXW_ERROR_MEMORY_MALLOC_FAILED);
        format_set_num_format(m_money, kMoneyFormat);
        format_set_num_format(m_hours, kHoursFormat);
        format_set_num_format(m_date, kDateFormat);
        format_set_num_format(m_textCell, kTextFormat);
    }

    ~SheetWriter()
    {
        if (m_workbook)
            workbook_close(m_workbook); // writes the temporary file, which QTemporaryFile removes
    }

    SheetWriter(const SheetWriter &) = delete;
    SheetWriter &operator=(const SheetWriter &) = delete;

    /// Text: a cell that a spreadsheet program keeps as text also when the user types into it, for
    /// numbers that are names ("3-155" would otherwise become a date, "0012" the number 12).
    enum class Look { Plain, Money, Hours, Text };

    /// Rows and columns count from 1, as the sheet shows them. A text longer than a cell can hold
    /// is written cut at the limit, and the cut is remembered for cutTexts().
    void text(int row, int col, const QString &value, Look look = Look::Plain)
    {
        bool cut = false;
        const QString fitting = textForCell(value, &cut);
        if (row == 1)
            m_headings[col] = value;
        if (col == 1)
            m_rowKey = {row, fitting.left(kKeyLength)};
        if (cut) {
            m_cut.push_back({row, col});
            m_cutKeys.insert(row, m_rowKey.first == row ? m_rowKey.second : QString());
        }
        fit(col, textWidth(fitting));
        check(worksheet_write_string(m_sheet, cell(row), column(col), textForWorkbook(fitting).toUtf8().constData(),
                                     format(look)));
    }

    void number(int row, int col, double value, Look look = Look::Plain)
    {
        fit(col, numberWidth(value, look));
        check(worksheet_write_number(m_sheet, cell(row), column(col), value, format(look)));
    }

    /// An hours text as a spreadsheet program would take it when typed in.
    void hours(int row, int col, const QString &value)
    {
        if (const auto time = typedHoursValue(value)) {
            fit(col, textWidth(value));
            check(worksheet_write_number(m_sheet, cell(row), column(col), *time, m_hours));
        } else {
            text(row, col, value);
        }
    }

    /// A stored date ("YYYY-MM-DD") as a date cell that shows the same text; anything else, as a
    /// device may send it, stays text.
    void date(int row, int col, const QString &value)
    {
        const QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid() || d.year() < 1900 || value.size() != 10) {
            text(row, col, value);
            return;
        }
        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0.0};
        fit(col, textWidth(value));
        check(worksheet_write_datetime(m_sheet, cell(row), column(col), &when, m_date));
    }

    /// A formula with its result, so that a program that does not recalculate on opening shows
    /// the right total too.
    void formula(int row, int col, const QString &formula, double result, Look look = Look::Plain)
    {
        fit(col, look == Look::Hours ? textWidth(hoursText(result * 24.0)) : numberWidth(result, look));
        check(worksheet_write_formula_num(m_sheet, cell(row), column(col), formula.toUtf8().constData(), format(look),
                                          result));
    }

    /// The cells whose text was cut at the limit, one line each: row, the record's first cell and
    /// the column's heading.
    QStringList cutTexts() const
    {
        QStringList lines;
        for (const auto &[row, col] : m_cut) {
            const QString heading = m_headings.value(col, columnName(col));
            const QString key = m_cutKeys.value(row);
            lines << (key.isEmpty() ? QStringLiteral("rij %1: %2").arg(row).arg(heading)
                                    : QStringLiteral("rij %1 (%2): %3").arg(row).arg(key, heading));
        }
        return lines;
    }

    /// Finishes the workbook and puts it in place of the target.
    void commit()
    {
        for (const auto &[col, width] : m_widths)
            worksheet_set_column(m_sheet, column(col), column(col), std::min(width, kMaxColumnWidth), nullptr);
        lxw_workbook *workbook = std::exchange(m_workbook, nullptr);
        if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
            throwWriteError(m_target, error);
        const QString why = replaceFileWith(m_temp.fileName(), m_target);
        if (!why.isEmpty())
            throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_target), why));
    }

private:
    static lxw_row_t cell(int row) { return static_cast<lxw_row_t>(row - 1); }
    static lxw_col_t column(int col) { return static_cast<lxw_col_t>(col - 1); }
    static QString columnName(int col) { return QString(QChar(u'A' + col - 1)); }

    // Column widths in the unit a spreadsheet program uses: the width of a digit of its standard
    // font. Each character is given a little more than a digit (capitals and wide letters more),
    // with room for the cell's margins: a column a bit too wide costs nothing, one too narrow cuts
    // headings, dates and names when the workbook opens.
    static constexpr double kMaxColumnWidth = 80.0;
    static constexpr double kCellMargin = 1.5;
    static constexpr qsizetype kKeyLength = 40;

    static double textWidth(const QString &t)
    {
        double w = 0;
        for (const QChar c : t.left(static_cast<qsizetype>(kMaxColumnWidth) * 2)) {
            if (c.unicode() >= 0x1100 && !c.isSurrogate())
                w += 2.0; // a wide character
            else if (c.isUpper() || c == u'm' || c == u'w' || c == u'@' || c == u'%')
                w += 1.3;
            else
                w += 1.1; // also each half of a character outside the first plane
        }
        return w + kCellMargin;
    }

    static double numberWidth(double value, Look look)
    {
        if (look != Look::Money || !std::isfinite(value) || std::fabs(value) >= 1e15)
            return textWidth(QString::number(value, 'g', 15)) + 0.5;
        // As "#.##0,00" shows it: the whole part grouped by threes, two decimals, a sign; counted
        // rather than formatted, since every amount of a long list passes here.
        const double whole = std::floor(std::fabs(value));
        const int digits = whole < 1 ? 1 : static_cast<int>(std::floor(std::log10(whole))) + 1;
        const int length = digits + (digits - 1) / 3 + 3 + (value < 0 ? 1 : 0);
        return 1.1 * length + kCellMargin + 0.5;
    }

    void fit(int col, double width)
    {
        double &w = m_widths[col];
        w = std::max(w, width);
    }

    lxw_format *format(Look look) const
    {
        switch (look) {
        case Look::Money:
            return m_money;
        case Look::Hours:
            return m_hours;
        case Look::Text:
            return m_textCell;
        case Look::Plain:
            break;
        }
        return nullptr;
    }
    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throwWriteError(m_target, error);
    }

    // libxlsxwriter writes its numbers (cell values, widths, margins) with the C library's printf,
    // as the rows go out and at the close: first in, last out.
    CNumbersOnThisThread m_cNumbers;
    QString m_target;
    QTemporaryFile m_temp;
    QByteArray m_tempName;
    QByteArray m_tmpdir;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_hours = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_textCell = nullptr;
    std::map<int, double> m_widths;
    QHash<int, QString> m_headings;
    std::pair<int, QString> m_rowKey;
    QHash<int, QString> m_cutKeys;
    std::vector<std::pair<int, int>> m_cut;
};

// Field values as the exports read them: an empty field is an empty text or 0.
QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
double numberOf(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

constexpr int kFirstDataRow = 3;
constexpr qint64 kProgressStep = 500;

// A damaged page of the database shows only while stepping through the rows: next() then just says
// false, as at the end, and the error waits in lastError().
void checkRead(const Dataset &table, const QSqlQuery &q)
{
    if (q.lastError().isValid())
        throwQueryError(table.name() + QStringLiteral(": read"), q);
}

bool reportProgress(const SpreadsheetProgress &progress, qint64 done, qint64 total)
{
    if (!progress || (done % kProgressStep != 0 && done != total))
        return true;
    return progress(done, total);
}

void writeHeadings(SheetWriter &sheet, const std::initializer_list<std::pair<int, const char16_t *>> &headings)
{
    for (const auto &[col, heading] : headings)
        sheet.text(1, col, QString::fromUtf16(heading));
}

// The end state of a walk through the whole list: the last record is current, with its move
// handlers run.
void standOnLast(Dataset &table)
{
    if (!table.isEmpty())
        table.last();
}

// A cancelled export leaves the list where a walk through it would have stopped: on the last row
// written. Returns no path.
QString standOnCancelled(Dataset &table, int row)
{
    table.moveTo(row);
    return {};
}

QString columnLetter(int col) { return QString(QChar(u'A' + col - 1)); }

} // namespace

QString textForCell(const QString &text, bool *cut)
{
    const bool tooLong = text.size() > kCellTextLimit;
    if (cut)
        *cut = tooLong;
    if (!tooLong)
        return text;
    // Counted in UTF-16 units, which is never fewer than the characters; a character outside the
    // first plane is not split.
    qsizetype end = kCellTextLimit;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString textForWorkbook(const QString &text)
{
    if (!text.contains(u"_x"))
        return text;
    static const QRegularExpression escapeLike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    return QString(text).replace(escapeLike, QStringLiteral("_x005F_"));
}

QString cutTextsMessage(const QStringList &cuts)
{
    // A box that still fits on the screen.
    constexpr qsizetype kCutLinesShown = 20;
    return QStringLiteral("Een cel van een werkblad bevat ten hoogste %1 tekens. Deze teksten zijn daarom ingekort "
                          "in het werkboek geschreven:\n")
               .arg(QLocale(QLocale::Dutch).toString(kCellTextLimit)) +
           (cuts.size() <= kCutLinesShown ? cuts.join(u'\n')
                                          : cuts.first(kCutLinesShown).join(u'\n') +
                                                QStringLiteral("\n... en nog %1").arg(cuts.size() - kCutLinesShown));
}

std::optional<double> typedHoursValue(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 1 || text.size() - colon != 3)
        return std::nullopt;
    bool okHours = false;
    bool okMinutes = false;
    const QStringView view(text);
    const auto digitsOnly = [](QStringView s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (!digitsOnly(view.left(colon)) || !digitsOnly(view.mid(colon + 1)))
        return std::nullopt;
    const int h = view.left(colon).toInt(&okHours);
    const int m = view.mid(colon + 1).toInt(&okMinutes);
    if (!okHours || !okMinutes || h > kMaxTypedHours || m > 59)
        return std::nullopt;
    return (h * 60.0 + m) / 1440.0;
}

QString exportBonnen(Dataset &bontable, const QString &folder, const SpreadsheetProgress &progress, QStringList *cut)
{
    bontable.checkBrowseMode();
    const QString path = folder + kExportBonnen;
    // The work-order overview is the long list, and it is not read back by the program.
    SheetWriter sheet(path, SheetWriter::Texts::Inline);
    writeHeadings(sheet, {{1, u"Bonnr"},
                          {2, u"Datum"},
                          {3, u"Monteur"},
                          {4, u"Projectnr"},
                          {5, u"Opdrachtgever"},
                          {6, u"Werktijd"},
                          {8, u"Overwerk"},
                          {10, u"Reistijd"},
                          {12, u"KM"}});

    QStringList fields{QStringLiteral("bonnr"), QStringLiteral("datum"), QStringLiteral("monteur"),
                       QStringLiteral("projectnr"), QStringLiteral("opdrachtgever")};
    constexpr int kTextFields = 5;
    for (const char *week : {"werk", "over", "reis", "km"})
        for (int day = 1; day <= 7; ++day)
            fields << QStringLiteral("%1%2").arg(QLatin1StringView(week)).arg(day);
    constexpr int kWeekFields = kTextFields;
    for (const char *rate : {"uurprijswerk", "uurprijsover", "uurprijsreis", "kmprijs"})
        fields << QLatin1StringView(rate);
    constexpr int kRateFields = kWeekFields + 4 * 7;

    // Columns F to M: for work, overtime and travel the hours and their amount, then the kilometres
    // and theirs. The totals row sums what the cells hold.
    std::array<double, 8> totals{};
    const qint64 total = bontable.recordCount();
    QSqlQuery q = bontable.selectList(fields);
    int row = kFirstDataRow - 1;
    while (q.next()) {
        ++row;
        // Number, date, mechanic, project number, client.
        sheet.text(row, 1, textOf(q.value(0)), SheetWriter::Look::Text);
        sheet.date(row, 2, textOf(q.value(1)));
        sheet.text(row, 3, textOf(q.value(2)));
        sheet.text(row, 4, textOf(q.value(3)), SheetWriter::Look::Text);
        sheet.text(row, 5, textOf(q.value(4)));
        for (int kind = 0; kind < 4; ++kind) {
            double sum = 0.0;
            for (int day = 0; day < 7; ++day)
                sum += numberOf(q.value(kWeekFields + kind * 7 + day));
            const double amount = sum * numberOf(q.value(kRateFields + kind));
            const int col = 6 + kind * 2;
            if (kind < 3) {
                const QString text = hoursText(sum);
                sheet.hours(row, col, text);
                totals[static_cast<std::size_t>(kind * 2)] += typedHoursValue(text).value_or(0.0);
            } else {
                sheet.number(row, col, sum);
                totals[static_cast<std::size_t>(kind * 2)] += sum;
            }
            sheet.number(row, col + 1, amount, SheetWriter::Look::Money);
            totals[static_cast<std::size_t>(kind * 2 + 1)] += amount;
        }
        if (!reportProgress(progress, row - kFirstDataRow + 1, total))
            return standOnCancelled(bontable, row - kFirstDataRow);
    }
    checkRead(bontable, q);

    const int stop = row;
    const int totalsRow = stop + 2;
    for (int i = 0; i < 8; ++i) {
        const int col = 6 + i;
        const QString letter = columnLetter(col);
        const bool hours = col == 6 || col == 8 || col == 10;
        sheet.formula(totalsRow, col, QStringLiteral("=SUM(%1%2:%1%3)").arg(letter).arg(kFirstDataRow).arg(stop),
                      totals[static_cast<std::size_t>(i)], hours ? SheetWriter::Look::Hours : SheetWriter::Look::Plain);
    }
    sheet.commit();
    if (cut)
        *cut = sheet.cutTexts();
    standOnLast(bontable);
    return path;
}

QString exportOpdrachtgevers(Dataset &table, const QString &folder, const SpreadsheetProgress &progress,
                             QStringList *cut)
{
    using L = SheetWriter::Look;
    // Numbers that are names (postcode, telephone, VAT and debtor numbers) stay text.
    static const std::array<std::tuple<const char16_t *, const char *, L>, 11> kColumns{{
        {u"Naam", "naam", L::Plain},
        {u"Contactpers", "contactpers", L::Plain},
        {u"Email", "email", L::Plain},
        {u"Adres", "adres", L::Plain},
        {u"PC", "pc", L::Text},
        {u"Plaats", "plaats", L::Plain},
        {u"Land", "land", L::Plain},
        {u"Telnr", "telnr", L::Text},
        {u"Mobnr", "mobnr", L::Text},
        {u"BTWnr", "btwnr", L::Text},
        {u"Debnr", "debnr", L::Text},
    }};
    const QString path = folder + kExportOpdrachtgevers;
    // Shared texts: an exported list can be imported again.
    SheetWriter sheet(path, SheetWriter::Texts::Shared);
    for (std::size_t c = 0; c < kColumns.size(); ++c)
        sheet.text(1, static_cast<int>(c) + 1, QString::fromUtf16(std::get<0>(kColumns[c])));

    // Each client passed gets its move handlers run, as in a walk by hand through the list.
    const qint64 total = table.recordCount();
    int row = kFirstDataRow - 1;
    for (table.first(); !table.eof(); table.next()) {
        ++row;
        for (std::size_t c = 0; c < kColumns.size(); ++c)
            sheet.text(row, static_cast<int>(c) + 1, textOf(table.value(QLatin1StringView(std::get<1>(kColumns[c])))),
                       std::get<2>(kColumns[c]));
        if (!reportProgress(progress, row - kFirstDataRow + 1, total))
            return {};
    }
    sheet.commit();
    if (cut)
        *cut = sheet.cutTexts();
    return path;
}

QString exportOnderdelen(Dataset &table, const QString &folder, const SpreadsheetProgress &progress, QStringList *cut)
{
    table.checkBrowseMode();
    const QString path = folder + kExportOnderdelen;
    SheetWriter sheet(path, SheetWriter::Texts::Shared);
    writeHeadings(sheet, {{1, u"Bestelnr"}, {2, u"Omschr"}, {3, u"Prijs"}});
    const qint64 total = table.recordCount();
    QSqlQuery q = table.selectList({QStringLiteral("bestelnr"), QStringLiteral("omschr"), QStringLiteral("prijs")});
    int row = kFirstDataRow - 1;
    while (q.next()) {
        ++row;
        sheet.text(row, 1, textOf(q.value(0)), SheetWriter::Look::Text);
        sheet.text(row, 2, textOf(q.value(1)));
        sheet.number(row, 3, numberOf(q.value(2)));
        if (!reportProgress(progress, row - kFirstDataRow + 1, total))
            return standOnCancelled(table, row - kFirstDataRow);
    }
    checkRead(table, q);
    sheet.commit();
    if (cut)
        *cut = sheet.cutTexts();
    standOnLast(table);
    return path;
}

} // namespace klusvel
