// What the drawing works with: an element's look (everything that decides
// what it draws, for a light) and what it is made from, premultiplied
// samples, dirty spans, and the one pixel writer that turns samples into
// RGBA bytes. The elements themselves are drawn by box_draw.h, at any size;
// a gauge at its own size is a box at identity. Made in element_look.cpp
// (looks), draw.cpp (spans and buffers) and pixel_writer.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/host.h"
#include "draw/render.h"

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

// Adds [x0, x1) to a row's sorted spans, which neither overlap nor touch:
// every span it overlaps or touches is merged with it.
void add_span(std::vector<std::pair<int, int>>& row, int x0, int x1);

struct Footprint;

// Dirty pixels of a picture: per row, sorted spans [x0, x1) that neither
// overlap nor touch.
class DirtySpans {
public:
    void reset(int height) { rows_.assign(size_t(height), {}); }
    void clear();
    // Adds every span of the footprint (rows outside the picture passed over).
    void mark(const Footprint& footprint);
    const std::vector<std::pair<int, int>>& row(int y) const { return rows_[size_t(y)]; }
    int height() const { return int(rows_.size()); }
    // As rectangles: runs of rows with the same spans merged.
    void rects(std::vector<Rect>& out) const;

private:
    std::vector<std::vector<std::pair<int, int>>> rows_;
    int top_ = 0, bottom_ = 0; // rows [top_, bottom_) may hold spans
};

// Blends a premultiplied sample over a pixel, its colour times `dimming`
// (nothing where the sample is see-through).
inline void blend_sample(Sample& d, const Sample& s, double dimming)
{
    if (s.a <= 0.0) {
        return;
    }
    const double keep = 1.0 - s.a;
    d.r = s.r * dimming + d.r * keep;
    d.g = s.g * dimming + d.g * keep;
    d.b = s.b * dimming + d.b * keep;
    d.a = s.a + d.a * keep;
}

// A bitmap pixel (r, g, b bytes) of pure black: see-through where the
// element's flags make black see-through.
inline bool pure_black(const uint8_t* rgb) { return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0; }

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
    Rect bounds; // on the gauge: no pixel outside is touched (a needle: the gauge; its box look bounds it)
    // The no-data flag drawn over it (nullptr: none), its top left on the
    // gauge and the gauge pixels it covers.
    const Bitmap* flag = nullptr;
    SINT32 flag_x = 0, flag_y = 0;
    Rect flag_bounds;
    bool operator==(const ElementLook&) const = default;
};

// The no-data flag: red and white hatched round a white plate with "OFF" in
// the host's 5 x 7 font, three gauge pixels a font pixel, so that it reads
// at the size a panel shows a gauge. Made once.
const Bitmap& no_data_flag();

// Everything an element's look is made from that may change between
// frames: element_look reads the state and records only through it, so
// equal inputs, bit for bit, give equal looks for a light, and a field the
// look needs cannot be left out of the inputs.
struct ElementInputs {
    FLAGS32 flags = 0;
    PIXPOINT position{0, 0};
    UINT32 picture = 0;
    // An element that shows a variable without data (the host's no_data) is
    // drawn parked: a needle at its rest, a moving image's strip at the
    // start of both ranges, a sprite unturned and unshifted, an icon's first
    // picture. Under the flag, centred at FLAG_X, FLAG_Y, but for a lamp (an
    // icon of two pictures, a moving image showing one of two), which is
    // dark.
    UINT32 no_data = 0;
    UINT32 flagged = 0;
    enum Value { ANGLE, DX, DY, DEGREES, SPRITE_X, SPRITE_Y, FLAG_X, FLAG_Y };
    // By Value: needle angle, strip offsets, sprite degrees, sprite x and y
    // values in effect, the flag's centre.
    double values[8] = {};
    PIXPOINT pivot_or_centre{0, 0}; // needle pivot, sprite texture centre
    enum Scale { TEXTURE_SCALE_X, TEXTURE_SCALE_Y, VALUE_SCALE_X, VALUE_SCALE_Y };
    double scales[4] = {}; // by Scale: a sprite's texture scales and its x and y values' scales
    // Bit for bit (a NaN value equals itself, 0 and -0 differ): the fields
    // fill the record without gaps.
    bool operator==(const ElementInputs& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
static_assert(sizeof(ElementInputs) == 4 + 8 + 4 + 2 * 4 + 8 * 8 + 8 + 4 * 8, "ElementInputs has no gaps");

// Sets every field the element's kind uses (a needle's pivot, a sprite's
// centre and scales); the others are left as they are, since no look of
// that kind reads them.
void element_inputs(const ElementState& state, ElementInputs& out);

// The look of an element of `kind` with its `bitmaps` (which do not change)
// made from its inputs alone.
ElementLook element_look(ElementKind kind, const std::vector<const Bitmap*>& bitmaps, const ElementInputs& inputs,
                         Light light, int gauge_width, int gauge_height);
// The same from the element as it stands: element_inputs, then the above.
ElementLook element_look(const ElementState& state, Light light, int gauge_width, int gauge_height);

// What a gauge's picture depends on, taken from the gauge as it stands: its
// size and how each element looks. It refers only to the module's bitmaps,
// which do not change, so it can be drawn later, on another thread, while
// the host goes on updating.
struct GaugeLooks {
    int width = 0, height = 0;
    std::vector<ElementLook> elements; // in list-position order
};
GaugeLooks gauge_looks(const GaugeState& gauge, Light light);
// The same picture render_gauge draws from the gauge.
Image render_looks(const GaugeLooks& looks);

// Whether the processor has the four-double instructions; the drawing uses
// them where it does (the same pixels either way), unless the cache it
// draws with is told not to.
bool wide_vectors_available();

// The pixels an element may change, row by row: row y0 + i holds them in
// [x0[i], x1[i]) (none where x0[i] >= x1[i]); rows outside hold none.
struct Footprint {
    int y0 = 0;
    std::vector<int> x0, x1;
    int rows() const { return int(x0.size()); }
    bool span(int y, int& from, int& to) const
    {
        const int i = y - y0;
        if (i < 0 || i >= rows() || x0[size_t(i)] >= x1[size_t(i)]) {
            return false;
        }
        from = x0[size_t(i)];
        to = x1[size_t(i)];
        return true;
    }
};

// What a moving image or sprite shows at gauge pixel (x, y) within its
// window (premultiplied, before dimming).
Sample element_pixel(const ElementLook& look, int x, int y);

// The pixel writer: the samples of pixels [x0, x1) of row y as RGBA bytes,
// all 0 where nothing is drawn (alpha not above 0), else each colour over
// min(alpha, 1) and alpha times 255, each floor(v + 0.5) held within 0 and
// 255.
void write_rgba_row(const Sample* row, int y, int x0, int x1, Image& image);
void write_rgba(const SampleBuffer& buffer, const Rect& r, Image& image);

} // namespace velko
