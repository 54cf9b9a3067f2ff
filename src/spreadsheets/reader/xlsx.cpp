// .xlsx: the workbook's parts read straight from the archive. Cells stand where their address
// puts them (merged ranges shift nothing); texts come from the shared-string table or inline;
// a formula counts with the result its writer stored; a number with a date or time format is
// that date or time.

#include <cmath>
#include <cstdlib>
#include <cstring>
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

/// The relations of a part: id to target part, and type to target part.
struct Relations {
    std::unordered_map<std::string, std::string> byId;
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
            if (id)
                rels.byId[*id] = path;
            if (type)
                rels.byType.emplace_back(*type, path);
        }
        void end(std::string_view) override {}
        void text(std::string_view) override {}
    } handler;
    handler.folder = folder;
    parseXml(archive.read(relsName), handler);
    return std::move(handler.rels);
}

/// The first sheet in the workbook's own list (its tab order), and its date system.
struct WorkbookInfo {
    std::string firstSheetId;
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
            } else if (name == "sheet" && info.firstSheetId.empty()) {
                if (const std::string *id = attribute(a, "id"))
                    info.firstSheetId = *id;
            }
        }
        void end(std::string_view) override {}
        void text(std::string_view) override {}
    } handler;
    parseXml(archive.read(part), handler);
    return handler.info;
}

/// Collects the text of <t> elements, leaving out phonetic runs (<rPh>).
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
        if (name == "rPh")
            --m_phonetic;
        else if (name == "t")
            m_inText = false;
    }
    void text(std::string_view s)
    {
        if (m_inText && m_phonetic == 0)
            m_text.append(s);
    }
    std::string take() { return std::exchange(m_text, {}); }

private:
    std::string m_text;
    bool m_inText = false;
    int m_phonetic = 0;
};

std::vector<std::string> readSharedStrings(const Archive &archive, const std::string &part)
{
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
                    fail(Reason::TooLarge);
            }
        }
        void text(std::string_view s) override { collector.text(s); }
    } handler;
    if (!part.empty())
        parseXml(archive.read(part), handler);
    return std::move(handler.strings);
}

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
                inCellXfs = false;
        }
        void text(std::string_view) override {}
    } handler;
    if (!part.empty())
        parseXml(archive.read(part), handler);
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
    SheetHandler(const std::vector<std::string> &strings, const std::vector<DateParts> &formats, bool date1904,
                 Sink &sink)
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
            if (index < m_strings.size())
                m_sink.text(m_row, m_col, m_strings[index]);
        } else if (m_type == "inlineStr" || m_type == "str" || m_type == "e") {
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

    const std::vector<std::string> &m_strings;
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

} // namespace

void readXlsx(const Archive &archive, Sink &sink)
{
    const Relations root = readRelations(archive, "");
    std::string workbookPart = root.ofType("/officeDocument");
    if (workbookPart.empty())
        workbookPart = "xl/workbook.xml";
    const WorkbookInfo info = readWorkbook(archive, workbookPart);
    const Relations rels = readRelations(archive, workbookPart);
    const auto sheet = rels.byId.find(info.firstSheetId);
    if (sheet == rels.byId.end() || !archive.has(sheet->second))
        fail(Reason::Damaged, "geen eerste blad");
    const std::vector<std::string> strings = readSharedStrings(archive, rels.ofType("/sharedStrings"));
    const std::vector<DateParts> formats = readCellFormats(archive, rels.ofType("/styles"));
    SheetHandler handler(strings, formats, info.date1904, sink);
    parseXml(archive.read(sheet->second), handler);
}

} // namespace workbookreader
