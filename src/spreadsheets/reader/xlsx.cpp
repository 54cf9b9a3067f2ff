// .xlsx: the workbook's parts read straight from the archive, the sheet as far as the rows an
// import takes. Cells stand where their address puts them (merged ranges shift nothing); texts
// come from the shared-string table (read only as far as the cells need) or inline, with their
// "_xHHHH_" escapes decoded; a formula counts with the result its writer stored; a number with a
// date or time format is that date or time.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "archive.h"
#include "workbookreader.h"

namespace workbookreader {

namespace {

constexpr std::size_t kMaxStringBytes = 128U * 1024 * 1024;

std::string folderOf(std::string_view part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

/// The relations of a part: id to target part and type, and type to target part.
struct Relations {
    std::unordered_map<std::string, std::string> byId;
    std::unordered_map<std::string, std::string> typeById;
    std::vector<std::pair<std::string, std::string>> byType; // type, target
    std::string ofType(std::string_view suffix) const
    {
        for (const auto &[type, target] : byType)
            if (type.ends_with(suffix))
                return target;
        return {};
    }
};

Relations readRelations(const Archive &archive, std::string_view part)
{
    const std::string folder = folderOf(part);
    const std::string relsName = folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
    struct Handler final : XmlHandler {
        std::string folder;
        Relations rels;
        void start(std::string_view name, const XmlAttributes &a) override
        {
            if (name != "Relationship")
                return;
            const std::string *id = attribute(a, "Id");
            const std::string *target = attribute(a, "Target");
            const std::string *type = attribute(a, "Type");
            const std::string *mode = attribute(a, "TargetMode");
            if (!target || (mode && *mode == "External"))
                return;
            const std::string path = resolvePart(folder, *target);
            if (id) {
                rels.byId[*id] = path;
                rels.typeById[*id] = type ? *type : std::string();
            }
            if (type)
                rels.byType.emplace_back(*type, path);
        }
        void end(std::string_view) override {}
        void text(std::string_view) override {}
    } handler;
    handler.folder = folder;
    parseXml(archive, relsName, handler);
    return std::move(handler.rels);
}

/// The sheets in the workbook's own list (its tab order), and its date system.
struct WorkbookInfo {
    struct Sheet {
        std::string id;
        std::string name;
    };
    std::vector<Sheet> sheets;
    bool date1904 = false;
};

WorkbookInfo readWorkbook(const Archive &archive, const std::string &part)
{
    struct Handler final : XmlHandler {
        WorkbookInfo info;
        void start(std::string_view name, const XmlAttributes &a) override
        {
            if (name == "workbookPr") {
                const std::string *d = attribute(a, "date1904");
                info.date1904 = d && (*d == "1" || *d == "true");
            } else if (name == "sheet") {
                const std::string *id = attribute(a, "id");
                const std::string *sheetName = attribute(a, "name");
                info.sheets.push_back({id ? *id : std::string(), sheetName ? *sheetName : std::string()});
            } else if (name == "definedNames" || name == "calcPr") {
                throw StopParsing(); // the sheets are listed before these
            }
        }
        void end(std::string_view) override {}
        void text(std::string_view) override {}
    } handler;
    parseXml(archive, part, handler);
    return handler.info;
}

/// Collects the text of <t> elements, each with its escapes decoded, leaving out phonetic runs
/// (<rPh>).
class TextCollector {
public:
    void start(std::string_view name)
    {
        if (name == "rPh")
            ++m_phonetic;
        else if (name == "t")
            m_inText = true;
    }
    void end(std::string_view name)
    {
        if (name == "rPh") {
            --m_phonetic;
        } else if (name == "t") {
            m_inText = false;
            m_text += decodeOoxmlEscapes(m_run);
            m_run.clear();
        }
    }
    void text(std::string_view s)
    {
        if (m_inText && m_phonetic == 0)
            m_run.append(s);
    }
    std::string take() { return std::exchange(m_text, {}); }

private:
    std::string m_text;
    std::string m_run;
    bool m_inText = false;
    int m_phonetic = 0;
};

/// The shared-string table, read only as far as the cells ask: writers put the strings in the order
/// the cells first use them, so the first rows of a sheet need only the first strings of however
/// long a table. What is kept has a budget.
class SharedStrings {
public:
    SharedStrings(const Archive &archive, const std::string &part)
    {
        if (!part.empty())
            m_stream = std::make_unique<XmlStream>(archive, part, m_handler);
    }

    /// The string at that index; nullptr when the table has none there.
    const std::string *at(std::size_t index)
    {
        while (index >= m_handler.strings.size() && m_stream) {
            bool more = false;
            try {
                more = m_stream->step();
            } catch (const StopParsing &) {
            }
            if (!more)
                m_stream.reset(); // at the table's end
        }
        return index < m_handler.strings.size() ? &m_handler.strings[index] : nullptr;
    }

private:
    struct Handler final : XmlHandler {
        std::vector<std::string> strings;
        std::size_t bytes = 0;
        TextCollector collector;
        void start(std::string_view name, const XmlAttributes &) override { collector.start(name); }
        void end(std::string_view name) override
        {
            collector.end(name);
            if (name == "si") {
                strings.push_back(collector.take());
                bytes += strings.back().size() + sizeof(std::string);
                if (bytes > kMaxStringBytes)
                    fail(Reason::TooLarge, "gedeelde teksten groter dan de lezer neemt");
            } else if (name == "sst") {
                throw StopParsing();
            }
        }
        void text(std::string_view s) override { collector.text(s); }
    } m_handler;
    std::unique_ptr<XmlStream> m_stream;
};

/// Per cell format (the "s" of a cell): which date parts its number format shows.
std::vector<DateParts> readCellFormats(const Archive &archive, const std::string &part)
{
    struct Handler final : XmlHandler {
        std::unordered_map<std::size_t, std::string> codes;
        std::vector<std::size_t> xfNumberFormats;
        bool inCellXfs = false;
        void start(std::string_view name, const XmlAttributes &a) override
        {
            if (name == "numFmt") {
                const std::string *id = attribute(a, "numFmtId");
                const std::string *code = attribute(a, "formatCode");
                if (id && code)
                    codes[std::strtoul(id->c_str(), nullptr, 10)] = *code;
            } else if (name == "cellXfs") {
                inCellXfs = true;
            } else if (name == "xf" && inCellXfs) {
                const std::string *id = attribute(a, "numFmtId");
                xfNumberFormats.push_back(id ? std::strtoul(id->c_str(), nullptr, 10) : 0);
            }
        }
        void end(std::string_view name) override
        {
            if (name == "cellXfs")
                throw StopParsing(); // what follows is no number format
        }
        void text(std::string_view) override {}
    } handler;
    if (!part.empty())
        parseXml(archive, part, handler);
    std::vector<DateParts> formats;
    for (std::size_t id : handler.xfNumberFormats) {
        const auto code = handler.codes.find(id);
        formats.push_back(dateParts(id, code == handler.codes.end() ? std::string_view() : code->second));
    }
    return formats;
}

/// "B7" to 0-based row 6, column 1; false when it is no cell address.
bool cellAddress(std::string_view a, int &row, int &col)
{
    std::size_t i = 0;
    long c = 0, r = 0;
    while (i < a.size() && a[i] >= 'A' && a[i] <= 'Z' && c <= 16384)
        c = c * 26 + (a[i++] - 'A' + 1);
    const std::size_t digits = i;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9' && r <= 1048576)
        r = r * 10 + (a[i++] - '0');
    if (c == 0 || r == 0 || i == digits || i != a.size() || c > 16384 || r > 1048576)
        return false;
    row = static_cast<int>(r - 1);
    col = static_cast<int>(c - 1);
    return true;
}

class SheetHandler final : public XmlHandler {
public:
    SheetHandler(SharedStrings &strings, const std::vector<DateParts> &formats, bool date1904, Sink &sink)
        : m_strings(strings), m_formats(formats), m_sink(sink),
          m_originDays(date1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30))
    {}

    void start(std::string_view name, const XmlAttributes &a) override
    {
        if (name == "row") {
            const std::string *r = attribute(a, "r");
            m_row = r ? std::atoi(r->c_str()) - 1 : m_row + 1;
            m_col = -1;
        } else if (name == "c") {
            int row = m_row, col = m_col + 1;
            const std::string *r = attribute(a, "r");
            if (r && !cellAddress(*r, row, col))
                fail(Reason::Damaged, "ongeldig celadres");
            m_row = row, m_col = col;
            const std::string *t = attribute(a, "t");
            m_type = t ? *t : "n";
            const std::string *s = attribute(a, "s");
            m_style = s ? std::strtoul(s->c_str(), nullptr, 10) : 0;
            m_value.clear();
            m_inCell = true;
            m_inValue = false;
            m_inInline = false;
        } else if (m_inCell && name == "v") {
            m_inValue = true;
        } else if (m_inCell && name == "is") {
            m_inInline = true;
        } else if (m_inInline) {
            m_inline.start(name);
        }
    }

    void end(std::string_view name) override
    {
        if (name == "c") {
            m_inCell = false;
            if (m_row >= kMaxRows) {
                if (hasValue()) {
                    m_sink.truncated();
                    throw StopParsing();
                }
                return;
            }
            cell();
        } else if (name == "v") {
            m_inValue = false;
        } else if (name == "is") {
            m_inInline = false;
            m_value = m_inline.take();
        } else if (m_inInline) {
            m_inline.end(name);
        } else if (name == "sheetData") {
            throw StopParsing();
        }
    }

    void text(std::string_view s) override
    {
        if (m_inValue)
            m_value.append(s);
        else if (m_inInline)
            m_inline.text(s);
    }

private:
    bool hasValue() const { return !m_value.empty(); }

    void cell()
    {
        if (m_value.empty())
            return; // an empty cell, or a formula without a stored result
        if (m_type == "s") {
            const std::size_t index = std::strtoul(m_value.c_str(), nullptr, 10);
            if (const std::string *text = m_strings.at(index))
                m_sink.text(m_row, m_col, *text);
        } else if (m_type == "inlineStr") {
            m_sink.text(m_row, m_col, m_value); // decoded by its collector
        } else if (m_type == "str") {
            m_sink.text(m_row, m_col, decodeOoxmlEscapes(m_value));
        } else if (m_type == "e") {
            m_sink.text(m_row, m_col, m_value);
        } else if (m_type == "b") {
            m_sink.text(m_row, m_col, m_value == "1" || m_value == "true" ? "True" : "False");
        } else if (m_type == "d") {
            isoDate();
        } else {
            char *end = nullptr;
            const double value = std::strtod(m_value.c_str(), &end);
            if (end == m_value.c_str() || !std::isfinite(value))
                return m_sink.text(m_row, m_col, m_value);
            const DateParts parts = m_style < m_formats.size() ? m_formats[m_style] : DateParts{};
            if ((parts.date || parts.time) && value > -1e7 && value < 1e7)
                return m_sink.text(m_row, m_col, serialDateText(m_originDays, value));
            m_sink.number(m_row, m_col, value);
        }
    }

    void isoDate()
    {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        const int n = std::sscanf(m_value.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        if (n < 3)
            return m_sink.text(m_row, m_col, m_value);
        m_sink.text(m_row, m_col, valueDateText(y, mo, d, h, mi, s));
    }

    SharedStrings &m_strings;
    const std::vector<DateParts> &m_formats;
    Sink &m_sink;
    std::int64_t m_originDays;
    int m_row = -1, m_col = -1;
    bool m_inCell = false, m_inValue = false, m_inInline = false;
    std::string m_type;
    std::size_t m_style = 0;
    std::string m_value;
    TextCollector m_inline;
};

/// Whether a sheet of that relation type is a chart, dialog or macro sheet rather than a worksheet.
bool holdsNoCells(std::string_view type)
{
    return type.ends_with("/chartsheet") || type.ends_with("/dialogsheet") || type.ends_with("Macrosheet");
}

} // namespace

void readXlsx(const Archive &archive, Sink &sink)
{
    const Relations root = readRelations(archive, "");
    std::string workbookPart = root.ofType("/officeDocument");
    if (workbookPart.empty())
        workbookPart = "xl/workbook.xml";
    if (workbookPart.ends_with(".bin") || archive.has("xl/workbook.bin"))
        fail(Reason::BinaryWorkbook);
    const WorkbookInfo info = readWorkbook(archive, workbookPart);
    const Relations rels = readRelations(archive, workbookPart);
    // The first worksheet: a chart sheet before it has no cells.
    std::string sheetPart;
    std::size_t tab = 0;
    for (; tab < info.sheets.size() && sheetPart.empty(); ++tab) {
        const auto type = rels.typeById.find(info.sheets[tab].id);
        if (type != rels.typeById.end() && !holdsNoCells(type->second))
            sheetPart = rels.byId.at(info.sheets[tab].id);
    }
    if (sheetPart.empty()) {
        if (!info.sheets.empty() && rels.byId.contains(info.sheets.front().id))
            fail(Reason::NoWorksheet);
        fail(Reason::Damaged, "geen eerste blad");
    }
    if (!archive.has(sheetPart))
        fail(Reason::Damaged, "geen eerste blad");
    if (tab > 1)
        sink.sheetChosen(static_cast<int>(tab - 1), info.sheets[tab - 1].name);
    SharedStrings strings(archive, rels.ofType("/sharedStrings"));
    const std::vector<DateParts> formats = readCellFormats(archive, rels.ofType("/styles"));
    SheetHandler handler(strings, formats, info.date1904, sink);
    parseXml(archive, sheetPart, handler);
}

} // namespace workbookreader
