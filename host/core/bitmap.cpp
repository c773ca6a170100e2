// The bitmap decoder (a resource's DIB, a .bmp file) and the .res reader.
// Both treat their input as untrusted: every size is checked against the
// bytes that are there before it is used.
#include "core/bitmap.h"

#include <algorithm>
#include <cstdint>

#include "gauge_host.h"

namespace velko {

namespace {

constexpr uint32_t CORE_HEADER_SIZE = 12; // the oldest header: 16-bit sizes, 3-byte palette entries
constexpr uint32_t BITMAPINFOHEADER_SIZE = 40;
constexpr uint32_t MASKS_IN_HEADER_SIZE = 52; // from here on the colour masks are part of the header
constexpr uint32_t OS2_HEADER_SIZE = 64; // whose compressions 3 and 4 mean codings of their own
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_JPEG = 4;
constexpr uint32_t BI_PNG = 5;
constexpr uint32_t BI_ALPHABITFIELDS = 6;
constexpr uint32_t PALETTE_ENTRIES_MAX = 256;
constexpr size_t FILE_HEADER_SIZE = 14;
constexpr uint16_t RT_BITMAP_TYPE = 2;

// The bytes are put together one at a time, lowest first, so the result depends neither on the
// machine's byte order nor on how p is aligned. There is no bounds check here: the caller must
// already know that four bytes are there.
uint32_t read_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int32_t read_i32(const uint8_t* p) { return int32_t(read_u32(p)); }

// Returns false in every case, so that a caller can store the reason and leave in one return
// statement.
bool fail(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

// One colour channel of a 16- or 32-bit pixel: where its bits are and how
// many. A mask of no bits gives 0; more than 8 bits keep their top 8.
struct Channel {
    int shift = 0;
    int bits = 0;

    uint8_t of(uint32_t pixel) const
    {
        if (bits == 0) {
            return 0;
        }
        uint32_t value = pixel >> shift;
        if (bits < 32) {
            value &= (uint32_t(1) << bits) - 1;
        }
        if (bits >= 8) {
            return uint8_t(value >> (bits - 8));
        }
        const uint32_t top = (uint32_t(1) << bits) - 1;
        return uint8_t((value * 255 + top / 2) / top);
    }
};

// A mask's channel; false when its bits are not side by side.
bool channel_of(uint32_t mask, Channel& channel)
{
    channel = {};
    if (mask == 0) {
        return true;
    }
    while ((mask >> channel.shift & 1) == 0) {
        ++channel.shift;
    }
    const uint32_t run = mask >> channel.shift;
    while (channel.bits < 32 - channel.shift && (run >> channel.bits & 1) != 0) {
        ++channel.bits;
    }
    return channel.bits + channel.shift == 32 || run >> channel.bits == 0;
}

std::string compression_name(uint32_t compression)
{
    switch (compression) {
    case BI_RLE8: return "run-length (8-bit)";
    case BI_RLE4: return "run-length (4-bit)";
    case BI_BITFIELDS: return "colour-mask";
    case BI_JPEG: return "JPEG";
    case BI_PNG: return "PNG";
    case BI_ALPHABITFIELDS: return "colour-mask";
    default: return "unknown (" + std::to_string(compression) + ")";
    }
}

// The palette's colour of an index, or false (with the reason) beyond it.
struct Palette {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
    size_t entry_size = 4;

    bool colour(uint32_t index, uint8_t* rgb, std::string& error) const
    {
        if (index >= count) {
            return fail(error, "palette index " + std::to_string(index) + " beyond a palette of " + std::to_string(count));
        }
        const uint8_t* bgr = entries + size_t(index) * entry_size;
        rgb[0] = bgr[2];
        rgb[1] = bgr[1];
        rgb[2] = bgr[0];
        return true;
    }
};

// Run-length coded pixels (bottom-up): runs of one index, stretches of
// indices as they are, and the escapes for a row's end, the bitmap's end
// and a jump ahead. Pixels a jump passes over, and those after an early
// end, stay black (see-through); pixels beyond a row's end are dropped.
bool decode_run_length(const uint8_t* data, size_t size, int bits, const Palette& palette, Bitmap& out,
                       std::string& error)
{
    const int width = out.width;
    const int height = out.height;
    size_t at = 0;
    int x = 0;
    int y = 0; // counted from the bottom row
    // The i-th pixel's index from its byte: the byte itself, or (4 bits)
    // the high half for an even pixel and the low half for an odd one.
    const auto index_in = [bits](uint8_t byte, int i) -> uint32_t {
        return bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    auto put = [&](uint32_t index) {
        if (x < width) {
            if (!palette.colour(index, &out.rgb[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3], error)) {
                return false;
            }
            ++x;
        }
        return true;
    };
    while (y < height) {
        if (size - at < 2) {
            return fail(error, "run-length bitmap ends in row " + std::to_string(height - y) + " of " +
                                   std::to_string(height) + " without its end mark");
        }
        const uint8_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                if (!put(index_in(value, i))) {
                    return false;
                }
            }
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (size - at < 2) {
                return fail(error, "run-length bitmap truncated in a jump");
            }
            x = std::min(width, x + data[at]);
            y = std::min(height, y + data[at + 1]);
            at += 2;
        } else {
            const size_t bytes = bits == 8 ? value : (size_t(value) + 1) / 2;
            const size_t padded = (bytes + 1) / 2 * 2;
            if (size - at < padded) {
                return fail(error, "run-length bitmap truncated in a stretch of " + std::to_string(value) + " pixels");
            }
            for (int i = 0; i < value; ++i) {
                if (!put(index_in(data[at + size_t(bits == 8 ? i : i / 2)], i))) {
                    return false;
                }
            }
            at += padded;
        }
    }
    return true;
}

// Where a packed DIB's pixels begin: right after the header, its colour
// masks and its palette.
constexpr size_t PACKED = SIZE_MAX;

// `pixels_at`: where the pixels begin, from the start of the header, or PACKED.
bool decode(const uint8_t* data, size_t size, size_t pixels_at, Bitmap& out, std::string& error)
{
    if (size < 4) {
        return fail(error, "bitmap shorter than its header");
    }
    const uint32_t header_size = read_u32(data);
    if (header_size != CORE_HEADER_SIZE && header_size < BITMAPINFOHEADER_SIZE) {
        return fail(error, "bad bitmap header size " + std::to_string(header_size));
    }
    if (header_size > size) {
        return fail(error, size < BITMAPINFOHEADER_SIZE ? "bitmap shorter than its header"
                                                        : "bad bitmap header size " + std::to_string(header_size));
    }
    const bool core = header_size == CORE_HEADER_SIZE;
    const int32_t width = core ? read_u16(data + 4) : read_i32(data + 4);
    const int32_t raw_height = core ? read_u16(data + 6) : read_i32(data + 8);
    const uint16_t planes = read_u16(data + (core ? 8 : 12));
    const uint16_t bits = read_u16(data + (core ? 10 : 14));
    const uint32_t compression = core ? BI_RGB : read_u32(data + 16);
    const uint32_t colours_used = core ? 0 : read_u32(data + 32);
    if (planes != 1) {
        return fail(error, "bitmap with " + std::to_string(planes) + " planes");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return fail(error, "bitmap of " + std::to_string(bits) + " bits per pixel (1, 4, 8, 16, 24 and 32 are read)");
    }
    const bool masks = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    const bool run_length = (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4);
    const bool os2_coding = header_size == OS2_HEADER_SIZE && (compression == 3 || compression == 4);
    if (os2_coding || !(compression == BI_RGB || run_length || (masks && (bits == 16 || bits == 32)))) {
        return fail(error, (os2_coding ? std::string("OS/2-coded") : compression_name(compression)) +
                               " compression in a bitmap of " + std::to_string(bits) +
                               " bits per pixel (save it uncompressed)");
    }
    // A negative height is a top-down bitmap; INT32_MIN has no positive twin.
    if (width <= 0 || width > MAX_BITMAP_SIDE || raw_height == 0 || raw_height < -MAX_BITMAP_SIDE ||
        raw_height > MAX_BITMAP_SIDE) {
        return fail(error, "bitmap size " + std::to_string(width) + " x " + std::to_string(raw_height) +
                               " out of range");
    }
    const bool bottom_up = raw_height > 0;
    const int height = bottom_up ? raw_height : -raw_height;
    if (run_length && !bottom_up) {
        return fail(error, "run-length bitmap stored top-down");
    }

    size_t offset = header_size;
    Channel red{16, 8};
    Channel green{8, 8};
    Channel blue{0, 8};
    if (bits == 16) {
        red = {10, 5};
        green = {5, 5};
        blue = {0, 5};
    }
    if (masks) {
        const uint8_t* at = data + (header_size < MASKS_IN_HEADER_SIZE ? header_size : BITMAPINFOHEADER_SIZE);
        if (header_size < MASKS_IN_HEADER_SIZE) {
            const size_t mask_bytes = compression == BI_ALPHABITFIELDS ? 16 : 12;
            if (size - offset < mask_bytes) {
                return fail(error, "bitmap truncated in its colour masks");
            }
            offset += mask_bytes;
        }
        if (!channel_of(read_u32(at), red) || !channel_of(read_u32(at + 4), green) ||
            !channel_of(read_u32(at + 8), blue)) {
            return fail(error, "bitmap with a colour mask whose bits are not side by side");
        }
    }
    // A palette for 1 to 8 bits a pixel; above, an optional table of colours
    // the pixels do not index, which only moves where a packed DIB's pixels
    // begin (a file says where they begin, so its table is not read).
    Palette palette;
    palette.entry_size = core ? 3 : 4;
    palette.count = bits <= 8 && colours_used == 0 ? uint32_t(1) << bits : colours_used;
    if (bits > 8 && pixels_at != PACKED) {
        palette.count = 0;
    }
    if (palette.count > PALETTE_ENTRIES_MAX) {
        return fail(error, "palette of " + std::to_string(palette.count) + " colours");
    }
    // A file whose pixels begin sooner holds no more palette than fits
    // before them (some writers store a short palette and say 0 colours).
    if (pixels_at != PACKED && pixels_at >= offset && (pixels_at - offset) / palette.entry_size < palette.count) {
        palette.count = uint32_t((pixels_at - offset) / palette.entry_size);
    }
    if ((size - offset) / palette.entry_size < palette.count) {
        return fail(error, "bitmap truncated in its palette");
    }
    palette.entries = data + offset;
    offset += size_t(palette.count) * palette.entry_size;
    if (bits > 8) {
        palette.count = 0;
    }
    if (pixels_at != PACKED) {
        if (pixels_at < header_size) {
            return fail(error, "pixels said to begin inside the bitmap's header");
        }
        offset = pixels_at;
    }
    if (offset > size) {
        return fail(error, "bitmap truncated before its pixels");
    }

    out.width = width;
    out.height = height;
    out.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    if (run_length) {
        return decode_run_length(data + offset, size - offset, bits, palette, out, error);
    }
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    if ((size - offset) / stride < size_t(height)) {
        return fail(error, "bitmap truncated in its pixels");
    }
    for (int row = 0; row < height; ++row) {
        const uint8_t* src = data + offset + size_t(bottom_up ? height - 1 - row : row) * stride;
        uint8_t* dst = &out.rgb[size_t(row) * size_t(width) * 3];
        switch (bits) {
        case 1:
        case 4:
        case 8:
            for (int x = 0; x < width; ++x) {
                const size_t bit = size_t(x) * bits;
                const uint32_t index = uint32_t(src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (!palette.colour(index, dst + x * 3, error)) {
                    return false;
                }
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x) {
                dst[x * 3 + 0] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3 + 0];
            }
            break;
        default: // 16 and 32: the channels where the masks put them; any alpha is passed over
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = bits == 16 ? read_u16(src + x * 2) : read_u32(src + x * 4);
                dst[x * 3 + 0] = red.of(pixel);
                dst[x * 3 + 1] = green.of(pixel);
                dst[x * 3 + 2] = blue.of(pixel);
            }
            break;
        }
    }
    return true;
}

} // namespace

bool decode_dib(const uint8_t* data, size_t size, Bitmap& out, std::string& error)
{
    return decode(data, size, PACKED, out, error);
}

bool decode_bmp_file(const uint8_t* data, size_t size, Bitmap& out, std::string& error)
{
    if (size < FILE_HEADER_SIZE || data[0] != 'B' || data[1] != 'M') {
        return fail(error, "not a BMP file");
    }
    // Where the pixels begin, from the start of the file; 0 (as some
    // writers leave it): right after the palette.
    const uint32_t pixels_at = read_u32(data + 10);
    if (pixels_at != 0 && pixels_at < FILE_HEADER_SIZE) {
        return fail(error, "pixels said to begin inside the file header");
    }
    return decode(data + FILE_HEADER_SIZE, size - FILE_HEADER_SIZE,
                  pixels_at == 0 ? PACKED : size_t(pixels_at) - FILE_HEADER_SIZE, out, error);
}

// Adds to `bitmaps` without clearing it; entries taken before a failure stay in the map.
bool parse_res(const uint8_t* data, size_t size, std::map<uint32_t, std::vector<uint8_t>>& bitmaps, std::string& error)
{
    size_t at = 0;
    while (at < size) {
        if (size - at < 8) {
            return fail(error, "resource entry truncated at byte " + std::to_string(at));
        }
        const uint32_t data_size = read_u32(data + at);
        const uint32_t header_size = read_u32(data + at + 4);
        // The order of the tests matters: header_size is held to the bytes left before it is
        // subtracted from them. Its minimum of 8 also makes every pass move forward.
        if (header_size < 8 || header_size > size - at || data_size > size - at - header_size) {
            return fail(error, "resource entry at byte " + std::to_string(at) + " runs past the end");
        }
        const uint8_t* header = data + at;
        const size_t entry_end = at + header_size + data_size;
        // Type and name: numeric (0xFFFF, id) or a zero-terminated UTF-16 string.
        size_t field = 8;
        bool numeric[2] = {false, false};
        uint16_t ids[2] = {0, 0};
        for (int which = 0; which < 2; ++which) {
            if (field + 2 > header_size) {
                return fail(error, "resource header at byte " + std::to_string(at) + " truncated");
            }
            if (read_u16(header + field) == 0xFFFF) {
                if (field + 4 > header_size) {
                    return fail(error, "resource header at byte " + std::to_string(at) + " truncated");
                }
                numeric[which] = true;
                ids[which] = read_u16(header + field + 2);
                field += 4;
            } else {
                // The unit tested above is read again here as the name's first, so an empty name
                // is just its zero. The bounds check ends the loop when no zero comes.
                while (true) {
                    if (field + 2 > header_size) {
                        return fail(error, "resource name at byte " + std::to_string(at) + " not terminated");
                    }
                    const uint16_t unit = read_u16(header + field);
                    field += 2;
                    if (unit == 0) {
                        break;
                    }
                }
            }
        }
        // The fixed fields start on a multiple of four from the entry's start: two numeric fields
        // end at 16 and stay there, while an end at 18 moves to 20.
        field = (field + 3) & ~size_t(3);
        if (field + 16 > header_size) {
            return fail(error, "resource header at byte " + std::to_string(at) + " truncated");
        }
        const uint16_t language = read_u16(header + field + 6);
        // The file's first entry (type 0, empty) and anything but bitmaps is passed over.
        if (numeric[0] && ids[0] == RT_BITMAP_TYPE && numeric[1] && language == GAUGE_RESOURCE_LANGUAGE) {
            // The bytes are copied, so the map does not depend on `data` afterwards. emplace keeps
            // an id's first entry and reports the second, which is refused.
            if (!bitmaps.emplace(ids[1], std::vector<uint8_t>(header + header_size, header + header_size + data_size))
                     .second) {
                return fail(error, "bitmap " + std::to_string(ids[1]) + " stored twice");
            }
        }
        // data_size leaves out the padding between entries: an entry ending at 73 is followed by
        // one at 76.
        at = (entry_end + 3) & ~size_t(3);
        if (at > size) {
            at = size; // the last entry's padding may be missing
        }
    }
    return true;
}

} // namespace velko
