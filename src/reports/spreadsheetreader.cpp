/*
 * Reads the first sheet of a workbook file into a SheetData of texts, and picks the reader by the
 * file's leading bytes: a zip archive goes to liborcus as .xlsx or .ods, and a compound file goes
 * to freexl as .xls. Both paths feed one Collector. It applies the cancel flag, the row cut-off
 * and the cell limit, and stores each non-empty value through SheetData::set with 1-based
 * coordinates. For liborcus, a Factory hands out one shared-string table, an address resolver and
 * one SheetReceiver per sheet. A receiver for any sheet after the first throws StopReading, which
 * readZipWorkbook treats as a normal end. File, part, string and cell limits are checked before or
 * during the read, and every failure becomes an Error carrying a message for the user.
 */
#include "reports/spreadsheetreader.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

#include <freexl.h>
#include <orcus/format_detection.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include "data/errors.h"

namespace klusvel {

namespace ss = orcus::spreadsheet;

namespace {

// Limits that keep a hostile or huge workbook from taking the machine's memory: the file read
// into memory, the texts of its string table, and the cells kept of sheet 1.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
// The reader unpacks each part of an .xlsx or .ods archive whole before parsing it.
constexpr quint64 kMaxPartBytes = 96ULL * 1024 * 1024;
constexpr std::size_t kMaxStringBytes = 128U * 1024 * 1024;
constexpr std::size_t kMaxCells = 2'000'000;

// Native separators make the path in messages look the way the platform shows it, with backslashes
// on Windows.
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

// None of these helpers returns: each throws Error with a Dutch message that names the file, so a
// caller can use one as the last step of a failed check.
[[noreturn]] void notAWorkbook(const QString &path)
{
    throw Error(QStringLiteral("Het bestand %1 is geen werkboek (.xlsx, .ods of .xls).").arg(shown(path)));
}

// The reason goes in brackets at the end and may be a library's own exception text.
[[noreturn]] void damaged(const QString &path, const QString &why)
{
    throw Error(QStringLiteral("Het werkboek %1 kan niet gelezen worden; het is beschadigd of onvolledig (%2).")
                    .arg(shown(path), why));
}

[[noreturn]] void encrypted(const QString &path)
{
    throw Error(QStringLiteral("Het werkboek %1 is met een wachtwoord beveiligd. Sla het zonder wachtwoord op en "
                               "probeer het opnieuw.")
                    .arg(shown(path)));
}

[[noreturn]] void tooLarge(const QString &path)
{
    throw Error(QStringLiteral("Het werkboek %1 is te groot om in te lezen.").arg(shown(path)));
}

// Ends the read once sheet 1 has been taken in.
struct StopReading {};

// An invalid date leaves only the time, and midnight leaves only the date. So 2021-3-5 at 0:00:00
// gives "5-3-2021", and 2021-3-5 at 9:05:00 gives "5-3-2021 9:05:00", with the hour unpadded. An
// invalid date at midnight gives an empty text, which Collector::put then drops.
QString dateTimeText(int year, int month, int day, int hour, int minute, int second)
{
    // As a Dutch spreadsheet program's value turns into text: "5-3-2021", with the time when
    // there is one.
    QString text = QDate(year, month, day).isValid() ? QStringLiteral("%1-%2-%3").arg(day).arg(month).arg(year)
                                                     : QString();
    if (hour != 0 || minute != 0 || second != 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(" "))
                + QStringLiteral("%1:%2:%3").arg(hour).arg(minute, 2, 10, QLatin1Char('0')).arg(second, 2, 10, QLatin1Char('0'));
    return text;
}

/// Collects sheet 1 from the callbacks of either reader.
class Collector {
public:
    // The control may be null; then no cancel check is made and no progress is kept.
    Collector(const QString &path, SheetReadControl *control) : m_path(path), m_control(control) {}

    // The checks run in a fixed order. Cancel comes first, so a cancelled read stops even on empty
    // cells. Next comes the row cut-off, which marks the sheet truncated and ends the read at the
    // first cell of 0-based row kMaxSheetRows, the 10001st row. Then empty texts are dropped
    // without being counted. Only after that does the cell limit count the cell.
    void put(int row, int col, QString text) // 0-based, as the readers count
    {
        if (m_control && m_control->cancel.load(std::memory_order_relaxed))
            throw SheetReadCancelled();
        if (row >= kMaxSheetRows) {
            m_sheet.setTruncated();
            throw StopReading();
        }
        if (text.isEmpty())
            return;
        // Only stored cells are counted, so more than kMaxCells non-empty cells makes the whole
        // read fail with tooLarge instead of being cut off.
        if (++m_cells > kMaxCells)
            tooLarge(m_path);
        m_sheet.set(row + 1, col + 1, std::move(text));
        // Progress is the 1-based row of the last stored cell, which another thread may poll.
        if (m_control)
            m_control->rowsRead.store(row + 1, std::memory_order_relaxed);
    }

    // Takes 0-based coordinates, the same as put, so that fill_down_cells can copy a cell that is
    // already stored.
    QString cell(int row, int col) const { return m_sheet.cell(row + 1, col + 1); }
    // Moves the sheet out and leaves the collector's copy moved-from, so it is called once, after
    // the read.
    SheetData take() { return std::move(m_sheet); }
    const QString &path() const { return m_path; }

private:
    QString m_path;
    SheetReadControl *m_control;
    SheetData m_sheet;
    // Non-empty cells stored so far, counted against kMaxCells.
    std::size_t m_cells = 0;
};

/// The string table of an .xlsx or .ods file: all texts in one block, each found by its start.
class SharedStrings final : public ss::iface::import_shared_strings {
public:
    // The collector is kept only for its path, which tooLarge needs.
    explicit SharedStrings(Collector &collector) : m_collector(collector) {}

    // Entry i runs from m_starts[i] to the next start, or to the end of the block for the last
    // entry. With starts 0 and 3 for "abc" and "de", index 1 gives bytes 3 to 5, which is "de". An
    // index that was never handed out gives an empty text.
    QString at(std::size_t index) const
    {
        if (index >= m_starts.size())
            return {};
        const std::size_t begin = m_starts[index];
        const std::size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_text.size();
        return QString::fromUtf8(m_text.data() + begin, static_cast<qsizetype>(end - begin));
    }

    // The string is refused before it is stored if the block would pass kMaxStringBytes. Otherwise
    // its start is recorded and its index returned. Indices count up from 0 in arrival order and
    // are the ids that set_string later receives.
    std::size_t append(std::string_view s) override
    {
        if (m_text.size() + s.size() > kMaxStringBytes)
            tooLarge(m_collector.path());
        m_starts.push_back(m_text.size());
        m_text.append(s);
        return m_starts.size() - 1;
    }
    // add takes the same path, so a duplicate string gets its own index.
    std::size_t add(std::string_view s) override { return append(s); }
    // Formatting of rich-text runs is ignored; only their text is kept.
    void set_segment_font(std::size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    // The runs of one rich-text string are joined in m_segments, under the same byte limit.
    void append_segment(std::string_view s) override
    {
        if (m_segments.size() + s.size() > kMaxStringBytes)
            tooLarge(m_collector.path());
        m_segments.append(s);
    }
    // The joined runs become one ordinary entry, and the buffer is cleared for the next string.
    std::size_t commit_segments() override
    {
        const std::size_t index = append(m_segments);
        m_segments.clear();
        return index;
    }

private:
    Collector &m_collector;
    std::string m_text;
    std::vector<std::size_t> m_starts;
    std::string m_segments;
};

/// A formula cell counts with its last result.
class FormulaResult final : public ss::iface::import_formula {
public:
    explicit FormulaResult(Collector &collector) : m_collector(collector) {}

    // Each formula cell starts here. Clearing the result means a formula with no result stores
    // nothing, because put drops empty texts.
    void set_position(ss::row_t row, ss::col_t col) override
    {
        m_row = row;
        m_col = col;
        m_result.clear();
    }
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(std::size_t) override {}
    void set_result_string(std::string_view value) override
    {
        m_result = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    }
    void set_result_value(double value) override { m_result = sheetNumberText(value); }
    // Booleans become "True" and "False", the same as in SheetReceiver::set_bool.
    void set_result_bool(bool value) override { m_result = value ? QStringLiteral("True") : QStringLiteral("False"); }
    void set_result_empty() override { m_result.clear(); }
    // Stores straight through the collector; the sheet check was made when get_formula handed out
    // this object.
    void commit() override { m_collector.put(static_cast<int>(m_row), static_cast<int>(m_col), std::move(m_result)); }

private:
    Collector &m_collector;
    ss::row_t m_row = 0;
    ss::col_t m_col = 0;
    QString m_result;
};

/// Sheet 1 goes into the collector. A cell of any later sheet means sheet 1 is complete (the
/// readers take the sheets in order), so the read stops there.
class SheetReceiver final : public ss::iface::import_sheet {
public:
    // first is true only for the sheet with index 0; every other receiver refuses all cells.
    SheetReceiver(Collector &collector, const SharedStrings &strings, bool first)
        : m_collector(collector), m_strings(strings), m_formula(collector), m_first(first)
    {
    }

    // Checking here means a formula on a later sheet ends the read before any of its results
    // arrive.
    ss::iface::import_formula *get_formula() override
    {
        check();
        return &m_formula;
    }
    // Text whose type the reader leaves open is stored as given, with no number parsing.
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        put(row, col, QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    }
    // The id indexes the factory's single SharedStrings table; an unknown id gives an empty cell.
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override
    {
        put(row, col, m_strings.at(sindex));
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override { put(row, col, sheetNumberText(value)); }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        put(row, col, value ? QStringLiteral("True") : QStringLiteral("False"));
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override
    {
        // The integer cast drops fractions of a second, so 7.9 seconds shows as 07.
        put(row, col, dateTimeText(year, month, day, hour, minute, static_cast<int>(second)));
    }
    void set_format(ss::row_t, ss::col_t, std::size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, std::size_t) override {}
    // Copies the source cell's stored text into the range_size rows below it, in the same column.
    // A source at 0-based row 2 with range_size 3 fills rows 3, 4 and 5. Each copy goes through
    // put, so the row cut-off and the cell limit still apply, and an empty source adds nothing.
    void fill_down_cells(ss::row_t src_row, ss::col_t src_col, ss::row_t range_size) override
    {
        check();
        const QString text = m_collector.cell(static_cast<int>(src_row), static_cast<int>(src_col));
        for (ss::row_t i = 1; i <= range_size; ++i)
            m_collector.put(static_cast<int>(src_row + i), static_cast<int>(src_col), text);
    }
    // Reports the largest grid an .xlsx sheet can have, 1048576 rows by 16384 columns, whatever
    // the sheet's real size.
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    // Throwing, not ignoring, is what ends the parse early: StopReading unwinds out of the library
    // to readZipWorkbook.
    void check() const
    {
        if (!m_first)
            throw StopReading();
    }
    void put(ss::row_t row, ss::col_t col, QString text)
    {
        check();
        m_collector.put(static_cast<int>(row), static_cast<int>(col), std::move(text));
    }

    Collector &m_collector;
    const SharedStrings &m_strings;
    FormulaResult m_formula;
    bool m_first;
};

/// Cell addresses in A1 notation ("B7", "$AA$12"), as .xlsx files give them.
class A1Resolver final : public ss::iface::import_reference_resolver {
public:
    // "$AA$12" works out as follows. The first '$' is skipped, and the letters give 1, then 1*26+1
    // = 27. The second '$' is skipped, and the digits give 12. The result is row 11, column 26,
    // both 0-based. Only capital letters count. The loops stop growing once the column passes
    // 16384 or the row passes 1048576, and the characters left over then fail the end check.
    ss::src_address_t resolve_address(std::string_view address) override
    {
        ss::src_address_t a{0, 0, 0};
        std::size_t i = 0;
        if (i < address.size() && address[i] == '$')
            ++i;
        long col = 0;
        const std::size_t letters = i;
        while (i < address.size() && address[i] >= 'A' && address[i] <= 'Z' && col <= 16384)
            col = col * 26 + (address[i++] - 'A' + 1);
        if (i < address.size() && address[i] == '$')
            ++i;
        long row = 0;
        const std::size_t digits = i;
        while (i < address.size() && address[i] >= '0' && address[i] <= '9' && row <= 1048576)
            row = row * 10 + (address[i++] - '0');
        // An address is refused if it has no letters, no digits, trailing characters or a zero
        // value. The std::invalid_argument reaches readZipWorkbook, which reports it as damage.
        if (i == letters || i == digits || i != address.size() || col == 0 || row == 0)
            throw std::invalid_argument("invalid cell address " + std::string(address));
        a.row = static_cast<ss::row_t>(row - 1);
        a.column = static_cast<ss::col_t>(col - 1);
        return a;
    }

    // An address without a colon becomes a one-cell range; in "A1:B2" each side is resolved
    // separately.
    ss::src_range_t resolve_range(std::string_view range) override
    {
        const std::size_t colon = range.find(':');
        if (colon == std::string_view::npos) {
            const ss::src_address_t a = resolve_address(range);
            return {a, a};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

class Factory final : public ss::iface::import_factory {
public:
    // m_strings is built with the collector and lives inside the factory, so each SheetReceiver's
    // reference to it lasts as long as the factory, which must outlive the read.
    explicit Factory(Collector &collector) : m_collector(collector), m_strings(collector) {}

    ss::iface::import_shared_strings *get_shared_strings() override { return &m_strings; }
    ss::iface::import_reference_resolver *get_reference_resolver(ss::formula_ref_context_t) override
    {
        return &m_resolver;
    }
    // Receivers are kept in the order the reader appends them, with each name at the same
    // position, so get_sheet by name and get_sheet by index find the same object.
    ss::iface::import_sheet *append_sheet(ss::sheet_t index, std::string_view name) override
    {
        m_sheets.push_back(std::make_unique<SheetReceiver>(m_collector, m_strings, index == 0));
        m_names.emplace_back(name);
        return m_sheets.back().get();
    }
    // Names must match exactly; an unknown name gives null.
    ss::iface::import_sheet *get_sheet(std::string_view name) override
    {
        const auto it = std::find(m_names.begin(), m_names.end(), name);
        return it == m_names.end() ? nullptr : m_sheets[static_cast<std::size_t>(it - m_names.begin())].get();
    }
    ss::iface::import_sheet *get_sheet(ss::sheet_t index) override
    {
        // A negative or too large index gives null.
        return index >= 0 && static_cast<std::size_t>(index) < m_sheets.size()
                   ? m_sheets[static_cast<std::size_t>(index)].get()
                   : nullptr;
    }
    void finalize() override {}

private:
    Collector &m_collector;
    SharedStrings m_strings;
    A1Resolver m_resolver;
    std::vector<std::unique_ptr<SheetReceiver>> m_sheets;
    std::vector<std::string> m_names;
};

// Reads four bytes at `at` as a little-endian number, the way zip fields are stored; the caller
// must make sure at + 4 lies within b.
quint32 le32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The two-byte form, with the same precondition.
quint16 le16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return static_cast<quint16>(p[0] | p[1] << 8);
}

// Looks at the archive's directory before anything is unpacked: a cut-off archive has no
// directory, and a part that unpacks to more than the limit (a very long sheet, or an archive made
// to blow up) is refused rather than filling the memory.
void checkZipDirectory(const QString &path, const QByteArray &content)
{
    static const QByteArray endOfDirectory("PK\x05\x06", 4);
    // The end record is 22 bytes plus a comment of at most 65535 bytes, so it must start within
    // the last 65558 bytes. A signature found earlier, or one with fewer than 22 bytes after it,
    // means the tail of the file is missing.
    const qsizetype searchFrom = std::max<qsizetype>(0, content.size() - (65536 + 22));
    const qsizetype end = content.lastIndexOf(endOfDirectory);
    if (end < searchFrom || end + 22 > content.size())
        damaged(path, QStringLiteral("zip-archief zonder einde"));
    // The entry count and the start offset of the directory are read from the end record.
    const int entries = le16(content, end + 10);
    qsizetype at = le32(content, end + 16);
    for (int i = 0; i < entries; ++i) {
        // Each directory entry must lie wholly inside the file and open with the entry signature
        // before any of its fields is used.
        if (at < 0 || at + 46 > content.size() || le32(content, at) != 0x02014b50)
            damaged(path, QStringLiteral("zip-archief met een kapotte inhoudsopgave"));
        // The field at offset 24 is the part's unpacked size.
        if (le32(content, at + 24) > kMaxPartBytes) // 0xFFFFFFFF (zip64) counts as too large too
            tooLarge(path);
        // Steps over the fixed 46-byte entry and its name, extra and comment fields to reach the
        // next entry.
        at += 46 + le16(content, at + 28) + le16(content, at + 30) + le16(content, at + 32);
    }
}

SheetData readZipWorkbook(const QString &path, const QByteArray &content, SheetReadControl *control)
{
    // The directory check comes first, so a cut-off or oversized archive fails before the library
    // unpacks anything.
    checkZipDirectory(path, content);
    const auto *bytes = reinterpret_cast<const unsigned char *>(content.constData());
    const orcus::format_t format = orcus::detect(bytes, static_cast<std::size_t>(content.size()));
    if (format != orcus::format_t::xlsx && format != orcus::format_t::ods)
        notAWorkbook(path); // a whole archive that holds something else
    Collector collector(path, control);
    Factory factory(collector);
    std::unique_ptr<orcus::iface::import_filter> filter;
    if (format == orcus::format_t::xlsx)
        filter = std::make_unique<orcus::orcus_xlsx>(&factory);
    else
        filter = std::make_unique<orcus::orcus_ods>(&factory);
    // StopReading is the normal end after sheet 1. Cancellation and Error messages pass through
    // unchanged. Any other library exception is reported as damage, with its own text.
    try {
        filter->read_stream(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    } catch (const StopReading &) {
    } catch (const SheetReadCancelled &) {
        throw;
    } catch (const Error &) {
        throw;
    } catch (const std::exception &e) {
        damaged(path, QString::fromUtf8(e.what()));
    }
    return collector.take();
}

// The directory of a compound file names its streams in UTF-16; an encrypted .xlsx is a compound
// file with an "EncryptionInfo" stream instead of a zip archive.
bool hasStream(const QByteArray &content, const char16_t *name)
{
    // Searches the whole file for the name's UTF-16 code units as raw bytes, so a match anywhere
    // in the content counts, not only one in the directory.
    const QString n = QString::fromUtf16(name);
    const QByteArray utf16(reinterpret_cast<const char *>(n.utf16()), n.size() * 2);
    return content.contains(utf16);
}

// Closes the freexl handle on every way out of readXls, thrown errors included.
struct FreexlHandle {
    const void *handle = nullptr;
    ~FreexlHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

SheetData readXls(const QString &path, const QByteArray &content, SheetReadControl *control)
{
    // Encryption is checked on the bytes before freexl opens the file, so the user gets the
    // password message and not a library error.
    if (hasStream(content, u"EncryptionInfo"))
        encrypted(path);
    FreexlHandle xls;
    // freexl opens the file by its path, with the name in the file system's encoding.
    const int opened = freexl_open(QFile::encodeName(path).constData(), &xls.handle);
    if (opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND)
        notAWorkbook(path); // another kind of compound file, such as an old word-processor document
    if (opened != FREEXL_OK)
        damaged(path, QStringLiteral("freexl %1").arg(opened));
    unsigned int password = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        encrypted(path);
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Only worksheet 0 is selected, and its dimensions bound the loops below.
    if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
        damaged(path, QStringLiteral("geen eerste blad"));
    Collector collector(path, control);
    // Only StopReading is caught here, so the row cut-off still returns the rows read, while
    // cancellation and Error go on to the caller.
    try {
        // Every cell in the grid is requested, empty ones included. put drops their empty texts
        // but still applies the cancel check and the row cut-off to them.
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value{};
                if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK)
                    damaged(path, QStringLiteral("cel %1,%2").arg(r + 1).arg(c + 1));
                QString text;
                // Cell types not listed here leave an empty text, which stores nothing.
                switch (value.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(value.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = sheetNumberText(value.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_TIME:
                    text = QString::fromUtf8(value.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME: {
                    // freexl gives dates as ISO text: "2021-03-05 14:07:00" becomes "5-3-2021
                    // 14:07:00", and text that does not parse as a date is kept as it is.
                    const QString iso = QString::fromUtf8(value.value.text_value);
                    const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
                    const QTime t = iso.size() > 10 ? QTime::fromString(iso.mid(11), Qt::ISODate) : QTime();
                    text = d.isValid() ? dateTimeText(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second())
                                       : iso;
                    break;
                }
                default:
                    break;
                }
                collector.put(static_cast<int>(r), c, std::move(text));
            }
        }
    } catch (const StopReading &) {
    }
    return collector.take();
}

} // namespace

// Rows and columns are 1-based. Anything outside the stored rows, or below column 1, gives an
// empty text. Each row's cells are sorted by column, so a binary search finds the cell, and a gap
// also gives an empty text.
QString SheetData::cell(int row, int col) const
{
    if (row < 1 || row > rowCount() || col < 1)
        return {};
    const auto &cells = m_rows[static_cast<std::size_t>(row - 1)];
    const auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                     [](const std::pair<int, QString> &c, int wanted) { return c.first < wanted; });
    return it != cells.end() && it->first == col ? it->second : QString();
}

// Row and column must be at least 1. Missing rows are created empty up to row, so a sheet whose
// first value is in row 5 has four empty rows before it.
void SheetData::set(int row, int col, QString text)
{
    if (static_cast<std::size_t>(row) > m_rows.size())
        m_rows.resize(static_cast<std::size_t>(row));
    auto &cells = m_rows[static_cast<std::size_t>(row - 1)];
    // Cells come left to right; only a filled-down range can come out of order.
    auto it = cells.end();
    // When the column is past the last stored one, appending keeps the sorted order. Only
    // otherwise is the place searched for, and an equal column is overwritten instead of
    // duplicated.
    if (!cells.empty() && cells.back().first >= col)
        it = std::lower_bound(cells.begin(), cells.end(), col,
                              [](const std::pair<int, QString> &c, int wanted) { return c.first < wanted; });
    if (it != cells.end() && it->first == col)
        it->second = std::move(text);
    else
        cells.insert(it, {col, std::move(text)});
    // The column count is the widest column ever set, not the width of any one row.
    m_columns = std::max(m_columns, col);
}

// Gives at most 15 significant digits in Qt's shortest form. The point becomes a comma and "e+"
// becomes "E", so 12.5 gives "12,5", and 1e20, which Qt writes as "1e+20", gives "1E20". A
// negative exponent keeps its minus and only the e is capitalised.
QString sheetNumberText(double value)
{
    QString text = QString::number(value, 'g', 15);
    text.replace(u'.', u',');
    text.replace(QStringLiteral("e+"), QStringLiteral("E"));
    text.replace(u'e', u'E');
    return text;
}

SheetData readSheet(const QString &path, SheetReadControl *control)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Het bestand %1 kan niet geopend worden: %2").arg(shown(path), file.errorString()));
    // The size is checked before reading, so a file over the limit is refused without being
    // loaded.
    if (file.size() > kMaxFileBytes)
        tooLarge(path);
    const QByteArray content = file.readAll();
    // A read that returns fewer bytes than the file's size counts as damage.
    if (content.size() != file.size())
        damaged(path, file.errorString());
    // The type is chosen from the leading signature alone; anything else, an empty file included,
    // ends in notAWorkbook.
    static const QByteArray zipMagic("PK\x03\x04", 4);
    static const QByteArray compoundMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (content.startsWith(zipMagic))
        return readZipWorkbook(path, content, control);
    if (content.startsWith(compoundMagic))
        return readXls(path, content, control);
    notAWorkbook(path);
}

} // namespace klusvel
