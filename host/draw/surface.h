// A surface: pictures drawn over each other at any size in premultiplied
// colour, a band of rows of a taller picture at a time if need be.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bitmap.h"
#include "draw/draw.h"
#include "draw/render.h"

namespace velko {

// Pictures drawn over each other at any size: premultiplied colour in
// doubles, blended with + - * / only and rounded once, in image(). A surface
// may hold only rows [top, top + height) of a taller picture (a band of it,
// so that a large picture needs 32 bytes a pixel for a band only): drawing
// takes the same coordinates and gives the same pixels as on the whole.
class Surface {
public:
    // Throws Error beyond MAX_PICTURE_SIDE a side or MAX_PICTURE_PIXELS.
    Surface(int width, int height, int top = 0);
    int width() const { return width_; }
    int height() const { return height_; }
    int top() const { return top_; }
    // Blends a picture over the box (output pixels; fractions allowed),
    // resampled bilinearly, n x n samples a pixel where it is drawn smaller
    // than the picture, its colour times `dimming`.
    // `clamp_edges`: the picture's edge pixels continue beyond it (a
    // background that fills the surface) instead of fading out.
    void draw(const Image& picture, double x, double y, double width, double height, double dimming = 1.0,
              bool clamp_edges = false);
    // The same for a bitmap (a window's background), opaque but where it is
    // pure black (0, 0, 0): see-through there, as the host shows it, the
    // mask taken from the bitmap's own pixels and resampled with them.
    void draw(const Bitmap& picture, double x, double y, double width, double height, double dimming = 1.0,
              bool clamp_edges = false);
    // A row of a gauge's box picture (premultiplied; row[i] on output pixel
    // (x0 + i, y), count of them) over the surface: each pixel s as
    // d = s + d * (1 - s.a), skipped where s.a <= 0.
    void blend_row(int y, int x0, const Sample* row, int count);
    // An opaque colour over whole pixels.
    void fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b);
    Image image() const;
    const std::vector<Sample>& samples() const { return pixels_; } // premultiplied, row by row
    // Writes the surface's rows into rows [top, top + height) of `out`, a
    // picture of the surface's width, through the pixel writer (draw.h).
    void write_into(Image& out) const;

private:
    using Premultiplied = Sample;
    template <typename Texels>
    void draw_texels(const Texels& texels, int pw, int ph, double x, double y, double width, double height,
                     double dimming, bool clamp_edges);
    int width_, height_, top_;
    std::vector<Premultiplied> pixels_;
};

} // namespace velko
