#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace workbookreader {

/// The parts of a zip archive (.xlsx, .ods), unpacked on demand. The archive's directory is
/// checked first: a cut-off archive, or a part that would unpack to more than the reader takes, is
/// refused before anything is unpacked.
class Archive {
public:
    explicit Archive(const std::string &content);
    ~Archive();
    bool has(std::string_view name) const;
    /// The unpacked part; empty when it is missing.
    std::string read(std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

/// A path inside the archive, from a relation's target: absolute ("/xl/worksheets/sheet1.xml",
/// as openpyxl writes it) or relative to `folder` ("worksheets/sheet1.xml", "../media/x.png").
std::string resolvePart(std::string_view folder, std::string_view target);

/// Reads XML with the library's own parser, which expands no entities but the predefined ones (no
/// external files, no entity bombs). `Handler` has start(name, attributes), end(name) and
/// text(characters); names lose their namespace prefix.
struct XmlAttribute {
    std::string_view name;
    std::string value;
};
using XmlAttributes = std::vector<XmlAttribute>;
const std::string *attribute(const XmlAttributes &attributes, std::string_view name);

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const XmlAttributes &attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view characters) = 0;
};
void parseXml(std::string xml, XmlHandler &handler);

/// Thrown by a handler to end a parse early; parseXml lets it through.
struct StopParsing {};

} // namespace workbookreader
