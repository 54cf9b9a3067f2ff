/*
 * Builds zip archives by hand so tests can feed the reader parts of any size, including parts far
 * larger unpacked than packed. Each ZipPart's produce callback is called until it returns false,
 * and writeZip deflates every piece as it arrives, so the whole unpacked content never sits in
 * memory. writeZip writes the parts one after another, each as a local header followed by its raw
 * deflate stream. It gathers their central-directory entries and writes them, with the end record,
 * after the last part.
 */
#pragma once

// Zip archives packed by hand for the hostile-workbook tests: parts far larger unpacked than any
// writer would make, deflated as they are produced.

#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include <QFile>
#include <QString>

namespace klusvel::test {

struct ZipPart {
    std::string name;
    /// Appends the next piece of the part to `out`; false when there is no more.
    std::function<bool(std::string &out)> produce;
};

/// A part of fixed content.
inline ZipPart zipPart(std::string name, std::string content)
{
    // The mutable done flag makes the first call append the whole content and every later call
    // return false with nothing appended.
    return {std::move(name), [content = std::move(content), done = false](std::string &out) mutable {
                if (done)
                    return false;
                out += content;
                done = true;
                return true;
            }};
}

/// `head`, then `filler` `times` over, then `tail`.
inline ZipPart repeatedPart(std::string name, std::string head, std::string filler, long times, std::string tail)
{
    // step counts the calls: 0 appends head, 1..times appends filler, times+1 appends tail, and
    // any later call returns false. For times = 2 that is head, filler, filler, tail, then false
    // on the fifth call.
    return {std::move(name), [=, step = 0L](std::string &out) mutable {
                if (step > times + 1)
                    return false;
                out += step == 0 ? head : step <= times ? filler : tail;
                ++step;
                return true;
            }};
}

inline void writeZip(const QString &path, std::vector<ZipPart> parts)
{
    QFile file(path);
    // When the file cannot be opened, nothing is written and the caller is not told.
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Appends v in little-endian order as exactly `bytes` bytes, the zip byte order. Higher bytes
    // are dropped, so sizes and offsets are cut to the field width.
    const auto le = [](std::string &b, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    std::string directory;
    std::uint64_t offset = 0;
    for (ZipPart &part : parts) {
        // Local header with the sizes left to the directory (flag 3), as streaming writers do.
        std::string header;
        // Zip local file header: signature, version 20, general flag bit 3, method 8 (deflate),
        // then zero time/date and CRC. The two zero sizes follow on the next line.
        le(header, 0x04034b50, 4), le(header, 20, 2), le(header, 0x0008, 2), le(header, 8, 2), le(header, 0, 4);
        le(header, 0, 4), le(header, 0, 4), le(header, 0, 4);
        le(header, part.name.size(), 2), le(header, 0, 2);
        header += part.name;
        file.write(header.data(), static_cast<qint64>(header.size()));
        z_stream z{};
        // Level 1 keeps huge parts quick. Negative window bits give raw deflate without a zlib
        // header or trailer, as zip expects.
        deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        std::uint32_t crc = 0;
        std::uint64_t size = 0, packed = 0;
        std::string in, out(1 << 20, '\0');
        bool more = true;
        while (more) {
            in.clear();
            // The piece is run through the CRC and the size count before it is deflated, so both
            // cover the unpacked data.
            more = part.produce(in);
            crc = static_cast<std::uint32_t>(
                crc32(crc, reinterpret_cast<const Bytef *>(in.data()), static_cast<uInt>(in.size())));
            size += in.size();
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = static_cast<uInt>(in.size());
            do {
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = static_cast<uInt>(out.size());
                // Z_FINISH goes only with the last piece, which is empty once produce has returned
                // false, and it closes the stream.
                deflate(&z, more ? Z_NO_FLUSH : Z_FINISH);
                const std::size_t n = out.size() - z.avail_out;
                file.write(out.data(), static_cast<qint64>(n));
                packed += n;
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        std::string entry;
        le(entry, 0x02014b50, 4), le(entry, 20, 2), le(entry, 20, 2), le(entry, 0x0008, 2), le(entry, 8, 2);
        // Unlike the local header, the directory entry carries the real CRC, packed size and
        // unpacked size.
        le(entry, 0, 4), le(entry, crc, 4), le(entry, packed, 4), le(entry, size, 4);
        le(entry, part.name.size(), 2), le(entry, 0, 2), le(entry, 0, 2), le(entry, 0, 2), le(entry, 0, 2);
        le(entry, 0, 4), le(entry, offset, 4);
        directory += entry + part.name;
        // offset keeps the start of the next local header. After the loop it is where the
        // directory begins, which the end record stores.
        offset += header.size() + packed;
    }
    std::string end;
    // End-of-central-directory record: signature, disk numbers 0, the entry count twice, the
    // directory size and its offset, and a zero comment length.
    le(end, 0x06054b50, 4), le(end, 0, 4), le(end, parts.size(), 2), le(end, parts.size(), 2);
    le(end, directory.size(), 4), le(end, offset, 4), le(end, 0, 2);
    file.write(directory.data(), static_cast<qint64>(directory.size()));
    file.write(end.data(), static_cast<qint64>(end.size()));
}

} // namespace klusvel::test
