/*
 * Converts Unicode code points to UTF-8 and decodes the "_xHHHH_" escapes of OOXML text.
 * decodeOoxmlEscapes walks the text one position at a time and asks escapeAt whether a
 * seven-character escape starts there. Each escape yields one UTF-16 unit. A high half followed by
 * an escaped low half is joined into one character, and every character goes through appendUtf8. A
 * text containing no "_x" is returned as a copy without a scan.
 */
#include <optional>

#include "workbookreader.h"

namespace workbookreader {

// Writes one to four bytes depending on the range: U+00E9 (0xE9) becomes 0xC3 0xA9, because 0xE9
// >> 6 is 3 and 0xE9 & 0x3F is 0x29.
void appendUtf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

/// The UTF-16 unit of an "_xHHHH_" at `at`, any case of hex digits.
std::optional<std::uint32_t> escapeAt(std::string_view s, std::size_t at)
{
    // Fails when there are fewer than seven characters left, so "_x41" at the end of a text is
    // copied as plain characters.
    if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_')
        return std::nullopt;
    std::uint32_t unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = s[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        unit = unit << 4 | static_cast<std::uint32_t>(digit);
    }
    return unit;
}

} // namespace

std::string decodeOoxmlEscapes(std::string_view text)
{
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<std::uint32_t> unit = escapeAt(text, i);
        if (!unit) {
            out += text[i++];
            continue;
        }
        i += 7;
        std::uint32_t c = *unit;
        // "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both escapes are
        // consumed. A half without its partner becomes U+FFFD and consumes only its own seven
        // characters.
        if (c >= 0xD800 && c < 0xDC00) {
            // A character past the first plane, as two escaped halves.
            const std::optional<std::uint32_t> low = escapeAt(text, i);
            if (low && *low >= 0xDC00 && *low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                i += 7;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xDC00 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

} // namespace workbookreader
