/*
 * Reads the parts of a zip archive, such as a workbook file, straight from a file descriptor and
 * feeds XML parts to a handler through expat. Archive reads the central directory once at
 * construction: it finds the end record in the file's tail, follows a zip64 record when there is
 * one, and keeps one Entry per name. PartStream reads one entry's data with pread, inflating
 * deflate data, capping how much it may unpack, and checking CRC-32 and size at the end. XmlStream
 * pulls 64 KiB chunks from a PartStream into expat and passes elements and text to an XmlHandler,
 * rethrowing a handler's exception once expat returns; parseXml runs it to the end.
 */
#include "archive.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "workbookreader.h"

namespace workbookreader {

namespace {

// The most bytes unpacked from one part. The reader stops a sheet after the rows an import can
// take, so only a part that holds far more before those rows than any workbook does (a zip bomb)
// comes near it; unpacking it to there takes a few seconds.
constexpr std::uint64_t kMaxPartBytes = 1ULL << 30;
// The most bytes of the archive's directory: some hundred thousand parts.
constexpr std::uint64_t kMaxDirectoryBytes = 64ULL * 1024 * 1024;
// The size of each packed read handed to zlib and of each buffer handed to expat.
constexpr std::size_t kChunk = 64 * 1024;

// Little-endian whatever the host byte order is; the unsigned cast keeps bytes above 0x7F from
// sign-extending.
std::uint32_t le32(const char *b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const char *b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Low word first: the bytes 01 00 00 00 02 00 00 00 give 0x200000001.
std::uint64_t le64(const char *b) { return le32(b) | std::uint64_t(le32(b + 4)) << 32; }

[[noreturn]] void brokenZip(const char *why) { fail(Reason::Damaged, why); }

/// The sizes and offset that a zip64 entry keeps in its extra field, in this order, each only when
/// its own field is full.
void readZip64Extra(std::string_view extra, Archive::Entry &e)
{
    // Walks blocks made of a 2-byte id, a 2-byte length and the data; a block whose length runs
    // past the field ends the walk quietly. Only block 0x0001, the zip64 one, is read. Each of
    // size, packed size and header offset that holds 0xFFFFFFFF takes the next 8 bytes, in that
    // order, so when only packedSize is full it takes the block's first 8 bytes.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = le16(extra.data() + at);
        const std::size_t length = le16(extra.data() + at + 2);
        const std::size_t end = at + 4 + length;
        if (end > extra.size())
            break;
        if (id == 0x0001) {
            std::size_t field = at + 4;
            for (std::uint64_t *value : {&e.size, &e.packedSize, &e.localHeader}) {
                if (*value != 0xFFFFFFFFULL)
                    continue;
                // A full field whose 8 bytes are missing is damage, rather than leaving 0xFFFFFFFF
                // as a size.
                if (field + 8 > end)
                    brokenZip("zip64-gegevens ontbreken");
                *value = le64(extra.data() + field);
                field += 8;
            }
            return;
        }
        at = end;
    }
}

} // namespace

// Opens the file read-only and takes its size from lseek to the end. The descriptor is closed by
// hand on each failure, because the destructor does not run when the constructor throws.
Archive::Archive(const char *path)
{
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        fail(Reason::Damaged, "het bestand kan niet geopend worden");
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0) {
        ::close(m_fd);
        fail(Reason::Damaged, "het bestand kan niet gelezen worden");
    }
    m_size = static_cast<std::uint64_t>(end);
    try {
        readDirectory();
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

Archive::~Archive() { ::close(m_fd); }

// Refuses any range not wholly inside the file, in a form where offset + size cannot overflow. It
// loops because pread may return fewer bytes than asked, and treats 0 (end of file) and errors
// alike as failure.
bool Archive::readAt(std::uint64_t offset, char *out, std::size_t size) const
{
    if (offset > m_size || size > m_size - offset)
        return false;
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, out, size, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        out += n, offset += static_cast<std::uint64_t>(n), size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Archive::readDirectory()
{
    // The end record, within the last 64 KiB (its comment) of the file.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(m_size, 65536 + 22));
    // The last 65558 bytes, or the whole file when it is smaller: the 22-byte end record plus a
    // comment of up to 65535 bytes.
    std::string tail(tailSize, '\0');
    if (!readAt(m_size - tailSize, tail.data(), tailSize))
        brokenZip("het bestand kan niet gelezen worden");
    // rfind takes the last signature, since an earlier match may sit inside data or a comment; the
    // record's 22 bytes must also fit.
    const std::size_t endAt = tail.rfind(std::string_view("PK\x05\x06", 4));
    if (endAt == std::string::npos || endAt + 22 > tail.size())
        brokenZip("zip-archief zonder einde");
    // Count, size and offset come from the end record's fixed positions. Their 16- and 32-bit
    // fields can be full in large archives, hence the zip64 record below.
    std::uint64_t count = le16(tail.data() + endAt + 10);
    std::uint64_t directorySize = le32(tail.data() + endAt + 12);
    std::uint64_t directoryAt = le32(tail.data() + endAt + 16);
    // A zip64 archive keeps the full numbers in a record of its own, which a locator just before
    // the end record points at.
    if (endAt >= 20 && le32(tail.data() + endAt - 20) == 0x07064b50) {
        // The locator's 8-byte offset at +8 points to the zip64 end record. Its signature is
        // checked before the 64-bit count, size and offset are read from it.
        char record[56];
        if (!readAt(le64(tail.data() + endAt - 20 + 8), record, sizeof record) || le32(record) != 0x06064b50)
            brokenZip("kapot zip64-einde");
        count = le64(record + 32);
        directorySize = le64(record + 40);
        directoryAt = le64(record + 48);
    }
    // Checked before allocating, so a damaged size cannot make the reader reserve gigabytes.
    if (directorySize > kMaxDirectoryBytes)
        fail(Reason::TooLarge, "inhoudsopgave te groot");
    std::string directory(static_cast<std::size_t>(directorySize), '\0');
    if (!readAt(directoryAt, directory.data(), directory.size()))
        brokenZip("zip-archief met een kapotte inhoudsopgave");
    // Each central header is 46 fixed bytes followed by name, extra field and comment. The bounds
    // are checked before any field is read, so a count larger than the directory holds fails at
    // that check.
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || le32(directory.data() + at) != 0x02014b50)
            brokenZip("zip-archief met een kapotte inhoudsopgave");
        const char *d = directory.data() + at;
        const std::size_t nameLength = le16(d + 28), extraLength = le16(d + 30), commentLength = le16(d + 32);
        if (at + 46 + nameLength + extraLength + commentLength > directory.size())
            brokenZip("zip-archief met een kapotte inhoudsopgave");
        Entry e;
        e.flags = le16(d + 8);
        e.method = le16(d + 10);
        e.crc = le32(d + 16);
        e.packedSize = le32(d + 20);
        e.size = le32(d + 24);
        e.localHeader = le32(d + 42);
        e.name.assign(d + 46, nameLength);
        readZip64Extra(std::string_view(d + 46 + nameLength, extraLength), e);
        // An offset or packed size past the end of the file is refused here; PartStream checks the
        // exact range again once the local header's lengths are known.
        if (e.localHeader > m_size || e.packedSize > m_size)
            brokenZip("zip-archief wijst buiten het bestand");
        if (!entry(e.name)) // the first of a name counts
            m_entries.push_back(std::move(e));
        at += 46 + nameLength + extraLength + commentLength;
    }
}

bool Archive::has(std::string_view name) const { return entry(name) != nullptr; }

// A linear scan in directory order; only the first entry of each name was kept.
const Archive::Entry *Archive::entry(std::string_view name) const
{
    for (const Entry &e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

// The state of one part being read: at and packedLeft track the packed bytes still to come,
// unpacked and crc build up over what read returns, and ended is set once all data has been read.
struct PartStream::Impl {
    const Archive &archive;
    const Archive::Entry &entry;
    std::uint64_t at = 0; // next packed byte in the file
    std::uint64_t packedLeft = 0;
    std::uint64_t unpacked = 0;
    std::uint32_t crc = 0;
    bool ended = false;
    bool inflating = false;
    z_stream z{};
    std::string input;

    // Refuses encrypted entries (flag bit 0) and any method but stored (0) or deflate (8). The
    // data starts after the local header's 30 fixed bytes plus its own name and extra lengths,
    // which can differ from the directory's, so they are read from the local header itself.
    Impl(const Archive &a, const Archive::Entry &e) : archive(a), entry(e)
    {
        if (e.flags & 0x0001)
            fail(Reason::Password, "versleuteld zip-deel");
        if (e.method != 0 && e.method != 8)
            fail(Reason::Damaged, "onbekende compressie in het zip-archief");
        char local[30];
        if (!archive.readAt(e.localHeader, local, sizeof local) || le32(local) != 0x04034b50)
            brokenZip("kapotte kop van een zip-deel");
        at = e.localHeader + 30 + le16(local + 26) + le16(local + 28);
        if (at > archive.fileSize() || e.packedSize > archive.fileSize() - at)
            brokenZip("zip-deel loopt voorbij het einde van het bestand");
        packedLeft = e.packedSize;
        if (e.method == 8) {
            // Negative window bits tell zlib the data is raw deflate without a zlib header, which
            // is how zip stores it.
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                throw std::bad_alloc();
            inflating = true;
        }
    }
    ~Impl()
    {
        if (inflating)
            inflateEnd(&z);
    }

    // Never reads past packedLeft; returns 0 once the entry's packed bytes are used up.
    std::size_t readPacked(char *out, std::size_t size)
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, packedLeft));
        if (n > 0 && !archive.readAt(at, out, n))
            brokenZip("het bestand kan niet gelezen worden");
        at += n, packedLeft -= n;
        return n;
    }

    // Loops until at least one byte comes out or the stream ends, so a return of 0 only means the
    // end. Input is refilled a chunk at a time, and running out of packed bytes before
    // Z_STREAM_END is damage.
    std::size_t inflateSome(char *out, std::size_t size)
    {
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = static_cast<uInt>(size);
        while (z.avail_out == size) {
            if (z.avail_in == 0) {
                input.resize(kChunk);
                const std::size_t n = readPacked(input.data(), input.size());
                if (n == 0)
                    brokenZip("zip-deel houdt te vroeg op");
                z.next_in = reinterpret_cast<Bytef *>(input.data());
                z.avail_in = static_cast<uInt>(n);
            }
            const int result = ::inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (result == Z_MEM_ERROR)
                throw std::bad_alloc();
            // No progress with input and room for output left: the stream is broken.
            if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_in == 0))
                brokenZip("kapotte compressie in het zip-archief");
        }
        // The bytes produced: with size 65536 and 1000 left in avail_out, that is 64536.
        return size - z.avail_out;
    }

    // Stored data ends when packedLeft reaches 0, deflate data when zlib reports the stream's end.
    // The CRC is updated over each returned chunk, and once the part has ended both CRC and size
    // must match the directory entry.
    std::size_t read(char *out, std::size_t size)
    {
        if (ended || size == 0)
            return 0;
        std::size_t n = inflating ? inflateSome(out, size) : readPacked(out, size);
        if (!inflating && packedLeft == 0)
            ended = true;
        unpacked += n;
        // The total is counted across calls, and the chunk that crosses the limit is never handed
        // back.
        if (unpacked > kMaxPartBytes)
            fail(Reason::TooLarge, "zip-deel pakt uit tot meer dan de lezer neemt");
        crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef *>(out), static_cast<uInt>(n)));
        // Read to its end, a part must be what the directory says it is.
        if (ended && (crc != entry.crc || unpacked != entry.size))
            brokenZip("zip-deel klopt niet met zijn controlegetal");
        return n;
    }
};

// Impl keeps references to the archive and the entry, so both must outlive the stream.
PartStream::PartStream(const Archive &archive, const Archive::Entry &entry) : m(std::make_unique<Impl>(archive, entry))
{}

PartStream::~PartStream() = default;

std::size_t PartStream::read(char *out, std::size_t size) { return m->read(out, size); }

// A leading "/" means the archive's root. Otherwise the target is appended to folder with no
// separator, so folder should end in "/". Empty and "." segments are dropped, and ".." removes one
// segment but never goes above the root. Folder "xl/" with target "../docProps/app.xml" gives
// "docProps/app.xml".
std::string resolvePart(std::string_view folder, std::string_view target)
{
    std::string path =
        target.starts_with('/') ? std::string(target.substr(1)) : std::string(folder) + std::string(target);
    std::vector<std::string> parts;
    std::size_t from = 0;
    // The "<=" and the clamp of npos to the end let the segment after the last slash be handled
    // too.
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

// The first attribute with that local name, whatever its prefix.
const std::string *attribute(const XmlAttributes &attributes, std::string_view name)
{
    for (const XmlAttribute &a : attributes)
        if (a.name == name)
            return &a.value;
    return nullptr;
}

// Prefix and local name must both match; an empty prefix matches only unprefixed attributes.
const std::string *attribute(const XmlAttributes &attributes, std::string_view prefix, std::string_view name)
{
    for (const XmlAttribute &a : attributes)
        if (a.name == name && a.prefix == prefix)
            return &a.value;
    return nullptr;
}

namespace {

// expat is created without namespace processing, so names arrive as written: "r:id" gives the
// local name "id" and the prefix "r".
std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view prefixOf(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

} // namespace

// Expat's callbacks receive this Impl as user data. attributes is refilled on each start element,
// and error holds a handler's exception until step rethrows it.
struct XmlStream::Impl {
    XmlHandler &handler;
    std::unique_ptr<PartStream> part;
    XML_Parser parser = nullptr;
    std::exception_ptr error;
    XmlAttributes attributes;
    std::string buffer;
    bool started = false;
    bool done = false;

    explicit Impl(XmlHandler &h) : handler(h) {}
    ~Impl()
    {
        if (parser)
            XML_ParserFree(parser);
    }

    /// Runs a handler call; an exception stops the parser and is thrown again after it returns.
    template <typename Call>
    static void guarded(void *data, Call call)
    {
        auto *self = static_cast<Impl *>(data);
        if (self->error)
            return;
        try {
            call(*self);
        } catch (...) {
            self->error = std::current_exception();
            XML_StopParser(self->parser, XML_FALSE);
        }
    }

    static void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts)
    {
        guarded(data, [&](Impl &self) {
            self.attributes.clear();
            // Expat's list alternates names and values and ends with a null.
            for (std::size_t i = 0; atts[i] && atts[i + 1]; i += 2)
                self.attributes.push_back({localName(atts[i]), atts[i + 1], prefixOf(atts[i])});
            self.handler.start(localName(name), self.attributes);
        });
    }
    static void XMLCALL onEnd(void *data, const XML_Char *name)
    {
        guarded(data, [&](Impl &self) { self.handler.end(localName(name)); });
    }
    static void XMLCALL onText(void *data, const XML_Char *s, int length)
    {
        guarded(data, [&](Impl &self) { self.handler.text(std::string_view(s, static_cast<std::size_t>(length))); });
    }
    static void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        // Workbooks have none; one here can only declare entities, the way to an entity bomb.
        guarded(data, [](Impl &) { fail(Reason::Damaged, "XML met een documenttypedefinitie (DTD)"); });
    }

    void start()
    {
        parser = XML_ParserCreate(nullptr);
        if (!parser)
            throw std::bad_alloc();
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, onStart, onEnd);
        XML_SetCharacterDataHandler(parser, onText);
        XML_SetStartDoctypeDeclHandler(parser, onDoctype);
        // Parameter entities are never read.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    // Feeds one chunk to expat. A zero-byte read makes the last call, which lets expat check that
    // the document is complete. A handler's exception is rethrown before expat's status is looked
    // at, because stopping the parser makes XML_Parse report an error that is not the real cause.
    // Returns true while there is more to read.
    bool step()
    {
        if (done)
            return false;
        buffer.resize(kChunk);
        const std::size_t n = part->read(buffer.data(), buffer.size());
        const bool last = n == 0;
        // Only a part that is empty from its first read counts as holding no document.
        if (last && !started) { // an empty part holds no document
            done = true;
            return false;
        }
        started = true;
        const XML_Status status = XML_Parse(parser, buffer.data(), static_cast<int>(n), last);
        if (error)
            std::rethrow_exception(std::exchange(error, nullptr));
        if (status != XML_STATUS_OK) {
            const XML_Error code = XML_GetErrorCode(parser);
            // Expat running out of memory is reported as too large rather than damaged.
            if (code == XML_ERROR_NO_MEMORY)
                fail(Reason::TooLarge, "geheugen op bij het lezen van de XML");
            fail(Reason::Damaged, std::string("kapotte XML: ") + XML_ErrorString(code) + " (regel " +
                                      std::to_string(XML_GetCurrentLineNumber(parser)) + ")");
        }
        done = last;
        return !done;
    }
};

// A part the archive does not hold gives a stream that is already done: step returns false at once
// and the handler sees nothing.
XmlStream::XmlStream(const Archive &archive, std::string_view part, XmlHandler &handler)
    : m(std::make_unique<Impl>(handler))
{
    const Archive::Entry *entry = archive.entry(part);
    if (!entry) {
        m->done = true;
        return;
    }
    m->part = std::make_unique<PartStream>(archive, *entry);
    m->start();
}

XmlStream::~XmlStream() = default;

bool XmlStream::step() { return m->step(); }

// Runs the stream to its end. A StopParsing thrown by the handler passes through guarded and step
// and ends the parse quietly here; any other error propagates.
void parseXml(const Archive &archive, std::string_view part, XmlHandler &handler)
{
    try {
        XmlStream stream(archive, part, handler);
        while (stream.step()) {
        }
    } catch (const StopParsing &) {
    }
}

} // namespace workbookreader
