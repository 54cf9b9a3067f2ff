#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace workbookreader {

/// A zip archive (.xlsx, .ods) read from its file: the directory at opening, each part unpacked
/// as it is read, so that only what the reader gets to is ever unpacked. A cut-off archive or a
/// directory that points outside the file is refused at opening.
class Archive {
public:
    explicit Archive(const char *path);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool has(std::string_view name) const;

    struct Entry {
        std::string name;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localHeader = 0;
    };
    /// The entry of that name; nullptr when there is none.
    const Entry *entry(std::string_view name) const;
    /// Reads `size` bytes at `offset` of the file; false past its end.
    bool readAt(std::uint64_t offset, char *out, std::size_t size) const;
    std::uint64_t fileSize() const { return m_size; }

private:
    void readDirectory();
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::vector<Entry> m_entries;
};

/// One part of an archive, unpacked a piece at a time.
class PartStream {
public:
    PartStream(const Archive &archive, const Archive::Entry &entry);
    ~PartStream();
    PartStream(const PartStream &) = delete;
    PartStream &operator=(const PartStream &) = delete;
    /// Up to `size` unpacked bytes; 0 at the end of the part.
    std::size_t read(char *out, std::size_t size);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

/// A path inside the archive, from a relation's target: absolute ("/xl/worksheets/sheet1.xml",
/// as openpyxl writes it) or relative to `folder` ("worksheets/sheet1.xml", "../media/x.png").
std::string resolvePart(std::string_view folder, std::string_view target);

/// XML read with expat, a piece at a time. A document with a document type declaration is refused
/// before anything of it is declared, so no entity other than the predefined ones and character
/// references is ever expanded, and nothing outside the archive is loaded. `XmlHandler` gets
/// start(name, attributes), end(name) and text(characters); names lose their namespace prefix,
/// which `XmlAttribute::prefix` keeps for attributes.
struct XmlAttribute {
    std::string_view name;
    std::string value;
    std::string_view prefix;
};
using XmlAttributes = std::vector<XmlAttribute>;
/// The value of the attribute of that name (any prefix), or of that prefix and name.
const std::string *attribute(const XmlAttributes &attributes, std::string_view name);
const std::string *attribute(const XmlAttributes &attributes, std::string_view prefix, std::string_view name);

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const XmlAttributes &attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view characters) = 0;
};

/// A part parsed as far as the reader asks: step() parses the next piece and says whether there is
/// more. A part that is not in the archive is an empty document (no calls).
class XmlStream {
public:
    XmlStream(const Archive &archive, std::string_view part, XmlHandler &handler);
    ~XmlStream();
    XmlStream(const XmlStream &) = delete;
    XmlStream &operator=(const XmlStream &) = delete;
    bool step();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

/// The whole part, or until a handler throws StopParsing.
void parseXml(const Archive &archive, std::string_view part, XmlHandler &handler);

/// Thrown by a handler to end a parse early; parseXml lets it through.
struct StopParsing {};

} // namespace workbookreader
