// The APNG writer. Rows are filtered and compressed as the PNG writer's
// defaults do (draw/png.h).
#include "draw/apng.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/output_file.h"
#include "core/module.h"
#include "draw/png.h"

namespace velko {

namespace {

constexpr uint16_t DELAY_DENOMINATOR = 1000; // delays in milliseconds
constexpr uint8_t DISPOSE_NONE = 0; // the frame stays for the next to be drawn over
constexpr uint8_t BLEND_SOURCE = 0; // the frame's pixels replace those under it
constexpr uint8_t BLEND_OVER = 1; // the frame's pixels are blended over those under it

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The rectangle's rows, filtered and compressed as the PNG writer's defaults do.
std::vector<uint8_t> compressed(const Image& image, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rows = png_filtered_rows(image, x0, y0, width, height);
    std::vector<uint8_t> out;
    if (!png_compress(rows, PngSettings{}.level, out)) {
        throw Error("a frame of the animation could not be compressed");
    }
    return out;
}

} // namespace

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
        f.compressed = compressed(frame, 0, 0, f.width, f.height);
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
    f.compressed = opaque ? compressed(rect, 0, 0, f.width, f.height)
                          : compressed(frame, f.x, f.y, f.width, f.height);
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
    png_put32(data, frames_[0].width);
    png_put32(data, frames_[0].height);
    data.insert(data.end(), {PNG_BIT_DEPTH, PNG_COLOUR_RGBA, 0, 0, 0});
    png_chunk(out, "IHDR", data);

    data.clear();
    png_put32(data, uint32_t(frames_.size()));
    png_put32(data, 0); // plays: for ever
    png_chunk(out, "acTL", data);

    uint32_t sequence = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Frame& f = frames_[i];
        data.clear();
        png_put32(data, sequence++);
        png_put32(data, f.width);
        png_put32(data, f.height);
        png_put32(data, f.x);
        png_put32(data, f.y);
        // The delay as a fraction of a second; a long one is put in tenths.
        const bool tenths = f.delay_ms > 0xFFFF;
        put16(data, uint16_t(std::min<uint32_t>(tenths ? f.delay_ms / 100 : f.delay_ms, 0xFFFF)));
        put16(data, tenths ? 10 : DELAY_DENOMINATOR);
        data.push_back(DISPOSE_NONE);
        data.push_back(f.blend);
        png_chunk(out, "fcTL", data);
        if (i == 0) {
            png_chunk(out, "IDAT", f.compressed);
            continue;
        }
        data.clear();
        png_put32(data, sequence++);
        data.insert(data.end(), f.compressed.begin(), f.compressed.end());
        png_chunk(out, "fdAT", data);
    }
    png_chunk(out, "IEND", {});
    return out;
}

void AnimationWriter::write(const std::string& path) const
{
    const std::vector<uint8_t> file_bytes = bytes();
    write_output_file(path, file_bytes.data(), file_bytes.size());
}

} // namespace velko
