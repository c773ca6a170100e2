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

// acTL's data: the frame count, played for ever.
std::vector<uint8_t> animation_control(uint32_t frames)
{
    std::vector<uint8_t> data;
    png_put32(data, frames);
    png_put32(data, 0); // plays: for ever
    return data;
}

} // namespace

AnimationWriter::AnimationWriter(const std::string& path) : file_(path) {}

// The signature, IHDR and acTL with no frames counted yet.
void AnimationWriter::start(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
    std::vector<uint8_t> data;
    png_put32(data, width);
    png_put32(data, height);
    data.insert(data.end(), {PNG_BIT_DEPTH, PNG_COLOUR_RGBA, 0, 0, 0});
    png_chunk(out, "IHDR", data);
    actl_at_ = out.size();
    png_chunk(out, "acTL", animation_control(0));
    file_.write(out.data(), out.size());
}

void AnimationWriter::put(const AnimationFrame& f)
{
    const bool first = sequence_ == 0; // its rows are the PNG's own, IDAT
    chunks_.clear();
    std::vector<uint8_t> data;
    png_put32(data, sequence_++);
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
    png_chunk(chunks_, "fcTL", data);
    if (first) {
        png_chunk(chunks_, "IDAT", f.compressed);
    } else {
        data.clear();
        data.reserve(4 + f.compressed.size());
        png_put32(data, sequence_++);
        data.insert(data.end(), f.compressed.begin(), f.compressed.end());
        png_chunk(chunks_, "fdAT", data);
    }
    file_.write(chunks_.data(), chunks_.size());
}

AnimationFrame animation_frame(const Image& frame, const Image* before, uint32_t delay_ms)
{
    AnimationFrame f;
    f.delay_ms = delay_ms;
    if (before == nullptr) {
        if (frame.width <= 0 || frame.height <= 0) {
            throw Error("an animation frame has no pixels");
        }
        f.width = uint32_t(frame.width);
        f.height = uint32_t(frame.height);
        f.compressed = compressed(frame, 0, 0, f.width, f.height);
        return f;
    }
    const Image& last = *before;
    if (frame.width != last.width || frame.height != last.height) {
        throw Error("animation frames differ in size (" + std::to_string(frame.width) + "x" +
                        std::to_string(frame.height) + " after " + std::to_string(last.width) + "x" +
                        std::to_string(last.height) + ")");
    }
    // The rectangle that holds every changed pixel.
    int x0 = frame.width, y0 = frame.height, x1 = -1, y1 = -1;
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* now = &frame.rgba[size_t(y) * size_t(frame.width) * 4];
        const uint8_t* then = &last.rgba[size_t(y) * size_t(frame.width) * 4];
        if (std::memcmp(now, then, size_t(frame.width) * 4) == 0) {
            continue;
        }
        for (int x = 0; x < frame.width; ++x) {
            if (std::memcmp(now + x * 4, then + x * 4, 4) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        f.changed = false;
        return f;
    }
    f.x = uint32_t(x0);
    f.y = uint32_t(y0);
    f.width = uint32_t(x1 - x0 + 1);
    f.height = uint32_t(y1 - y0 + 1);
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
            if (std::memcmp(&frame.rgba[at], &last.rgba[at], 4) != 0) {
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
    return f;
}

void AnimationWriter::add(const Image& frame, uint32_t delay_ms)
{
    add(animation_frame(frame, frames_ == 0 ? nullptr : &last_, delay_ms));
    last_ = frame;
}

void AnimationWriter::add(AnimationFrame f)
{
    if (frames_ == 0) {
        if (!f.changed || f.x != 0 || f.y != 0) {
            throw Error("the first frame of an animation is made ready against none");
        }
        start(f.width, f.height);
        waiting_ = std::move(f);
        frames_ = 1;
        return;
    }
    if (!f.changed) {
        waiting_->delay_ms += f.delay_ms;
        return;
    }
    put(*waiting_);
    waiting_ = std::move(f);
    ++frames_;
}

void AnimationWriter::finish()
{
    if (frames_ == 0) {
        throw Error("the animation has no frames");
    }
    put(*waiting_);
    waiting_.reset();
    std::vector<uint8_t> end;
    png_chunk(end, "IEND", {});
    file_.write(end.data(), end.size());
    std::vector<uint8_t> control;
    png_chunk(control, "acTL", animation_control(uint32_t(frames_)));
    file_.write_at(actl_at_, control.data(), control.size());
    file_.commit();
}

} // namespace velko
