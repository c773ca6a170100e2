// Animated PNG: frames of one size gathered and written as one APNG file
// (the PNG of the first frame, which every PNG reader shows, plus the
// animation chunks acTL, fcTL and fdAT). A frame that differs from the one
// before only in a rectangle stores that rectangle (its unchanged pixels
// see-through, blended over the frame before, where every changed pixel is
// opaque); one that does not differ at all lengthens the frame before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/png.h"
#include "draw/render.h"

namespace velko {

class AnimationWriter {
public:
    // Adds a frame shown for `delay_ms` milliseconds. Every frame has the
    // size of the first; throws Error otherwise.
    void add(const Image& frame, uint32_t delay_ms);
    size_t frames() const { return frames_.size(); }
    std::vector<uint8_t> bytes() const; // the APNG file; throws Error without frames
    void write(const std::string& path) const; // throws Error

private:
    struct Frame {
        uint32_t x = 0, y = 0, width = 0, height = 0;
        uint32_t delay_ms = 0;
        uint8_t blend = 0; // APNG blend_op: 0 source, 1 over
        std::vector<uint8_t> compressed; // zlib stream of the filtered rows
    };
    std::vector<Frame> frames_;
    Image last_;
};

} // namespace velko
