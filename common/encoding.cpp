// Text files as Windows programs save them, in UTF-8.
#include "common/encoding.h"

#include <cstdint>

#include "common/lines.h"

namespace velko {

namespace {

// A code point's bytes in UTF-8.
void append_utf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Files that are not UTF-8 were written in the Windows code page of western
// Europe: its bytes 0x80 to 0x9F are the characters below, 0xA0 up Latin-1.
std::string from_windows_1252(std::string_view bytes)
{
    static const uint16_t HIGH[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    for (char b : bytes) {
        const unsigned char c = static_cast<unsigned char>(b);
        append_utf8(out, c < 0x80 ? c : c < 0xA0 ? HIGH[c - 0x80] : c);
    }
    return out;
}

// A file saved as "Unicode" (UTF-16 after its byte order mark, as Windows
// reads such a file too) in UTF-8; a surrogate without its pair is U+FFFD.
std::string from_utf16(std::string_view bytes, bool big_endian)
{
    auto unit_at = [&](size_t i) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        unsigned code = unit_at(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size() && unit_at(i + 2) >= 0xDC00 &&
            unit_at(i + 2) < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit_at(i + 2) - 0xDC00);
            i += 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        append_utf8(out, code);
    }
    return out;
}

} // namespace

std::optional<std::string> to_utf8(std::string_view bytes)
{
    const std::string_view mark = bytes.substr(0, 2);
    if (mark == "\xFF\xFE" || mark == "\xFE\xFF") {
        return from_utf16(bytes, mark == "\xFE\xFF");
    }
    if (not_utf8_at(bytes)) {
        return from_windows_1252(bytes);
    }
    return std::nullopt;
}

std::string utf8_text(std::string_view bytes)
{
    std::optional<std::string> converted = to_utf8(bytes);
    return converted ? std::move(*converted) : std::string(bytes);
}

} // namespace velko
