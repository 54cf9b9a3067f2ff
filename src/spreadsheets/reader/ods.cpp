// .ods: the first table of content.xml. Covered cells of a merged range count as columns; a cell's
// value comes from its value attributes (the stored result for a formula), its text from its
// paragraphs with their spaces, tabs and line breaks as a spreadsheet program shows them.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "archive.h"
#include "workbookreader.h"

namespace workbookreader {

namespace {

// Column bound: endCell clamps both the column and each repeat to it, so no cell is written at
// column 16384 or beyond (0-based).
constexpr int kMaxColumns = 16384;

// One non-empty cell of the current row, kept until the row's end, because the row's repeat count
// decides how many rows it is written to.
struct Cell {
    int col;
    bool isNumber;
    double number;
    std::string text;
};

// Counts element depth on every start and end, so that m_tableDepth and m_skipDepth, both taken
// from that count, mark where the first table ends and where a skipped element ends.
class ContentHandler final : public XmlHandler {
public:
    explicit ContentHandler(Sink &sink) : m_sink(sink) {}

    void start(std::string_view name, const XmlAttributes &a) override
    {
        ++m_depth;
        // While skipping, only the depth is counted, until the skipped element's own end clears
        // m_skipDepth.
        if (m_skipDepth)
            return;
        if (name == "table") {
            if (m_tableDepth == 0 && !m_tableDone) {
                m_tableDepth = m_depth;
            } else {
                m_skipDepth = m_depth; // a table inside a cell, or a later sheet
            }
            return;
        }
        if (m_tableDepth == 0)
            return;
        if (name == "annotation") {
            m_skipDepth = m_depth;
        } else if (name == "table-row") {
            // Capped at 1 << 20; endRow adds the whole count at once for a row without cells, and
            // writes a row with cells once per repeat until kMaxRows.
            m_rowRepeat = repeat(a, "number-rows-repeated", 1 << 20);
            // The previous row's cells were already written at its end.
            m_cells.clear();
            m_col = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            startCell(a);
        } else if (m_inCell) {
            startText(name, a);
        }
    }

    void end(std::string_view name) override
    {
        // The depth of the element being closed, taken before the decrement, so it matches the
        // values stored when the element started.
        const int depth = m_depth--;
        if (m_skipDepth) {
            if (depth == m_skipDepth)
                m_skipDepth = 0;
            return;
        }
        if (m_tableDepth == 0)
            return;
        if (depth == m_tableDepth) {
            m_tableDepth = 0;
            m_tableDone = true;
            // Ends the parse at the end of the first table, so nothing after it is read.
            throw StopParsing();
        }
        if (name == "table-row") {
            endRow();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            endCell();
        } else if (m_inCell && (name == "p" || name == "h")) {
            m_inParagraph = false;
        }
    }

    void text(std::string_view s) override
    {
        // Characters outside a paragraph, such as those between two p elements of a cell, are
        // dropped.
        if (m_skipDepth || !m_inParagraph)
            return;
        // Runs of white space in a paragraph's characters show as one space, also at its start
        // and its end, as spreadsheet programs show them; further spaces are written as
        // <text:s/>, tabs and line breaks as elements.
        for (const char c : s) {
            // A run of any of these characters adds one space: "a \n\t b" gives "a b".
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!m_collapsedSpace) {
                    m_text += ' ';
                    m_collapsedSpace = true;
                }
            } else {
                m_text += c;
                m_collapsedSpace = false;
            }
        }
    }

private:
    // A missing attribute counts as 1, and so do "0", "-2" and text that strtol cannot read (it
    // returns 0 for them); "3" gives 3, and values above `most` are cut down to `most`.
    static long repeat(const XmlAttributes &a, std::string_view name, long most)
    {
        const std::string *r = attribute(a, name);
        if (!r)
            return 1;
        const long n = std::strtol(r->c_str(), nullptr, 10);
        return n < 1 ? 1 : std::min(n, most);
    }

    void startCell(const XmlAttributes &a)
    {
        m_inCell = true;
        m_paragraphs = 0;
        m_text.clear();
        m_cellRepeat = repeat(a, "number-columns-repeated", kMaxColumns);
        const std::string *type = attribute(a, "value-type");
        m_type = type ? *type : std::string();
        const auto value = [&a](std::string_view n) {
            const std::string *v = attribute(a, n);
            return v ? *v : std::string();
        };
        m_stringValue = attribute(a, "string-value") != nullptr;
        // Only an attribute with the calcext prefix sets the error flag.
        const std::string *calculated = attribute(a, "calcext", "value-type");
        m_error = calculated && *calculated == "error";
        m_formula = attribute(a, "formula") != nullptr;
        // Each value type keeps its value in an attribute of its own; float, percentage, currency
        // and any unknown type read "value".
        m_value = m_type == "date"      ? value("date-value")
                  : m_type == "time"    ? value("time-value")
                  : m_type == "boolean" ? value("boolean-value")
                  : m_type == "string"  ? value("string-value")
                                        : value("value");
    }

    void startText(std::string_view name, const XmlAttributes &a)
    {
        if (name == "p" || name == "h") {
            // Paragraphs after the first are joined with a line break: two paragraphs "a" and "b"
            // give "a\nb".
            if (m_paragraphs++ > 0)
                m_text += '\n';
            m_inParagraph = true;
            m_collapsedSpace = false;
        } else if (!m_inParagraph) {
            return;
        } else if (name == "s") {
            // text:s with c="3" adds three spaces, at most 65536; clearing m_collapsedSpace lets
            // white space right after it still add one more space.
            m_text.append(static_cast<std::size_t>(repeat(a, "c", 1 << 16)), ' ');
            m_collapsedSpace = false;
        } else if (name == "tab") {
            m_text += '\t';
            m_collapsedSpace = false;
        } else if (name == "line-break") {
            m_text += '\n';
            m_collapsedSpace = false;
        }
    }

    void endCell()
    {
        m_inCell = false;
        m_inParagraph = false;
        // The cell starts as an empty text at the current column; the branches below fill in its
        // number or text.
        Cell cell{m_col, false, 0, {}};
        if (m_type == "float" || m_type == "percentage" || m_type == "currency") {
            char *end = nullptr;
            cell.number = std::strtod(m_value.c_str(), &end);
            // The cell is not a number when strtod reads no characters or the result is infinite
            // or NaN; in that case the shown text is kept.
            cell.isNumber = end != m_value.c_str() && std::isfinite(cell.number);
            if (!cell.isNumber) {
                cell.text = m_text;
            } else if (m_formula && (cell.number == 0 || cell.number == 1) &&
                       m_text.find_first_of("0123456789") == std::string::npos) {
                // LibreOffice stores the result of a formula such as =TRUE() or =A1>1 as the
                // number 1 or 0 that shows as TRUE or FALSE (in its own language): a boolean.
                cell.isNumber = false;
                // Example: a formula cell with value 1 whose shown text has no digit becomes the
                // text "True"; a shown "1" keeps it as the number 1.
                cell.text = cell.number == 1 ? "True" : "False";
            }
        } else if (m_error) {
            cell.text = m_text; // an error result, such as #DIV/0!, as it shows
        } else if (m_type == "date") {
            cell.text = dateValue();
        } else if (m_type == "time") {
            cell.text = timeValue();
        } else if (m_type == "boolean") {
            cell.text = m_value == "true" || m_value == "1" ? "True" : "False";
        } else {
            // A string-value attribute, when present, is used in place of the text of the
            // paragraphs.
            cell.text = m_stringValue ? m_value : m_text;
        }
        if (cell.isNumber || !cell.text.empty()) {
            // Example: a cell at column 3 repeated twice is stored at columns 3 and 4; the loop
            // stops early when it reaches kMaxColumns.
            for (long i = 0; i < m_cellRepeat && m_col + i < kMaxColumns; ++i) {
                cell.col = m_col + static_cast<int>(i);
                m_cells.push_back(cell);
            }
            if (m_cells.size() > kMaxColumns)
                fail(Reason::TooLarge);
        }
        // Empty cells also move the column on by their repeat, so the next cell lands after them.
        m_col = static_cast<int>(std::min<long>(m_col + m_cellRepeat, kMaxColumns));
    }

    void endRow()
    {
        // A row without cells moves m_row on by its whole repeat in one step, however large it is.
        if (m_cells.empty()) {
            m_row += m_rowRepeat;
            return;
        }
        for (long i = 0; i < m_rowRepeat; ++i, ++m_row) {
            // When kMaxRows is reached, the sink is told the output was cut off before the parse
            // ends.
            if (m_row >= kMaxRows) {
                m_sink.truncated();
                throw StopParsing();
            }
            for (const Cell &cell : m_cells) {
                if (cell.isNumber)
                    m_sink.number(static_cast<int>(m_row), cell.col, cell.number);
                else
                    m_sink.text(static_cast<int>(m_row), cell.col, cell.text);
            }
        }
    }

    std::string dateValue() const
    {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        double s = 0;
        // Fewer than three numbers read means the value is not a date, and the shown text is used;
        // a date without a time leaves h, mi and s at 0.
        if (std::sscanf(m_value.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s) < 3)
            return m_text;
        return valueDateText(y, mo, d, h, mi, static_cast<int>(std::lround(s)));
    }

    std::string timeValue() const
    {
        // An ISO duration: "PT14H30M00S", possibly with days or a sign.
        const char *p = m_value.c_str();
        // Example: "PT1H30M" gives 3600 + 1800 = 5400 seconds; an M before the T (months) adds
        // nothing.
        const bool negative = *p == '-';
        if (negative)
            ++p;
        if (*p++ != 'P')
            return m_text;
        double seconds = 0;
        bool inTime = false;
        while (*p) {
            if (*p == 'T') {
                inTime = true;
                ++p;
                continue;
            }
            char *end = nullptr;
            const double n = std::strtod(p, &end);
            // A number with no unit letter after it, or no number at all, gives the shown text
            // instead.
            if (end == p || !*end)
                return m_text;
            const char unit = *end;
            seconds += unit == 'D'             ? n * 86400
                       : unit == 'H'           ? n * 3600
                       : unit == 'M' && inTime ? n * 60
                       : unit == 'S'           ? n
                                               : 0;
            p = end + 1;
        }
        if (negative)
            seconds = -seconds;
        // Past a day, a duration counts from the spreadsheets' day 0, as its value does.
        const long whole = std::lround(seconds);
        // Rounds days down for negative durations: "-PT2H" gives whole -7200, days -((7200 +
        // 86399) / 86400) = -1 and rest 79200, that is 22:00:00 on the day before day 0.
        const long days = whole >= 0 ? whole / 86400 : -((-whole + 86399) / 86400);
        const long rest = whole - days * 86400;
        int year = 0, month = 0, day = 0;
        // Example: "PT30H" gives days 1 and rest 21600, so 06:00:00 on the day after day 0; a
        // duration under a day stays on day 0, which valueDateText writes as a time only.
        civilFromDays(daysFromCivil(1899, 12, 30) + days, year, month, day);
        return valueDateText(year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                             static_cast<int>(rest % 60));
    }

    Sink &m_sink;
    int m_depth = 0;
    // Nonzero while inside a skipped element (a nested or later table, an annotation): the depth
    // at which it started.
    int m_skipDepth = 0;
    // Depth of the table being read; 0 while outside it.
    int m_tableDepth = 0;
    bool m_tableDone = false;
    // long, because row repeats add up past what fits in an int.
    long m_row = 0;
    long m_rowRepeat = 1;
    int m_col = 0;
    std::vector<Cell> m_cells;
    bool m_inCell = false;
    long m_cellRepeat = 1;
    std::string m_type;
    std::string m_value;
    bool m_stringValue = false;
    bool m_error = false;
    bool m_formula = false;
    // The cell's shown text, built from its paragraphs.
    std::string m_text;
    int m_paragraphs = 0;
    bool m_inParagraph = false;
    // Whether the last character added came from white space, so the next white space adds
    // nothing.
    bool m_collapsedSpace = false;
};

} // namespace

void readOds(const Archive &archive, Sink &sink)
{
    ContentHandler handler(sink);
    parseXml(archive, "content.xml", handler);
}

namespace {

/// Whether the manifest gives parts a key: a workbook saved with a password.
bool encrypted(const Archive &archive)
{
    // Stops the parse at the first encryption-data element, as one is enough to answer.
    struct Handler final : XmlHandler {
        bool found = false;
        void start(std::string_view name, const XmlAttributes &) override
        {
            if (name == "encryption-data") {
                found = true;
                throw StopParsing();
            }
        }
        void end(std::string_view) override {}
        void text(std::string_view) override {}
    } handler;
    parseXml(archive, "META-INF/manifest.xml", handler);
    return handler.found;
}

} // namespace

void readZipWorkbook(const char *path, Sink &sink)
{
    const Archive archive(path);
    // Checked before the format is detected, so a password on any zip workbook is reported as
    // Password.
    if (encrypted(archive))
        fail(Reason::Password);
    // The xlsx markers are tested before content.xml, so an archive that has both is read as xlsx.
    if (archive.has("_rels/.rels") || archive.has("xl/workbook.xml") || archive.has("xl/workbook.bin"))
        return readXlsx(archive, sink);
    if (archive.has("content.xml"))
        return readOds(archive, sink);
    fail(Reason::NotAWorkbook); // a whole archive that holds something else
}

} // namespace workbookreader
