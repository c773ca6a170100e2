// The APNG writer. Rows are filtered as PNG encoders do (per row the filter
// whose output has the smallest sum of magnitudes) and compressed by the
// PNG encoder's own zlib compressor.
#include "draw/apng.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/module.h"

// From the PNG encoder (host/draw/stb_write.cpp): a zlib stream of the data,
// allocated with malloc.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace velko {

namespace {

constexpr int ZLIB_QUALITY = 8; // the PNG encoder's own default
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t BIT_DEPTH = 8;
constexpr uint8_t COLOUR_RGBA = 6;
constexpr uint16_t DELAY_DENOMINATOR = 1000; // delays in milliseconds
constexpr uint8_t DISPOSE_NONE = 0; // the frame stays for the next to be drawn over
constexpr uint8_t BLEND_SOURCE = 0; // the frame's pixels replace those under it
constexpr uint8_t BLEND_OVER = 1; // the frame's pixels are blended over those under it
constexpr int BYTES_PER_PIXEL = 4;

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, png_crc(&out[start], out.size() - start));
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c)
{
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rectangle's rows, each led by its filter type byte.
std::vector<uint8_t> filtered_rows(const Image& image, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height)
{
    const size_t row_bytes = size_t(width) * BYTES_PER_PIXEL;
    std::vector<uint8_t> out;
    out.reserve((row_bytes + 1) * height);
    std::vector<uint8_t> previous(row_bytes, 0), candidate(row_bytes), best(row_bytes);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = &image.rgba[((size_t(y0) + y) * size_t(image.width) + x0) * BYTES_PER_PIXEL];
        uint64_t best_cost = UINT64_MAX;
        uint8_t best_type = 0;
        for (uint8_t type = 0; type < 5; ++type) {
            uint64_t cost = 0;
            for (size_t i = 0; i < row_bytes; ++i) {
                const uint8_t a = i >= BYTES_PER_PIXEL ? row[i - BYTES_PER_PIXEL] : 0;
                const uint8_t b = previous[i];
                const uint8_t c = i >= BYTES_PER_PIXEL ? previous[i - BYTES_PER_PIXEL] : 0;
                const uint8_t predictor = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? uint8_t((a + b) / 2) : paeth(a, b, c);
                candidate[i] = uint8_t(row[i] - predictor);
                cost += uint64_t(std::abs(int(int8_t(candidate[i]))));
            }
            if (cost < best_cost) {
                best_cost = cost;
                best_type = type;
                best.swap(candidate);
            }
        }
        out.push_back(best_type);
        out.insert(out.end(), best.begin(), best.end());
        previous.assign(row, row + row_bytes);
    }
    return out;
}

std::vector<uint8_t> compressed(std::vector<uint8_t> data)
{
    int length = 0;
    unsigned char* z = stbi_zlib_compress(data.data(), int(data.size()), &length, ZLIB_QUALITY);
    if (z == nullptr) {
        throw Error("a frame of the animation could not be compressed");
    }
    std::vector<uint8_t> out(z, z + length);
    std::free(z);
    return out;
}

} // namespace

uint32_t png_crc(const uint8_t* data, size_t size, uint32_t crc)
{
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
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void AnimationWriter::add(const Image& frame, uint32_t delay_ms)
{
    if (frames_.empty()) {
        if (frame.width <= 0 || frame.height <= 0) {
            throw Error("an animation frame has no pixels");
        }
        Frame f;
        f.width = uint32_t(frame.width);
        f.height = uint32_t(frame.height);
        f.delay_ms = delay_ms;
        f.compressed = compressed(filtered_rows(frame, 0, 0, f.width, f.height));
        frames_.push_back(std::move(f));
        last_ = frame;
        return;
    }
    if (frame.width != last_.width || frame.height != last_.height) {
        throw Error("animation frames differ in size (" + std::to_string(frame.width) + "x" +
                        std::to_string(frame.height) + " after " + std::to_string(last_.width) + "x" +
                        std::to_string(last_.height) + ")");
    }
    // The rectangle that holds every changed pixel.
    int x0 = frame.width, y0 = frame.height, x1 = -1, y1 = -1;
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* now = &frame.rgba[size_t(y) * size_t(frame.width) * 4];
        const uint8_t* before = &last_.rgba[size_t(y) * size_t(frame.width) * 4];
        if (std::memcmp(now, before, size_t(frame.width) * 4) == 0) {
            continue;
        }
        for (int x = 0; x < frame.width; ++x) {
            if (std::memcmp(now + x * 4, before + x * 4, 4) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        frames_.back().delay_ms += delay_ms;
        return;
    }
    Frame f;
    f.x = uint32_t(x0);
    f.y = uint32_t(y0);
    f.width = uint32_t(x1 - x0 + 1);
    f.height = uint32_t(y1 - y0 + 1);
    f.delay_ms = delay_ms;
    // Where every changed pixel is opaque, the unchanged ones of the
    // rectangle are stored see-through and the frame blended over the one
    // before: long runs of zeros compress to almost nothing.
    Image rect;
    rect.width = int(f.width);
    rect.height = int(f.height);
    rect.rgba.assign(size_t(f.width) * size_t(f.height) * 4, 0);
    bool opaque = true;
    for (int y = y0; y <= y1 && opaque; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const size_t at = (size_t(y) * size_t(frame.width) + size_t(x)) * 4;
            uint8_t* o = &rect.rgba[(size_t(y - y0) * f.width + size_t(x - x0)) * 4];
            if (std::memcmp(&frame.rgba[at], &last_.rgba[at], 4) != 0) {
                if (frame.rgba[at + 3] != 255) {
                    opaque = false;
                    break;
                }
                std::memcpy(o, &frame.rgba[at], 4);
            }
        }
    }
    f.blend = opaque ? BLEND_OVER : BLEND_SOURCE;
    f.compressed = opaque ? compressed(filtered_rows(rect, 0, 0, f.width, f.height))
                          : compressed(filtered_rows(frame, f.x, f.y, f.width, f.height));
    frames_.push_back(std::move(f));
    last_ = frame;
}

std::vector<uint8_t> AnimationWriter::bytes() const
{
    if (frames_.empty()) {
        throw Error("the animation has no frames");
    }
    std::vector<uint8_t> out(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
    std::vector<uint8_t> data;
    put32(data, frames_[0].width);
    put32(data, frames_[0].height);
    data.insert(data.end(), {BIT_DEPTH, COLOUR_RGBA, 0, 0, 0});
    chunk(out, "IHDR", data);

    data.clear();
    put32(data, uint32_t(frames_.size()));
    put32(data, 0); // plays: for ever
    chunk(out, "acTL", data);

    uint32_t sequence = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Frame& f = frames_[i];
        data.clear();
        put32(data, sequence++);
        put32(data, f.width);
        put32(data, f.height);
        put32(data, f.x);
        put32(data, f.y);
        // The delay as a fraction of a second; a long one is put in tenths.
        const bool tenths = f.delay_ms > 0xFFFF;
        put16(data, uint16_t(std::min<uint32_t>(tenths ? f.delay_ms / 100 : f.delay_ms, 0xFFFF)));
        put16(data, tenths ? 10 : DELAY_DENOMINATOR);
        data.push_back(DISPOSE_NONE);
        data.push_back(f.blend);
        chunk(out, "fcTL", data);
        if (i == 0) {
            chunk(out, "IDAT", f.compressed);
            continue;
        }
        data.clear();
        put32(data, sequence++);
        data.insert(data.end(), f.compressed.begin(), f.compressed.end());
        chunk(out, "fdAT", data);
    }
    chunk(out, "IEND", {});
    return out;
}

void AnimationWriter::write(const std::string& path) const
{
    const std::vector<uint8_t> file_bytes = bytes();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw Error(path + ": cannot be written");
    }
    const bool written = std::fwrite(file_bytes.data(), 1, file_bytes.size(), file) == file_bytes.size();
    if (std::fclose(file) != 0 || !written) {
        throw Error(path + ": cannot be written");
    }
}

} // namespace velko
