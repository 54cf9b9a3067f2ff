#include "archive.h"

#include <algorithm>

#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include "workbookreader.h"

namespace workbookreader {

namespace {

// The reader unpacks each part of an archive whole before parsing it.
constexpr std::uint64_t kMaxPartBytes = 96ULL * 1024 * 1024;

std::uint32_t le32(const std::string &b, std::size_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.data() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const std::string &b, std::size_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void checkZipDirectory(const std::string &content)
{
    static const std::string endOfDirectory("PK\x05\x06", 4);
    const std::size_t searchFrom = content.size() > 65536 + 22 ? content.size() - (65536 + 22) : 0;
    const std::size_t end = content.rfind(endOfDirectory);
    if (end == std::string::npos || end < searchFrom || end + 22 > content.size())
        fail(Reason::Damaged, "zip-archief zonder einde");
    const int entries = le16(content, end + 10);
    std::size_t at = le32(content, end + 16);
    for (int i = 0; i < entries; ++i) {
        if (at + 46 > content.size() || le32(content, at) != 0x02014b50)
            fail(Reason::Damaged, "zip-archief met een kapotte inhoudsopgave");
        if (le32(content, at + 24) > kMaxPartBytes) // 0xFFFFFFFF (zip64) counts as too large too
            fail(Reason::TooLarge);
        at += 46 + le16(content, at + 28) + le16(content, at + 30) + le16(content, at + 32);
    }
}

class SaxBridge {
public:
    explicit SaxBridge(XmlHandler &handler) : m_handler(handler) {}

    void doctype(const orcus::sax::doctype_declaration &) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
    void attribute(std::string_view, std::string_view) {}
    void attribute(const orcus::sax::parser_attribute &a) { m_attributes.push_back({a.name, std::string(a.value)}); }
    void start_element(const orcus::sax::parser_element &e)
    {
        m_handler.start(e.name, m_attributes);
        m_attributes.clear();
    }
    void end_element(const orcus::sax::parser_element &e) { m_handler.end(e.name); }
    void characters(std::string_view text, bool) { m_handler.text(text); }

private:
    XmlHandler &m_handler;
    XmlAttributes m_attributes;
};

} // namespace

struct Archive::Impl {
    explicit Impl(const std::string &content)
        : stream(reinterpret_cast<const std::uint8_t *>(content.data()), content.size()), zip(&stream)
    {}
    orcus::zip_archive_stream_blob stream;
    orcus::zip_archive zip;
    std::vector<std::string> names;
};

Archive::Archive(const std::string &content)
{
    checkZipDirectory(content);
    try {
        m = std::make_unique<Impl>(content);
        m->zip.load();
        for (std::size_t i = 0; i < m->zip.get_file_entry_count(); ++i)
            m->names.emplace_back(m->zip.get_file_entry_name(i));
    } catch (const orcus::zip_error &) {
        fail(Reason::Damaged, "kapot zip-archief");
    }
}

Archive::~Archive() = default;

bool Archive::has(std::string_view name) const
{
    return std::find(m->names.begin(), m->names.end(), name) != m->names.end();
}

std::string Archive::read(std::string_view name) const
{
    if (!has(name))
        return {};
    std::vector<unsigned char> buffer;
    try {
        if (!m->zip.read_file_entry(name, buffer))
            return {};
    } catch (const orcus::zip_error &) {
        fail(Reason::Damaged, "kapot zip-archief");
    }
    return std::string(buffer.begin(), buffer.end());
}

std::string resolvePart(std::string_view folder, std::string_view target)
{
    std::string path =
        target.starts_with('/') ? std::string(target.substr(1)) : std::string(folder) + std::string(target);
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string part = path.substr(from, slash - from);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

const std::string *attribute(const XmlAttributes &attributes, std::string_view name)
{
    for (const XmlAttribute &a : attributes)
        if (a.name == name)
            return &a.value;
    return nullptr;
}

void parseXml(std::string xml, XmlHandler &handler)
{
    // The parser skips white space past the end of a document cut off inside a tag: bytes after
    // the end that are no white space keep it inside the buffer.
    const std::size_t size = xml.size();
    // A document cut off before its end trips an assertion in the parser: refused beforehand. (The
    // unpacked parts end in a zero byte.)
    const std::size_t last = xml.find_last_not_of(std::string_view(" \t\r\n\0", 5));
    if (!xml.empty() && (last == std::string::npos || xml[last] != '>'))
        fail(Reason::Damaged, "kapotte XML");
    xml.append(64, 'x');
    SaxBridge bridge(handler);
    orcus::sax_parser<SaxBridge> parser(xml.data(), size, bridge);
    try {
        parser.parse();
    } catch (const StopParsing &) {
    } catch (const Failure &) {
        throw;
    } catch (const std::exception &) {
        fail(Reason::Damaged,
             "kapotte XML" + std::to_string(xml.size()) + xml.substr(xml.size() > 20 ? xml.size() - 20 : 0));
    }
}

} // namespace workbookreader
