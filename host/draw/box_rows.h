// Inside the box drawing (its own files only): the drawer of each kind of
// element, which box_draw.cpp hands an element's rows and footprint to, and
// what the drawers and the cache share. averaged() stays inline here: the
// rows of moving images and sprites and the cache's pictures call it once a
// pixel.
#pragma once

#include <cstddef>

#include "draw/box_draw.h"

namespace velko::box_rows {

constexpr double TEXTURE_REACH = 1.0; // texels beyond the visible ones a filtered sample still reaches

// The element's picture averaged over box pixel (p, q): the gauge pixels its
// taps read within `within` (gauge pixels), each through pixel(i, j), rows
// summed first. Where every tap is opaque and the taps weigh the whole pixel,
// the result is opaque: its colour over the weights' sum, alpha 1.
template <class Pixel>
Sample averaged(const BoxAxis& ax, const BoxAxis& ay, int p, int q, const Rect& within, Pixel pixel)
{
    bool opaque = ax.complete[size_t(p)] != 0 && ay.complete[size_t(q)] != 0;
    Sample sum;
    for (int ty = ay.begin[size_t(q)]; ty < ay.begin[size_t(q) + 1]; ++ty) {
        const int j = ay.taps[size_t(ty)].pixel;
        if (j < within.y0 || j >= within.y1) {
            opaque = false;
            continue;
        }
        Sample row;
        for (int tx = ax.begin[size_t(p)]; tx < ax.begin[size_t(p) + 1]; ++tx) {
            const int i = ax.taps[size_t(tx)].pixel;
            if (i < within.x0 || i >= within.x1) {
                opaque = false;
                continue;
            }
            const Sample s = pixel(i, j);
            if (!(s.a == 1.0)) {
                opaque = false;
            }
            const double w = ax.taps[size_t(tx)].weight;
            row.r += s.r * w;
            row.g += s.g * w;
            row.b += s.b * w;
            row.a += s.a * w;
        }
        const double w = ay.taps[size_t(ty)].weight;
        sum.r += row.r * w;
        sum.g += row.g * w;
        sum.b += row.b * w;
        sum.a += row.a * w;
    }
    if (opaque && sum.a > 0.0) {
        sum.r /= sum.a;
        sum.g /= sum.a;
        sum.b /= sum.a;
        sum.a = 1.0;
    }
    return sum;
}

// Needles (box_needle.cpp): a row, the footprint, the bounds.
void needle_row(Sample* out, const BoxLook& look, const Box& box, int q, int x0, int x1);
void needle_footprint(const BoxLook& look, const Box& box, Footprint& out);
Rect needle_bounds(const BoxLook& look, const Box& box);

// Static images and icons (box_picture.cpp): box pixels [x0, x1) of row q.
void picture_row(Sample* out, const BoxLook& look, int q, int x0, int x1);
// The same of a picture of its own (the no-data flag).
void picture_row(Sample* out, const BoxCache::Picture& picture, double dimming, bool wide_vectors, int q, int x0,
                 int x1);

// Moving images and sprites (box_window.cpp): box pixels [x0, x1) of row q.
void window_row(Sample* out, const BoxLook& look, const Box& box, int q, int x0, int x1);

} // namespace velko::box_rows
