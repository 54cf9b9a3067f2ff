#include "reports/spreadsheetexport.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include "data/dataset.h"
#include "data/errors.h"
#include "data/conversies.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

// The notations a Dutch spreadsheet program shows as "#.##0,00" and "[u]:mm": a workbook stores
// its number formats in the program-neutral notation.
constexpr const char *kMoneyFormat = "#,##0.00";
constexpr const char *kHoursFormat = "[h]:mm";

// The longest hours a spreadsheet program takes as a time when they are typed in; longer input
// stays text.
constexpr int kMaxTypedHours = 9999;

[[noreturn]] void throwWriteError(const QString &path, lxw_error error)
{
    throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error))));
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
        if (!m_sheet || !m_money || !m_hours)
            throwWriteError(target, LXW_ERROR_MEMORY_MALLOC_FAILED);
        format_set_num_format(m_money, kMoneyFormat);
        format_set_num_format(m_hours, kHoursFormat);
    }

    ~SheetWriter()
    {
        if (m_workbook)
            workbook_close(m_workbook); // writes the temporary file, which QTemporaryFile removes
    }

    SheetWriter(const SheetWriter &) = delete;
    SheetWriter &operator=(const SheetWriter &) = delete;

    enum class Look { Plain, Money, Hours };

    /// Rows and columns count from 1, as the sheet shows them.
    void text(int row, int col, const QString &value)
    {
        check(worksheet_write_string(m_sheet, cell(row), column(col), value.toUtf8().constData(), nullptr));
    }

    void number(int row, int col, double value, Look look = Look::Plain)
    {
        check(worksheet_write_number(m_sheet, cell(row), column(col), value, format(look)));
    }

    /// An hours text as a spreadsheet program would take it when typed in.
    void hours(int row, int col, const QString &value)
    {
        if (const auto time = typedHoursValue(value))
            number(row, col, *time, Look::Hours);
        else
            text(row, col, value);
    }

    /// A formula with its result, so that a program that does not recalculate on opening shows
    /// the right total too.
    void formula(int row, int col, const QString &formula, double result, Look look = Look::Plain)
    {
        check(worksheet_write_formula_num(m_sheet, cell(row), column(col), formula.toUtf8().constData(),
                                          format(look), result));
    }

    /// Finishes the workbook and puts it in place of the target.
    void commit()
    {
        lxw_workbook *workbook = std::exchange(m_workbook, nullptr);
        if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
            throwWriteError(m_target, error);
        std::error_code ec;
        std::filesystem::rename(m_tempName.constData(), QFile::encodeName(m_target).constData(), ec);
        if (ec)
            throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_target), QString::fromLocal8Bit(ec.message())));
    }

private:
    static lxw_row_t cell(int row) { return static_cast<lxw_row_t>(row - 1); }
    static lxw_col_t column(int col) { return static_cast<lxw_col_t>(col - 1); }
    lxw_format *format(Look look) const
    {
        switch (look) {
        case Look::Money:
            return m_money;
        case Look::Hours:
            return m_hours;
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

    QString m_target;
    QTemporaryFile m_temp;
    QByteArray m_tempName;
    QByteArray m_tmpdir;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_hours = nullptr;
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

QString columnLetter(int col) { return QString(QChar(u'A' + col - 1)); }

} // namespace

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

QString exportBonnen(Dataset &bontable, const QString &folder, const SpreadsheetProgress &progress)
{
    bontable.checkBrowseMode();
    const QString path = folder + kExportBonnen;
    // The work-order overview is the long list, and it is not read back by the program.
    SheetWriter sheet(path, SheetWriter::Texts::Inline);
    writeHeadings(sheet, {{1, u"Bonnr"}, {2, u"Datum"}, {3, u"Monteur"}, {4, u"Projectnr"}, {5, u"Opdrachtgever"},
                          {6, u"Werktijd"}, {8, u"Overwerk"}, {10, u"Reistijd"}, {12, u"KM"}});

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
        for (int f = 0; f < kTextFields; ++f)
            sheet.text(row, f + 1, textOf(q.value(f)));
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
    standOnLast(bontable);
    return path;
}

QString exportOpdrachtgevers(Dataset &table, const QString &folder, const SpreadsheetProgress &progress)
{
    static const std::array<std::pair<const char16_t *, const char *>, 11> kColumns{{
        {u"Naam", "naam"},
        {u"Contactpers", "contactpers"},
        {u"Email", "email"},
        {u"Adres", "adres"},
        {u"PC", "pc"},
        {u"Plaats", "plaats"},
        {u"Land", "land"},
        {u"Telnr", "telnr"},
        {u"Mobnr", "mobnr"},
        {u"BTWnr", "btwnr"},
        {u"Debnr", "debnr"},
    }};
    const QString path = folder + kExportOpdrachtgevers;
    // Shared texts: an exported list can be imported again.
    SheetWriter sheet(path, SheetWriter::Texts::Shared);
    for (std::size_t c = 0; c < kColumns.size(); ++c)
        sheet.text(1, static_cast<int>(c) + 1, QString::fromUtf16(kColumns[c].first));

    // Each client passed gets its move handlers run, as in a walk by hand through the list.
    const qint64 total = table.recordCount();
    int row = kFirstDataRow - 1;
    for (table.first(); !table.eof(); table.next()) {
        ++row;
        for (std::size_t c = 0; c < kColumns.size(); ++c)
            sheet.text(row, static_cast<int>(c) + 1, textOf(table.value(QLatin1StringView(kColumns[c].second))));
        if (!reportProgress(progress, row - kFirstDataRow + 1, total))
            return {};
    }
    sheet.commit();
    return path;
}

QString exportOnderdelen(Dataset &table, const QString &folder, const SpreadsheetProgress &progress)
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
        sheet.text(row, 1, textOf(q.value(0)));
        sheet.text(row, 2, textOf(q.value(1)));
        sheet.number(row, 3, numberOf(q.value(2)));
        if (!reportProgress(progress, row - kFirstDataRow + 1, total))
            return standOnCancelled(table, row - kFirstDataRow);
    }
    checkRead(table, q);
    sheet.commit();
    standOnLast(table);
    return path;
}

} // namespace klusvel
