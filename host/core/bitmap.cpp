// The DIB decoder and the .res reader. Both treat their input as untrusted:
// every size is checked against the bytes that are there before it is used.
#include "core/bitmap.h"

#include "gauge_host.h"

namespace velko {

namespace {

constexpr uint32_t BITMAPINFOHEADER_SIZE = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t PALETTE_ENTRIES_MAX = 256;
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

} // namespace

// The checks run in the order of the layout: header, palette, pixels. `out` is first written once
// all three fit the data, but a bad palette index can still stop the decoding midway, so its
// contents count only when the result is true.
bool decode_dib(const uint8_t* data, size_t size, Bitmap& out, std::string& error)
{
    if (size < BITMAPINFOHEADER_SIZE) {
        return fail(error, "bitmap shorter than its header");
    }
    const uint32_t header_size = read_u32(data);
    // A longer header is accepted; its extra bytes are skipped, since the palette or pixels are
    // looked for at header_size.
    if (header_size < BITMAPINFOHEADER_SIZE || header_size > size) {
        return fail(error, "bad bitmap header size " + std::to_string(header_size));
    }
    const int32_t width = read_i32(data + 4);
    const int32_t raw_height = read_i32(data + 8);
    const uint16_t planes = read_u16(data + 12);
    const uint16_t bits = read_u16(data + 14);
    const uint32_t compression = read_u32(data + 16);
    const uint32_t colours_used = read_u32(data + 32);
    if (planes != 1) {
        return fail(error, "bitmap with " + std::to_string(planes) + " planes");
    }
    if (bits != 8 && bits != 24) {
        return fail(error, "bitmap of " + std::to_string(bits) + " bits per pixel (only 8 and 24 are used)");
    }
    if (compression != BI_RGB) {
        return fail(error, "compressed bitmap");
    }
    // A negative height is a top-down bitmap; INT32_MIN has no positive twin.
    if (width <= 0 || width > MAX_BITMAP_SIDE || raw_height == 0 || raw_height < -MAX_BITMAP_SIDE ||
        raw_height > MAX_BITMAP_SIDE) {
        return fail(error, "bitmap size " + std::to_string(width) + " x " + std::to_string(raw_height) +
                               " out of range");
    }
    const bool bottom_up = raw_height > 0;
    const int height = bottom_up ? raw_height : -raw_height;

    size_t offset = header_size;
    uint32_t palette_count = 0;
    const uint8_t* palette = nullptr;
    if (bits == 8) {
        // A count of 0 stands for the full 256 entries.
        palette_count = colours_used == 0 ? PALETTE_ENTRIES_MAX : colours_used;
        if (palette_count > PALETTE_ENTRIES_MAX) {
            return fail(error, "palette of " + std::to_string(palette_count) + " colours");
        }
        // offset is at most size here, so the subtraction cannot wrap.
        if (size - offset < size_t(palette_count) * 4) {
            return fail(error, "bitmap truncated in its palette");
        }
        palette = data + offset;
        offset += size_t(palette_count) * 4;
    }
    // Stored rows are padded to whole groups of four bytes: 5 pixels of 24 bits are 120 bits, (120
    // + 31) / 32 = 4 groups, so 16 bytes with the last one unused.
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // Counts the whole rows that are left, so the last row needs its padding too. The width is at
    // least 1, so stride is never 0.
    if ((size - offset) / stride < size_t(height)) {
        return fail(error, "bitmap truncated in its pixels");
    }

    out.width = width;
    out.height = height;
    out.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    for (int row = 0; row < height; ++row) {
        // In a bottom-up bitmap of height 3, row 0 of the output comes from stored row 2.
        const uint8_t* src = data + offset + size_t(bottom_up ? height - 1 - row : row) * stride;
        uint8_t* dst = &out.rgb[size_t(row) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            const uint8_t* bgr;
            if (bits == 8) {
                const uint8_t index = src[x];
                // A palette may hold fewer than 256 entries, so each pixel's index is checked
                // before it is used to reach into the palette.
                if (index >= palette_count) {
                    return fail(error, "palette index " + std::to_string(index) + " beyond a palette of " +
                                           std::to_string(palette_count));
                }
                bgr = palette + size_t(index) * 4;
            } else {
                bgr = src + size_t(x) * 3;
            }
            // Pixels and palette entries are both stored blue, green, red; the output wants red
            // first.
            dst[x * 3 + 0] = bgr[2];
            dst[x * 3 + 1] = bgr[1];
            dst[x * 3 + 2] = bgr[0];
        }
    }
    return true;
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
