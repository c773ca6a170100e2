// Animated PNG: frames of one size written as one APNG file as they come
// (the PNG of the first frame, which every PNG reader shows, plus the
// animation chunks acTL, fcTL and fdAT). A frame that differs from the one
// before only in a rectangle stores that rectangle (its unchanged pixels
// see-through, blended over the frame before, where every changed pixel is
// opaque); one that does not differ at all lengthens the frame before.
//
// The file is written through an OutputFile: each frame's chunks go to the
// temporary beside the output once the next frame shows how long it lasts,
// and finish() writes the frame count into acTL over the placeholder the
// start left, then renames the whole file over the output. The writer keeps
// the frame before (to compare) and the compressed frame waiting for its
// delay, whatever the number of frames. What changed is found and
// compressed by animation_frame, which a caller may run for many frames at
// once on other threads, adding them in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "draw/png.h"
#include "draw/render.h"

namespace velko {

// A frame of an animation made ready to be written: what changed since the
// frame before, its rows filtered and compressed.
struct AnimationFrame {
    bool changed = true; // false: the same pixels as the frame before (it lengthens that one)
    uint32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t delay_ms = 0;
    uint8_t blend = 0; // APNG blend_op: 0 source, 1 over
    std::vector<uint8_t> compressed; // zlib stream of the filtered rows
};

// The frame against the one before it (nullptr for the first), shown
// `delay_ms` milliseconds. Touches nothing but its arguments, so frames may
// be made ready on several threads and added in order. Throws Error for a
// frame without pixels or of another size than `before`.
AnimationFrame animation_frame(const Image& frame, const Image* before, uint32_t delay_ms);

class AnimationWriter {
public:
    // Makes the temporary beside `path`; throws Error as OutputFile does.
    explicit AnimationWriter(const std::string& path);

    // Adds a frame shown for `delay_ms` milliseconds. Every frame has the
    // size of the first; throws Error otherwise, or when the temporary
    // cannot be written (with the system's reason).
    void add(const Image& frame, uint32_t delay_ms);
    // Adds a frame made ready by animation_frame against the frame added
    // before it (the first against none). Throws as add().
    void add(AnimationFrame frame);
    size_t frames() const { return frames_; }
    // Writes the last frame and the frame count, and renames the file over
    // the output. Throws Error without frames or when it cannot be written;
    // the output is then as it was.
    void finish();

private:
    void start(uint32_t width, uint32_t height);
    void put(const AnimationFrame& frame); // its fcTL and IDAT or fdAT

    OutputFile file_;
    std::optional<AnimationFrame> waiting_; // the last frame: a frame without change lengthens it
    Image last_; // the frame before, for add(frame, delay)
    size_t frames_ = 0;
    uint32_t sequence_ = 0; // of the next fcTL or fdAT
    size_t actl_at_ = 0; // where acTL begins in the file
    std::vector<uint8_t> chunks_; // reused for each frame's chunks
};

} // namespace velko
