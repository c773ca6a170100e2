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

// Decodes a packed DIB (a bitmap resource: the pixels right after the
// header, its colour masks and its palette) as Windows reads one: palette
// bitmaps of 1, 4 and 8 bits a pixel, the 4- and 8-bit ones also run-length
// coded; 16-bit (5-5-5 unless colour masks are given), 24-bit and 32-bit
// ones (8-8-8 unless masks are given), any alpha passed over; bottom-up or
// top-down; every header from the oldest 12-byte one to the 124-byte one.
// On failure returns false with the reason in `error`; never reads outside
// [data, data + size).
bool decode_dib(const uint8_t* data, size_t size, Bitmap& out, std::string& error);

// Decodes a .bmp file: its 14-byte file header, then a DIB whose pixels
// begin where the file header says (right after the palette where it says 0).
bool decode_bmp_file(const uint8_t* data, size_t size, Bitmap& out, std::string& error);

// The bitmap resources (type RT_BITMAP, numeric name, language 2057) of a
// .res file: resource id -> DIB bytes. Entries of other types or languages
// are passed over. On failure returns false with the reason in `error`.
bool parse_res(const uint8_t* data, size_t size, std::map<uint32_t, std::vector<uint8_t>>& bitmaps,
               std::string& error);

} // namespace velko
