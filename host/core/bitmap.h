// Bitmaps as the host keeps them, and the two stored forms they come from:
// a device-independent bitmap (the bytes of a BMP file without its 14-byte
// file header) and the Win32 .res file that carries a native module's
// bitmaps beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velko {

// 24-bit colour, rows top to bottom, 3 bytes a pixel. Pure black (0,0,0) is
// the artwork's see-through colour; near-black (1,1,1) marks the openings of
// moving-image and sprite windows.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* pixel(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// The largest side the host accepts; anything bigger is a broken resource.
constexpr int MAX_BITMAP_SIDE = 8192;

// Decodes an uncompressed 8-bit (palette) or 24-bit DIB. On failure returns
// false with the reason in `error`; never reads outside [data, data + size).
bool decode_dib(const uint8_t* data, size_t size, Bitmap& out, std::string& error);

// The bitmap resources (type RT_BITMAP, numeric name, language 2057) of a
// .res file: resource id -> DIB bytes. Entries of other types or languages
// are passed over. On failure returns false with the reason in `error`.
bool parse_res(const uint8_t* data, size_t size, std::map<uint32_t, std::vector<uint8_t>>& bitmaps,
               std::string& error);

} // namespace velko
