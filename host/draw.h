// Drawing one element of a gauge into a buffer of premultiplied samples,
// within a clip rectangle. render_gauge (everything, every time) and the
// retained compositor (only what changed) both draw through here, so they
// give the same pixels: each pixel sees the same blends in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "host.h"
#include "render.h"

namespace velko {

struct Sample {
    double r = 0, g = 0, b = 0, a = 0; // premultiplied, colour 0..255
};

// Gauge pixels x0 <= x < x1, y0 <= y < y1.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Rect intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

class SampleBuffer {
public:
    SampleBuffer() = default;
    SampleBuffer(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * size_t(height)) {}
    int width() const { return width_; }
    int height() const { return height_; }
    Sample* row(int y) { return &pixels_[size_t(y) * size_t(width_)]; }
    const Sample* row(int y) const { return &pixels_[size_t(y) * size_t(width_)]; }
    void clear(const Rect& r);
    void copy_from(const SampleBuffer& from, const Rect& r); // same size

private:
    int width_ = 0, height_ = 0;
    std::vector<Sample> pixels_;
};

// Everything that decides the pixels an element draws, resolved for one
// light. Two looks that compare equal draw the same pixels; a look that is
// not visible draws nothing (its other fields are left at their defaults).
struct ElementLook {
    bool visible = false;
    ElementKind kind = ElementKind::static_image;
    SINT32 at_x = 0, at_y = 0; // the element position
    const Bitmap* bitmap = nullptr; // static image, icon picture, needle, strip, texture
    const Bitmap* window = nullptr; // moving image and sprite
    bool black_clear = false; // IMAGE_USE_TRANSPARENCY
    bool bilinear = false; // IMAGE_BILINEAR_COLOR (needles and sprites)
    double dimming = 1.0; // share of its colour
    double sine = 0, cosine = 1; // needle and sprite turn
    double pivot_u = 0, pivot_v = 0; // needle: pivot pixel centre in the bitmap
    double shift_x = 0, shift_y = 0; // moving image: whole-pixel strip offsets
    double centre_x = 0, centre_y = 0; // sprite: texture centre on the gauge
    double scale_x = 1, scale_y = 1; // sprite: texture pixels per gauge pixel
    Rect bounds; // on the gauge: no pixel outside is touched
    bool operator==(const ElementLook&) const = default;
};

ElementLook element_look(const ElementState& state, Light light, int gauge_width, int gauge_height);

// The pixels of row y the element may touch: [x0, x1), within its bounds.
// False when it touches none.
bool row_span(const ElementLook& look, int y, int& x0, int& x1);

// Blends the element over the buffer within `clip`.
void draw_element(SampleBuffer& buffer, const ElementLook& look, const Rect& clip);

// Writes the samples of a rectangle as RGBA (alpha 0 where nothing is drawn).
void write_rgba(const SampleBuffer& buffer, const Rect& r, Image& image);

} // namespace velko
