// The PNG writer: the encoder's own row filters and compressor, with the
// settings handed in by each call.
#include "draw/png.h"

#include <cstdlib>
#include <cstring>

#include "common/error.h"

// From the PNG encoder (host/draw/stb_write.cpp): a zlib stream of the data,
// allocated with malloc. It keeps no state between calls.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace velko {

namespace {

constexpr size_t BYTES_PER_PIXEL = 4;
constexpr int FILTER_TYPES = 5;

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours, taking whichever
// lies closest to a + b - c. With a = 100, b = 120 and c = 110 the estimate p is 110, the
// distances are 10, 10 and 0, and c is returned. Ties go to a, then b; a PNG reader repeats this
// choice, so the order must stay.
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c)
{
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row through filter `type`, the row above being `above` (zeros for the
// first); returns the sum of the output's magnitudes as signed bytes.
uint64_t filter_row(int type, const uint8_t* row, const uint8_t* above, size_t bytes, uint8_t* out)
{
    constexpr size_t N = BYTES_PER_PIXEL;
    switch (type) {
    case 0:
        std::memcpy(out, row, bytes);
        break;
    case 1:
        for (size_t i = 0; i < bytes; ++i) {
            // The difference wraps modulo 256 and a reader undoes it by adding: 3 after 5 is
            // stored as 254. The first pixel has no left neighbour, which counts as 0.
            out[i] = uint8_t(row[i] - (i >= N ? row[i - N] : 0));
        }
        break;
    case 2:
        for (size_t i = 0; i < bytes; ++i) {
            out[i] = uint8_t(row[i] - above[i]);
        }
        break;
    case 3:
        for (size_t i = 0; i < bytes; ++i) {
            out[i] = uint8_t(row[i] - uint8_t(((i >= N ? row[i - N] : 0) + above[i]) / 2));
        }
        break;
    default:
        for (size_t i = 0; i < bytes; ++i) {
            out[i] = uint8_t(row[i] - paeth(i >= N ? row[i - N] : 0, above[i], i >= N ? above[i - N] : 0));
        }
        break;
    }
    uint64_t cost = 0;
    for (size_t i = 0; i < bytes; ++i) {
        // Read as a signed byte, 254 counts as 2, so a small step down costs as little as a small
        // step up.
        cost += uint64_t(std::abs(int(int8_t(out[i]))));
    }
    return cost;
}

} // namespace

uint32_t png_crc(const uint8_t* data, size_t size, uint32_t crc)
{
    // Each entry is the CRC step for one byte value, its eight bits worked through ahead. The
    // table is built once, on the first call, even when several threads arrive together.
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    // Inverting on entry as well as on return lets a CRC be carried on: passing the result for one
    // block as crc with the next gives the CRC of the two joined.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void png_put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    png_put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    png_put32(out, png_crc(&out[start], out.size() - start));
}

std::vector<uint8_t> png_filtered_rows(const Image& image, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height,
                                       int filter)
{
    const size_t row_bytes = size_t(width) * BYTES_PER_PIXEL;
    std::vector<uint8_t> out((row_bytes + 1) * height);
    const std::vector<uint8_t> zeros(row_bytes, 0);
    std::vector<uint8_t> candidate(row_bytes);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = image.rgba.data() + ((size_t(y0) + y) * size_t(image.width) + x0) * BYTES_PER_PIXEL;
        // The rectangle is encoded as a picture of its own, so its first row is predicted from
        // zeros even when the image has a row above it; a reader of the rectangle alone could not
        // know that row.
        const uint8_t* above = y == 0 ? zeros.data() : row - size_t(image.width) * BYTES_PER_PIXEL;
        uint8_t* put = &out[size_t(y) * (row_bytes + 1)];
        if (filter != PNG_ROW_FILTER_BEST) {
            put[0] = uint8_t(filter);
            filter_row(filter, row, above, row_bytes, put + 1);
            continue;
        }
        uint64_t best_cost = UINT64_MAX;
        for (int type = 0; type < FILTER_TYPES; ++type) {
            const uint64_t cost = filter_row(type, row, above, row_bytes, candidate.data());
            if (cost < best_cost) {
                best_cost = cost;
                put[0] = uint8_t(type);
                std::memcpy(put + 1, candidate.data(), row_bytes);
            }
        }
    }
    return out;
}

bool png_compress(std::vector<uint8_t>& data, int level, std::vector<uint8_t>& out)
{
    int length = 0;
    // On failure out keeps its old contents; on success they are replaced, and the compressor's
    // malloc buffer is freed once copied.
    unsigned char* z = stbi_zlib_compress(data.data(), int(data.size()), &length, level);
    if (z == nullptr) {
        return false;
    }
    out.assign(z, z + length);
    std::free(z);
    return true;
}

std::vector<uint8_t> png_file(const Image& image, const PngSettings& settings)
{
    // Negative sides are ruled out before the casts to unsigned, and rgba must hold exactly 4
    // bytes a pixel, since the rows are read through bare pointers.
    if (image.width < 0 || image.height < 0 || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4 ||
        settings.filter < PNG_ROW_FILTER_BEST || settings.filter >= FILTER_TYPES) {
        throw Error("the picture could not be encoded");
    }
    std::vector<uint8_t> rows = png_filtered_rows(image, 0, 0, uint32_t(image.width), uint32_t(image.height), settings.filter);
    std::vector<uint8_t> compressed;
    if (!png_compress(rows, settings.level, compressed)) {
        throw Error("the picture could not be encoded");
    }
    std::vector<uint8_t> out(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
    std::vector<uint8_t> header;
    png_put32(header, uint32_t(image.width));
    png_put32(header, uint32_t(image.height));
    // With the 8 bytes of width and height these five make up the 13 of an IHDR chunk; the zeros
    // are the compression method, the filter method and no interlacing.
    header.insert(header.end(), {PNG_BIT_DEPTH, PNG_COLOUR_RGBA, 0, 0, 0});
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", compressed);
    png_chunk(out, "IEND", {});
    return out;
}

} // namespace velko
