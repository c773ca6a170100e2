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

#include <vector>

#include "core/host.h"
#include "draw/box_axis.h"
#include "draw/box_cache.h"
#include "draw/draw.h"
#include "draw/render.h"

namespace velko {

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
    // The no-data flag over it, drawn with it: its picture in the box and
    // the box pixels it covers.
    const BoxCache::Picture* flag = nullptr;
    Rect flag_bounds;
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
