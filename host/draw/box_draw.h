// Drawing a gauge at the size its box shows it. Each element is drawn
// straight onto the box's output pixels:
//
// - static images and icons: their pixels averaged over each output pixel
//   (the share of the pixel each gauge pixel covers, or bilinear where the
//   box is larger than the gauge), once per box, kept as premultiplied
//   bytes and then copied;
// - needles: the bitmap averaged down once per box so that a texel is about
//   an output pixel (the bitmap itself where the box is not smaller), then
//   turned and sampled bilinearly once an output pixel;
// - moving images and sprites: the window and what shows through it
//   averaged over each output pixel from the gauge pixels it covers.
//
// render_box (everything, every time) and the retained BoxCompositor (only
// what changed) both draw through here, so they give the same pixels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/host.h"
#include "draw/draw.h"
#include "draw/render.h"

namespace velko {

// How a gauge's pixels map onto the output pixels of its box along one axis.
struct BoxAxis {
    struct Tap {
        int pixel; // gauge pixel
        double weight;
    };
    int first = 0, last = 0; // the output pixels [first, last) the box touches within the output
    int gauge = 0; // gauge pixels along the axis
    double origin = 0; // the output coordinate of the gauge's edge
    double step = 1; // gauge pixels per output pixel
    // Box pixel p (output pixel first + p) reads gauge pixels
    // taps[begin[p]] .. taps[begin[p + 1] - 1], none of weight 0: the share
    // of the pixel each one covers where the gauge is drawn smaller (step
    // above 1), else the two of a linear interpolation at the pixel's
    // centre (none when the centre lies outside the gauge).
    std::vector<Tap> taps;
    std::vector<int> begin;
    // Whether the taps weigh all of the pixel (none fell outside the gauge).
    std::vector<uint8_t> complete;
    // The gauge coordinate of each box pixel's centre.
    std::vector<double> centre;
    // Box pixels [inside_first, inside_last) have their centres within the gauge.
    int inside_first = 0, inside_last = 0;
    // Gauge pixel i is read by no box pixel outside [reach_first[i],
    // reach_last[i]); over a run of gauge pixels [i0, i1) the box pixels
    // [reach_first[i0], reach_last[i1 - 1]) hold every one that reads any.
    std::vector<int> reach_first, reach_last;

    int size() const { return last - first; }
    // Box pixels [p0, p1) that read any of gauge pixels [i0, i1) (i0 < i1, within the gauge).
    void reach(int i0, int i1, int& p0, int& p1) const;
};

// `gauge` pixels at output coordinates [origin, origin + size) of an axis
// of `out` pixels; `size` above 0.
BoxAxis box_axis(int gauge, double origin, double size, int out);
// The same with the step given: `first` and `last` the output pixels kept.
BoxAxis box_axis_stepped(int gauge, double origin, double step, int first, int last);

// A gauge's box on the output.
struct Box {
    BoxAxis x, y;
    int width() const { return x.size(); }
    int height() const { return y.size(); }
    bool empty() const { return width() <= 0 || height() <= 0; }
};

// The box of a gauge placed at (x, y) with (width, height) output pixels,
// on an output of out_width x out_height.
Box make_box(const GaugeState& gauge, double x, double y, double width, double height, int out_width, int out_height);
// The same for a gauge of gauge_width x gauge_height pixels.
Box make_box(int gauge_width, int gauge_height, double x, double y, double width, double height, int out_width,
             int out_height);
// A gauge at its own size, its box pixels its own pixels: the box at identity.
Box own_size_box(int gauge_width, int gauge_height);
Box own_size_box(const GaugeState& gauge);

// Premultiplied RGBA bytes: colour times alpha, 0 to 255 each; alpha 255 is
// opaque. A sample reads them as r, g, b and alpha / 255.
struct BoxTexels {
    static constexpr int BORDER = 4; // see-through texels round the picture: beyond a filtered sample's reach and a needle footprint's margin
    int width = 0, height = 0;
    std::vector<uint8_t> bytes; // (width + 2B) x (height + 2B), four a texel
    size_t stride() const { return (size_t(width) + 2 * BORDER) * 4; }
    const uint8_t* at(int x, int y) const // x, y from -BORDER
    {
        return bytes.data() + (size_t(y + BORDER) * stride()) + size_t(x + BORDER) * 4;
    }
    uint8_t* at(int x, int y) { return bytes.data() + (size_t(y + BORDER) * stride()) + size_t(x + BORDER) * 4; }
};

// What the box drawing derives once per box from a bitmap. Owned by whoever
// draws (a BoxCompositor for the life of its box, render_box for one
// picture); the bitmaps and the box must outlive it.
class BoxCache {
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

    explicit BoxCache(const Box& box) : box_(box) {}
    const Box& box() const { return box_; }
    // Whether the looks made with the cache draw with the four-double
    // instructions (where the processor has them; the same pixels either
    // way). Set before the first look.
    bool wide_vectors() const { return wide_vectors_; }
    void use_wide_vectors(bool on) { wide_vectors_ = on && wide_vectors_available(); }

    // A static image or icon picture at its place on the gauge, averaged
    // onto the box: texel (x, y) is box pixel (x0 + x, y0 + y).
    struct Picture {
        int x0 = 0, y0 = 0;
        BoxTexels texels;
        // Per row of the picture: the columns [first, last) that are not
        // see-through, and its opaque runs runs[run_rows[y]] ..
        // runs[run_rows[y + 1] - 1] (box columns).
        std::vector<int> first, last;
        std::vector<size_t> run_rows;
        std::vector<std::pair<int, int>> runs;
    };
    // A needle's bitmap averaged so that a texel is `scale` bitmap pixels on
    // a side (1: the bitmap itself), and the outline of its visible texels.
    struct Texture {
        double scale_u = 1, scale_v = 1; // bitmap pixels per texel
        BoxTexels texels;
        // Per texel (x, y), in the bytes' layout one a texel: whether any of
        // it and its neighbours right, below and right below is not see-through.
        std::vector<uint8_t> visible;
        const uint8_t* visible_at(int x, int y) const
        {
            return visible.data() + (texels.at(x, y) - texels.bytes.data()) / 4;
        }
        bool any_visible = false;
        // The visible texels, each widened by a filtered sample's reach, lie
        // within n . p <= support[k] for the unit vectors n of OUTLINE (texels).
        double support[OUTLINE_DIRECTIONS] = {};
    };
    // A moving image's or sprite's window: per box row, the box columns
    // [first, last) that read its pixels that are not pure black; and per
    // gauge pixel of its bounds what it shows (r, g, b and one of the three
    // below), rows top down.
    struct Window {
        static constexpr uint8_t SEE_THROUGH = 0, STRIP = 1, COLOUR = 2;
        int y0 = 0; // the first box row
        std::vector<int> first, last;
        std::vector<uint8_t> pixels;
        // Box pixels [x0, x1) x [y0, y0 + rows): whether all of the pixel's
        // taps lie on the window where the strip shows, and weigh all of it.
        int x0 = 0, x1 = 0;
        std::vector<uint8_t> open;
    };
    // A moving image's strip as r, g, b and alpha 1 bytes, pure black all 0.
    struct Strip {
        int width = 0, height = 0;
        std::vector<uint8_t> texels;
    };

    const Picture& picture(const ElementLook& look);
    const Texture& texture(const Bitmap& bitmap, bool black_clear);
    const Window& window(const ElementLook& look);
    const Strip& strip(const Bitmap& bitmap);

    // Texels a needle is averaged to: bitmap pixels per texel (at least 1).
    double needle_scale() const;

private:
    const Box& box_;
    bool wide_vectors_ = wide_vectors_available();
    std::map<std::tuple<const Bitmap*, int, int, bool>, std::unique_ptr<Picture>> pictures_;
    std::map<std::pair<const Bitmap*, bool>, std::unique_ptr<Texture>> textures_;
    std::map<std::tuple<const Bitmap*, int, int>, std::unique_ptr<Window>> windows_;
    std::map<const Bitmap*, std::unique_ptr<Strip>> strips_;
};

// An element as the box draws it: its look on the gauge and what the box
// derived from it.
struct BoxLook {
    ElementLook look;
    const BoxCache::Picture* picture = nullptr; // static image, icon
    const BoxCache::Texture* texture = nullptr; // needle
    const BoxCache::Window* window = nullptr; // moving image, sprite
    const BoxCache::Strip* strip = nullptr; // moving image
    // Needle: box pixel (p, q) samples texel point (u, v) with dx = centre
    // x[p] - ax and dy = centre y[q] - ay: u = (pu + su * dy) + cu * dx,
    // v = (pv + cv * dy) - sv * dx.
    double cu = 1, su = 0, cv = 1, sv = 0, pu = 0, pv = 0, ax = 0, ay = 0;
    bool filtered = false; // bilinear (always where the bitmap was averaged)
    bool wide_vectors = false; // the cache's setting
    Rect bounds; // box pixels: none outside is touched
};

BoxLook box_look(const ElementLook& look, BoxCache& cache);

// The box pixels the element may change, row by row.
void box_footprint(const BoxLook& look, const Box& box, Footprint& out);

// Whether the element covers every box pixel [x0, x1) of row y with opaque
// pixels of its own.
bool box_covers(const BoxLook& look, int y, int x0, int x1);

// Blends the element over box pixels [x0, x1) of row y (row[x0] ..
// row[x1 - 1]); pixels outside its footprint are left as they are.
void box_draw_row(Sample* row, const BoxLook& look, const Box& box, int y, int x0, int x1);

// Blends the element over the buffer (box pixels) within `clip`.
void box_draw_element(SampleBuffer& buffer, const BoxLook& look, const Box& box, const Footprint& footprint,
                      const Rect& clip);

// A gauge's looks ready to be drawn into its box a row at a time (a band of
// a large picture at a time): the looks in the box and their footprints
// are made once, from a cache that may serve many pictures of the box.
class BoxPainter {
public:
    // The cache (and its box) must outlive the painter.
    BoxPainter(const GaugeLooks& looks, BoxCache& cache);
    BoxPainter(const BoxPainter&) = delete;
    BoxPainter& operator=(const BoxPainter&) = delete;
    const Box& box() const { return box_; }
    // Box row y (0 <= y < box().height()) drawn over nothing into
    // row[0] .. row[box().width() - 1].
    void paint_row(int y, Sample* row) const;

private:
    const Box& box_;
    std::vector<BoxLook> looks_;
    std::vector<Footprint> footprints_;
};

// The gauge's looks drawn into its box (premultiplied, over nothing);
// `wide_vectors` as BoxCache takes it.
SampleBuffer render_box(const GaugeLooks& looks, const Box& box, bool wide_vectors = wide_vectors_available());
// The same through a cache of the box's (which it fills as it needs).
SampleBuffer render_box(const GaugeLooks& looks, BoxCache& cache);
// The gauge as it stands.
SampleBuffer render_box(const GaugeState& gauge, const Box& box, Light light);

// Box pixels as RGBA through the pixel writer (draw.h).
Image box_image(const SampleBuffer& box);

} // namespace velko
