// Drawing one element of a gauge into a buffer of premultiplied samples,
// within a clip rectangle. render_gauge (everything, every time) and the
// retained compositor (only what changed) both draw through here, so they
// give the same pixels: each pixel sees the same blends in the same order.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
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
    Rect bounds; // on the gauge: no pixel outside is touched
    bool operator==(const ElementLook&) const = default;
};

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

// Everything element_look reads from an element's state and records that
// may change between frames. Equal inputs, bit for bit, give equal looks
// for a light.
struct ElementInputs {
    FLAGS32 flags = 0;
    PIXPOINT position{0, 0};
    UINT32 picture = 0;
    double values[6] = {}; // angle, dx, dy, degrees, and a sprite's x and y values in effect
    PIXPOINT pivot_or_centre{0, 0}; // needle pivot, sprite texture centre
    double scales[4] = {}; // sprite: texture scales, x and y value scales
    // Bit for bit (a NaN value equals itself, 0 and -0 differ): the fields
    // fill the record without gaps.
    bool operator==(const ElementInputs& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
static_assert(sizeof(ElementInputs) == 4 + 8 + 4 + 6 * 8 + 8 + 4 * 8, "ElementInputs has no gaps");

void element_inputs(const ElementState& state, ElementInputs& out);

// What the drawing derives once from a bitmap: see-through texels applied
// and each row's visible columns. Owned by whoever draws (a compositor keeps
// one for the life of its gauge, render_gauge one for a picture); the
// bitmaps must outlive it.
class DrawCache {
public:
    static constexpr int OUTLINE_DIRECTIONS = 16;
    // The unit vectors of a needle's outline, evenly turned (cos, sin).
    static constexpr double OUTLINE[OUTLINE_DIRECTIONS][2] = {
        {1.0, 0.0},
        {0.9238795325112867, 0.3826834323650898},
        {0.7071067811865476, 0.7071067811865476},
        {0.3826834323650898, 0.9238795325112867},
        {0.0, 1.0},
        {-0.3826834323650898, 0.9238795325112867},
        {-0.7071067811865476, 0.7071067811865476},
        {-0.9238795325112867, 0.3826834323650898},
        {-1.0, 0.0},
        {-0.9238795325112867, -0.3826834323650898},
        {-0.7071067811865476, -0.7071067811865476},
        {-0.3826834323650898, -0.9238795325112867},
        {0.0, -1.0},
        {0.3826834323650898, -0.9238795325112867},
        {0.7071067811865476, -0.7071067811865476},
        {0.9238795325112867, -0.3826834323650898},
    };
    static constexpr int TEXEL_BORDER = 4; // beyond a filtered sample's reach and the footprint's margin

    struct Prepared {
        // Columns [first[y], last[y]) of row y hold every visible pixel
        // (first >= last: none); pure black is see-through with black_clear.
        std::vector<int> first, last;
        bool any_visible = false;
        // Row y's runs of pixels that are not see-through, [from, to), are
        // runs[run_rows[y]] .. runs[run_rows[y + 1] - 1].
        std::vector<size_t> run_rows;
        std::vector<std::pair<int, int>> runs;
        // The visible pixels, each widened by a filtered sample's reach, lie
        // within n . p <= support[k] for the unit vectors n of
        // OUTLINE_DIRECTIONS evenly turned directions (bitmap pixels).
        double support[OUTLINE_DIRECTIONS] = {};
        // Texels as r, g, b and alpha (0 or 1) bytes, rows with a
        // see-through border of TEXEL_BORDER texels: texel (x, y) at
        // 4 * ((y + B) * (width + 2B) + x + B). Made when first needed.
        std::vector<uint8_t> texels;
    };

    const Prepared& extents(const Bitmap& bitmap, bool black_clear);
    const Prepared& texels(const Bitmap& bitmap, bool black_clear);

    // Whether the drawing through this cache takes the four-double path
    // where the processor has it (the default); tests switch it off to
    // check the two-double path on the same machine.
    bool wide_vectors() const { return wide_vectors_; }
    void use_wide_vectors(bool on);

private:
    struct Key {
        const Bitmap* bitmap;
        bool black_clear;
        bool operator<(const Key& o) const { return bitmap != o.bitmap ? bitmap < o.bitmap : black_clear < o.black_clear; }
    };
    std::map<Key, Prepared> prepared_;
    bool wide_vectors_ = wide_vectors_available();
};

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

void element_footprint(const ElementLook& look, DrawCache& cache, Footprint& out);

// Whether the element covers every pixel [x0, x1) of row y with an opaque
// colour of its own (a static image or icon without see-through pixels
// there): the pixels below it then do not matter.
bool covers(const ElementLook& look, DrawCache& cache, int y, int x0, int x1);

// Blends the element over pixels [x0, x1) of row y, whose samples are
// row[x0] .. row[x1 - 1]; pixels outside its footprint are left as they are.
void draw_row(Sample* row, const ElementLook& look, DrawCache& cache, int y, int x0, int x1);

// What a moving image or sprite shows at gauge pixel (x, y) within its
// window (premultiplied, before dimming): what draw_row blends there.
Sample element_pixel(const ElementLook& look, int x, int y);

// Blends the element over the buffer within `clip`.
void draw_element(SampleBuffer& buffer, const ElementLook& look, const Footprint& footprint, DrawCache& cache,
                  const Rect& clip);

// Writes the samples of pixels [x0, x1) of row y as RGBA (alpha 0 where
// nothing is drawn).
void write_rgba_row(const Sample* row, int y, int x0, int x1, Image& image);
void write_rgba(const SampleBuffer& buffer, const Rect& r, Image& image);

} // namespace velko
