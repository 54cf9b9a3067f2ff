// .xls: Excel 97 and later (BIFF8) read from the records of the compound file: the shared strings
// however long (continued over several records), formulas with their stored results, booleans,
// dates by their number format, and a password's mark. Older .xls files (Excel 5 and 95, BIFF5)
// go through freexl.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <freexl.h>

#include "workbookreader.h"

namespace workbookreader {

namespace {

// The directory of a compound file names its streams in UTF-16; an encrypted .xlsx is a compound
// file with an "EncryptionInfo" stream instead of a zip archive.
bool hasStream(const std::string &content, std::u16string_view name)
{
    // Takes the name's 16-bit units as their raw bytes in memory order and searches the whole file
    // content for that byte sequence.
    const std::string utf16(reinterpret_cast<const char *>(name.data()), name.size() * 2);
    return content.find(utf16) != std::string::npos;
}

// Owns the freexl handle and closes it on every way out of readXlsFreexl, including the exceptions
// thrown by fail().
struct FreexlHandle {
    const void *handle = nullptr;
    ~FreexlHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

// Reads the cells through freexl one at a time, over the rows and columns freexl reports for the
// active sheet. Rows are capped at kMaxRows, and a cell that cannot be fetched makes the whole
// file Damaged.
void readXlsFreexl(const char *path, Sink &sink)
{
    FreexlHandle xls;
    const int opened = freexl_open(path, &xls.handle);
    if (opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND)
        fail(Reason::NotAWorkbook); // another kind of compound file, such as an old word-processor document
    if (opened != FREEXL_OK)
        fail(Reason::Damaged);
    unsigned int password = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        fail(Reason::Password);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
        fail(Reason::Damaged, "geen eerste blad");
    // When freexl reports 25000 rows, only 10000 are read, and truncated() is signalled after the
    // loop.
    const unsigned int readRows = rows < static_cast<unsigned int>(kMaxRows) ? rows : kMaxRows;
    for (unsigned int r = 0; r < readRows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value{};
            if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK)
                fail(Reason::Damaged);
            const int row = static_cast<int>(r);
            switch (value.type) {
            case FREEXL_CELL_INT:
                sink.number(row, c, value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                sink.number(row, c, value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                sink.text(row, c, value.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                // "2021-03-05", "2021-03-05 08:15:00", "14:30:00"
                int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
                const char *t = value.value.text_value;
                const bool hasDate = value.type != FREEXL_CELL_TIME;
                const bool hasTime = value.type != FREEXL_CELL_DATE;
                // freexl gives dates as text. A date that does not parse is dropped, and no cell
                // is written.
                if (hasDate && std::sscanf(t, "%d-%d-%d", &y, &mo, &d) != 3)
                    break;
                // In a date-time the time starts at the first space. Hours and minutes must parse,
                // and the seconds keep 0 when they are absent.
                if (hasTime && std::sscanf(hasDate ? t + std::strcspn(t, " ") : t, "%d:%d:%d", &h, &mi, &s) < 2)
                    break;
                // A bare time gets the date 1899-12-30, the day 0 of the usual origin, so that
                // only its time is shown.
                sink.text(row, c, hasDate ? valueDateText(y, mo, d, h, mi, s) : valueDateText(1899, 12, 30, h, mi, s));
                break;
            }
            default:
                break;
            }
        }
    }
    if (rows > readRows)
        sink.truncated();
}

[[noreturn]] void damaged() { fail(Reason::Damaged); }

// Little-endian reads from raw bytes. There is no bounds check, so each caller first makes sure
// the bytes exist.
std::uint16_t u16(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t u32(const char *p) { return std::uint32_t(u16(p)) | std::uint32_t(u16(p + 2)) << 16; }

/// The streams of a compound file (the container of an .xls).
class CompoundFile {
public:
    // Reads the header, then builds the sector table from the header's 109 entries plus the chain
    // of list sectors. Next it reads the mini table and the directory. The mini stream is read
    // while the directory is walked, so m_fat must already be complete. The file is held by
    // reference and must outlive the object.
    explicit CompoundFile(const std::string &file) : m_file(file)
    {
        // The header fills the first 512 bytes. sector() counts sector 0 as starting after it.
        if (file.size() < 512)
            damaged();
        const char *h = file.data();
        const int shift = u16(h + 0x1E);
        const int miniShift = u16(h + 0x20);
        // A shift of 9 or 12 means 512- or 4096-byte sectors. The mini shift must be 6, the 64
        // bytes that miniChain hard-codes.
        if ((shift != 9 && shift != 12) || miniShift != 6)
            damaged();
        m_sectorSize = std::size_t(1) << shift;
        m_miniCutoff = u32(h + 0x38);
        // The sector table, its sectors listed in the header and in a chain of list sectors.
        std::vector<std::uint32_t> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors.push_back(u32(h + 0x4C + 4 * i));
        std::uint32_t difat = u32(h + 0x44);
        // The guard ends a looping chain of list sectors after as many steps as the file has
        // sectors.
        for (std::size_t guard = 0; difat < kMaxSector && guard < sectorCount(); ++guard) {
            const char *s = sector(difat);
            // A 512-byte list sector gives 127 sector numbers; its last four bytes are the number
            // of the next list sector.
            for (std::size_t i = 0; i + 1 < m_sectorSize / 4; ++i)
                fatSectors.push_back(u32(s + 4 * i));
            difat = u32(s + m_sectorSize - 4);
        }
        // Entries from kMaxSector up mark unused slots and are skipped. Each table sector appends
        // m_sectorSize / 4 next-sector links, so m_fat is indexed by sector number.
        for (std::uint32_t id : fatSectors) {
            if (id >= kMaxSector)
                continue;
            const char *s = sector(id);
            for (std::size_t i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(u32(s + 4 * i));
        }
        // A size of npos reads the chain up to its end marker and trims nothing.
        const std::string directory = chain(u32(h + 0x30), std::string::npos);
        m_miniFat = toTable(chain(u32(h + 0x3C), std::string::npos));
        // Each directory entry is 128 bytes: the UTF-16 name with its byte length at 0x40 (capped
        // at 64), the type at 0x42, the start at 0x74 and the size at 0x78. Non-ASCII name
        // characters become '?'.
        for (std::size_t at = 0; at + 128 <= directory.size(); at += 128) {
            const char *e = directory.data() + at;
            const int type = static_cast<unsigned char>(e[0x42]);
            const std::size_t nameBytes = std::min<std::size_t>(u16(e + 0x40), 64);
            std::string name;
            for (std::size_t i = 0; i + 2 <= nameBytes; i += 2)
                if (const std::uint16_t c = u16(e + i); c != 0)
                    name += c < 0x80 ? static_cast<char>(c) : '?';
            const std::uint32_t start = u32(e + 0x74);
            const std::uint32_t size = u32(e + 0x78);
            // The type-5 entry supplies the mini stream, and type-2 entries are listed as streams.
            // All other entries are ignored.
            if (type == 5)
                m_miniStream = chain(start, size);
            else if (type == 2)
                m_streams.push_back({name, start, size});
        }
    }

    /// The stream of that name (any case); false when there is none.
    bool stream(std::string_view name, std::string &out) const
    {
        // Compares the names character by character through std::tolower, and the first match
        // wins.
        for (const Entry &e : m_streams) {
            if (e.name.size() != name.size() ||
                !std::equal(name.begin(), name.end(), e.name.begin(),
                            [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                continue;
            // A stream below the header's cutoff lives in 64-byte mini sectors; a larger one lives
            // in full sectors.
            out = e.size < m_miniCutoff ? miniChain(e.start, e.size) : chain(e.start, e.size);
            return true;
        }
        return false;
    }

private:
    // Sector numbers from this value up are markers, not sectors, so any chain stops at them.
    static constexpr std::uint32_t kMaxSector = 0xFFFFFFFA;
    struct Entry {
        std::string name;
        std::uint32_t start;
        std::uint32_t size;
    };

    std::size_t sectorCount() const { return m_file.size() / m_sectorSize; }
    const char *sector(std::uint32_t id) const
    {
        // The header takes the first sector-sized slot, so with 512-byte sectors sector 0 starts
        // at byte 512 and sector 3 at byte 2048.
        const std::size_t at = (std::size_t(id) + 1) * m_sectorSize;
        if (at + m_sectorSize > m_file.size())
            damaged();
        return m_file.data() + at;
    }
    static std::vector<std::uint32_t> toTable(const std::string &bytes)
    {
        std::vector<std::uint32_t> table;
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
            table.push_back(u32(bytes.data() + i));
        return table;
    }
    // Follows the next-sector links from id and appends whole sectors until it meets a marker or
    // has size bytes. The guard turns a cycle into Damaged once the steps exceed the table's
    // length. A known size trims the last sector's tail, and a chain that ends too soon is
    // Damaged.
    std::string chain(std::uint32_t id, std::size_t size) const
    {
        std::string out;
        for (std::size_t guard = 0; id < kMaxSector && out.size() < size; ++guard) {
            if (guard > m_fat.size() || id >= m_fat.size())
                damaged();
            out.append(sector(id), m_sectorSize);
            id = m_fat[id];
        }
        if (size != std::string::npos) {
            if (out.size() < size)
                damaged();
            out.resize(size);
        }
        return out;
    }
    // Works like chain, but over the mini table. Mini sector n is the 64 bytes at n * 64 in the
    // mini stream, and it must lie wholly inside it.
    std::string miniChain(std::uint32_t id, std::size_t size) const
    {
        std::string out;
        for (std::size_t guard = 0; id < kMaxSector && out.size() < size; ++guard) {
            if (guard > m_miniFat.size() || id >= m_miniFat.size() || (std::size_t(id) + 1) * 64 > m_miniStream.size())
                damaged();
            out.append(m_miniStream, std::size_t(id) * 64, 64);
            id = m_miniFat[id];
        }
        if (out.size() < size)
            damaged();
        out.resize(size);
        return out;
    }

    const std::string &m_file;
    std::size_t m_sectorSize = 512;
    std::uint32_t m_miniCutoff = 4096;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::string m_miniStream;
    std::vector<Entry> m_streams;
};

/// Reads a record's data and the CONTINUE records after it as one, the way a text that does not
/// fit one record goes on in the next: each continued part of the characters starts with its own
/// byte that says whether they are one or two bytes wide.
class RecordReader {
public:
    // Only the views are stored, so the record data they point into must outlive the reader.
    void add(std::string_view part) { m_parts.push_back(part); }

    // Passes over used-up parts first, so a part that ends exactly at a boundary does not count as
    // more data.
    bool atEnd()
    {
        skipEmpty();
        return m_part >= m_parts.size();
    }
    unsigned byte()
    {
        skipEmpty();
        if (m_part >= m_parts.size())
            damaged();
        return static_cast<unsigned char>(m_parts[m_part][m_at++]);
    }
    unsigned word() { return byte() | byte() << 8; }
    std::uint32_t dword() { return word() | std::uint32_t(word()) << 16; }
    // Moves across part boundaries without reading the flags byte that unicodeString expects.
    // Running out of data before n bytes are skipped is Damaged.
    void skip(std::size_t n)
    {
        while (n > 0) {
            skipEmpty();
            if (m_part >= m_parts.size())
                damaged();
            const std::size_t step = std::min(n, m_parts[m_part].size() - m_at);
            m_at += step;
            n -= step;
        }
    }

    /// An XLUnicodeString: its length, a flags byte, then the characters.
    std::string unicodeString(bool lengthIsByte = false)
    {
        // count is in characters, not bytes. Flag 0x01 selects two-byte characters. Flag 0x08
        // announces a word count of runs (four bytes each) and flag 0x04 a dword byte count of
        // extra data. Both are skipped after the characters.
        const std::size_t count = lengthIsByte ? byte() : word();
        const unsigned flags = byte();
        bool wide = flags & 0x01;
        const std::size_t runs = (flags & 0x08) ? word() : 0;
        const std::size_t extra = (flags & 0x04) ? dword() : 0;
        std::string text;
        std::uint32_t high = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // When a part runs out in the middle of a string and another part follows, that part
            // starts with a fresh flags byte whose bit 0x01 sets the width for the rest. The width
            // can change at every such boundary.
            if (m_part < m_parts.size() && m_at >= m_parts[m_part].size() && m_part + 1 < m_parts.size()) {
                ++m_part, m_at = 0;
                wide = byte() & 0x01;
            }
            std::uint32_t c = wide ? word() : byte();
            // A high half is held back and joined with the low half that follows it into one code
            // point.
            if (c >= 0xD800 && c < 0xDC00) {
                high = c;
                continue;
            }
            if (c >= 0xDC00 && c < 0xE000 && high)
                c = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
            high = 0;
            appendUtf8(text, c);
        }
        // Skips the trailing run and extra data so that the next call starts at the next string.
        // This matters for the SST loop, which reads strings back to back.
        skip(runs * 4 + extra);
        return text;
    }

private:
    void skipEmpty()
    {
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size())
            ++m_part, m_at = 0;
    }

    std::vector<std::string_view> m_parts;
    std::size_t m_part = 0;
    std::size_t m_at = 0;
};

// A record's type and a view of its data inside the stream.
struct Record {
    unsigned type;
    std::string_view data;
};

/// The records of a BIFF stream from an offset on.
class Records {
public:
    Records(const std::string &stream, std::size_t from) : m_stream(stream), m_at(from) {}
    // Each record is a four-byte header (type, then length) followed by its data. Fewer than four
    // bytes left means the end, and a length that runs past the stream is Damaged.
    bool next(Record &r)
    {
        if (m_at + 4 > m_stream.size())
            return false;
        r.type = u16(m_stream.data() + m_at);
        const std::size_t length = u16(m_stream.data() + m_at + 2);
        if (m_at + 4 + length > m_stream.size())
            damaged();
        r.data = std::string_view(m_stream).substr(m_at + 4, length);
        m_at += 4 + length;
        return true;
    }
    /// The type of the record that comes next, without taking it.
    unsigned peek() const { return m_at + 4 <= m_stream.size() ? u16(m_stream.data() + m_at) : 0; }

private:
    const std::string &m_stream;
    std::size_t m_at;
};

constexpr unsigned kContinue = 0x003C;

// With bit 0x02 set, the upper 30 bits are a signed integer, and the arithmetic shift keeps its
// sign. Otherwise they are the top 30 bits of a double whose low 32 bits are zero. Bit 0x01
// divides by 100: 0x192 gives 402 >> 2 = 100, and 0x193 gives 1.
double rkNumber(std::uint32_t rk)
{
    double value;
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCU) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

// Maps a stored error code to its text. An unknown code also gives "#N/A".
std::string errorText(unsigned code)
{
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    default:
        return "#N/A";
    }
}

// Makes two passes over one stream. globals() collects the date origin, format codes, the XF list,
// the shared strings and the first worksheet's offset, and stops at the globals' end record.
// sheet() then reads the cells from that offset. Both passes must run in this order.
class Biff8Reader {
public:
    Biff8Reader(const std::string &stream, Sink &sink) : m_stream(stream), m_sink(sink) {}

    void read()
    {
        globals();
        // With tabs but no worksheet, the workbook holds only sheets without cells (NoWorksheet).
        // With no tabs listed at all, it is Damaged.
        if (m_firstSheet == std::string::npos)
            fail(m_tabs > 0 ? Reason::NoWorksheet : Reason::Damaged, "geen eerste blad");
        // Reported only when the worksheet is not tab 0, which matches the stream's "b" line.
        if (m_firstSheetTab > 0)
            m_sink.sheetChosen(m_firstSheetTab, m_firstSheetName);
        sheet();
    }

private:
    /// The first worksheet in tab order; a chart sheet before it has no cells.
    void boundSheet(std::string_view data)
    {
        // Every BOUNDSHEET advances m_tabs, so tab is its 0-based tab number. Only the first entry
        // whose byte 5 is 0 is taken, and its stream offset is the dword at 0.
        const int tab = m_tabs++;
        if (data.size() < 6 || m_firstSheet != std::string::npos || data[5] != 0)
            return;
        m_firstSheet = u32(data.data());
        m_firstSheetTab = tab;
        // The name is needed only for sheetChosen, so it is read only for a later tab. It has a
        // one-byte length at byte 6.
        if (tab > 0 && data.size() > 8) {
            RecordReader in;
            in.add(data.substr(6));
            m_firstSheetName = in.unicodeString(true);
        }
    }

    void globals()
    {
        Records records(m_stream, 0);
        Record r;
        bool first = true;
        while (records.next(r)) {
            // The stream must open with the record that sheet() also expects first; anything else
            // means it is no workbook.
            if (first && r.type != 0x0809)
                fail(Reason::NotAWorkbook);
            first = false;
            switch (r.type) {
            case 0x002F: // FILEPASS
                fail(Reason::Password);
            case 0x0022: // DATEMODE
                // A value of 1 switches the origin to 1904-01-01. Otherwise the default of
                // 1899-12-30 stays.
                if (r.data.size() >= 2 && u16(r.data.data()) == 1)
                    m_originDays = daysFromCivil(1904, 1, 1);
                break;
            case 0x041E: { // FORMAT
                RecordReader in;
                in.add(r.data);
                const unsigned id = in.word();
                m_formatCodes[id] = in.unicodeString();
                break;
            }
            case 0x00E0: // XF
                // The position in m_xfFormats is the XF index that the cell records carry, and the
                // word at offset 2 is its format id.
                if (r.data.size() >= 4)
                    m_xfFormats.push_back(u16(r.data.data() + 2));
                break;
            case 0x0085: // BOUNDSHEET: the sheets in tab order
                boundSheet(r.data);
                break;
            case 0x00FC: { // SST
                RecordReader in;
                in.add(r.data);
                // Collects all CONTINUE parts before parsing, so a string can span several
                // records.
                while (records.peek() == kContinue && records.next(r))
                    in.add(r.data);
                // The first four bytes are skipped; the following dword is the number of strings
                // listed.
                in.skip(4);
                const std::uint32_t unique = in.dword();
                // Stops early when the data runs out. The kept text is capped at 128 MiB, and
                // beyond that the file is TooLarge.
                for (std::uint32_t i = 0; i < unique && !in.atEnd(); ++i) {
                    m_strings.push_back(in.unicodeString());
                    m_stringBytes += m_strings.back().size();
                    if (m_stringBytes > 128U * 1024 * 1024)
                        fail(Reason::TooLarge);
                }
                break;
            }
            case 0x000A: // EOF of the globals
                return;
            default:
                break;
            }
        }
    }

    // The first record at the offset must be the same opening record as in globals(). depth counts
    // the nested opening and end records, so an embedded object's end does not end the sheet.
    void sheet()
    {
        Records records(m_stream, m_firstSheet);
        Record r;
        if (!records.next(r) || r.type != 0x0809)
            fail(Reason::Damaged, "geen eerste blad");
        int depth = 1; // a chart or object inside the sheet has its own BOF and EOF
        while (depth > 0 && records.next(r)) {
            const char *d = r.data.data();
            const std::size_t n = r.data.size();
            switch (r.type) {
            case 0x0809:
                ++depth;
                break;
            case 0x000A:
                --depth;
                break;
            case 0x00FD: // LABELSST
                // Row at 0, column at 2, string index at 6. An index beyond the table yields no
                // cell.
                if (n >= 10) {
                    const std::uint32_t index = u32(d + 6);
                    if (index < m_strings.size())
                        text(u16(d), u16(d + 2), m_strings[index]);
                }
                break;
            case 0x0204:   // LABEL
            case 0x00D6: { // RSTRING
                // The string starts after row, column and XF (byte 6), and it needs at least its
                // length and flags.
                if (n < 8)
                    break;
                RecordReader in;
                in.add(r.data.substr(6));
                text(u16(d), u16(d + 2), in.unicodeString());
                break;
            }
            // Row, column and XF at 0, 2 and 4, then the eight bytes of the double at 6.
            case 0x0203: // NUMBER
                if (n >= 14) {
                    double v;
                    std::memcpy(&v, d + 6, sizeof v);
                    number(u16(d), u16(d + 2), u16(d + 4), v);
                }
                break;
            case 0x027E: // RK
                if (n >= 10)
                    number(u16(d), u16(d + 2), u16(d + 4), rkNumber(u32(d + 6)));
                break;
            case 0x00BD: // MULRK
                if (n >= 6) {
                    const unsigned row = u16(d);
                    unsigned col = u16(d + 2);
                    // Six-byte (XF, RK) pairs follow, with the column rising by one each, and two
                    // bytes stay after the last pair. With n = 24 the pairs start at 4, 10 and 16,
                    // which gives three cells.
                    for (std::size_t at = 4; at + 6 + 2 <= n; at += 6, ++col)
                        number(row, col, u16(d + at), rkNumber(u32(d + at + 2)));
                }
                break;
            case 0x0205: // BOOLERR
                if (n >= 8)
                    text(u16(d), u16(d + 2),
                         d[7] ? errorText(static_cast<unsigned char>(d[6])) : (d[6] ? "True" : "False"));
                break;
            case 0x0006: // FORMULA, with its stored result
                if (n >= 20)
                    formula(records, d);
                break;
            default:
                break;
            }
        }
    }

    // The eight result bytes start at 6. Unless the last two bytes are 0xFF, they are a double. If
    // both are 0xFF, byte 0 selects a text, a boolean, an error or an empty result.
    void formula(Records &records, const char *d)
    {
        const unsigned row = u16(d), col = u16(d + 2);
        const auto *v = reinterpret_cast<const unsigned char *>(d + 6);
        if (v[6] != 0xFF || v[7] != 0xFF) {
            double value;
            std::memcpy(&value, v, sizeof value);
            return number(row, col, u16(d + 4), value);
        }
        switch (v[0]) {
        case 0: { // a text, in the STRING record that follows (after a shared formula's records)
            Record r;
            // Records of the listed types may sit between the formula and its STRING record, so
            // they are taken and dropped. If no STRING record follows, the cell is left out.
            while (records.peek() == 0x04BC || records.peek() == 0x0221 || records.peek() == 0x0236)
                records.next(r);
            if (records.peek() != 0x0207 || !records.next(r))
                return;
            RecordReader in;
            in.add(r.data);
            while (records.peek() == kContinue && records.next(r))
                in.add(r.data);
            return text(row, col, in.unicodeString());
        }
        case 1:
            return text(row, col, v[2] ? "True" : "False");
        case 2:
            return text(row, col, errorText(v[2]));
        default:
            return; // an empty text
        }
    }

    // Signals truncation only once. Later cells beyond kMaxRows are still passed over, because the
    // loop in sheet() keeps going.
    bool inRange(unsigned row)
    {
        if (row < static_cast<unsigned>(kMaxRows))
            return true;
        if (!m_truncated)
            m_sink.truncated();
        m_truncated = true;
        return false;
    }

    void text(unsigned row, unsigned col, const std::string &value)
    {
        if (inRange(row))
            m_sink.text(static_cast<int>(row), static_cast<int>(col), value);
    }

    void number(unsigned row, unsigned col, unsigned xf, double value)
    {
        if (!inRange(row))
            return;
        // The date check needs a known XF and a finite value between -1e7 and 1e7. A date or time
        // format then turns the value into text from m_originDays.
        if (xf < m_xfFormats.size() && std::isfinite(value) && value > -1e7 && value < 1e7) {
            const unsigned id = m_xfFormats[xf];
            const auto code = m_formatCodes.find(id);
            const DateParts parts = dateParts(id, code == m_formatCodes.end() ? std::string_view() : code->second);
            if (parts.date || parts.time)
                return m_sink.text(static_cast<int>(row), static_cast<int>(col), serialDateText(m_originDays, value));
        }
        m_sink.number(static_cast<int>(row), static_cast<int>(col), value);
    }

    const std::string &m_stream;
    Sink &m_sink;
    std::int64_t m_originDays = daysFromCivil(1899, 12, 30);
    std::unordered_map<unsigned, std::string> m_formatCodes;
    std::vector<unsigned> m_xfFormats;
    std::vector<std::string> m_strings;
    std::size_t m_stringBytes = 0;
    // Stays npos until a BOUNDSHEET of a worksheet is seen, and read() checks for that.
    std::size_t m_firstSheet = std::string::npos;
    int m_firstSheetTab = 0;
    std::string m_firstSheetName;
    int m_tabs = 0;
    bool m_truncated = false;
};

} // namespace

// Refuses an encrypted .xlsx first. The stream named "Workbook" goes to the BIFF8 reader. The one
// named "Book" goes to freexl, which reopens the file by path. Any other compound file is
// NotAWorkbook.
void readXls(const char *path, const std::string &content, Sink &sink)
{
    if (hasStream(content, u"EncryptionInfo"))
        fail(Reason::Password);
    const CompoundFile file(content);
    std::string stream;
    if (file.stream("Workbook", stream))
        return Biff8Reader(stream, sink).read();
    if (file.stream("Book", stream))
        return readXlsFreexl(path, sink);
    fail(Reason::NotAWorkbook); // another kind of compound file, such as an old word-processor document
}

} // namespace workbookreader
