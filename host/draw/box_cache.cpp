// What the box drawing derives once per box from a bitmap: the averaged
// pictures, needle textures, windows and strips, as premultiplied bytes.
#include "draw/box_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/box_rows.h"
#include "draw/simd.h"

namespace velko {

namespace {

using box_rows::averaged;
using box_rows::TEXTURE_REACH;
using simd::ceil_int;

// A premultiplied sample as bytes: each channel rounded to the nearest
// byte, alpha times 255.
inline void texel_bytes(const Sample& s, uint8_t* out)
{
    // The clamp comes before the cast because converting an out-of-range double to a byte is
    // undefined. Rounding also decides what counts as see-through or opaque later: alpha 0.001
    // becomes 0, and alpha 0.999 (254.745) becomes 255.
    auto byte = [](double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
    out[0] = byte(s.r);
    out[1] = byte(s.g);
    out[2] = byte(s.b);
    out[3] = byte(s.a * 255.0);
}

// Whether each box pixel of the axis reads one gauge pixel with weight 1
// (a whole step and a whole-pixel origin: the centre lands on the gauge
// pixel's centre): there averaged() of a pixel is that pixel.
inline bool one_to_one(const BoxAxis& axis) { return axis.step == 1.0 && axis.origin == std::floor(axis.origin); }

// A bitmap's pixel as averaged() and texel_bytes() give it where a box pixel
// reads it alone: see-through black all 0, else its colour and alpha 255.
inline void bitmap_bytes(const uint8_t* p, bool black_clear, uint8_t* out)
{
    if (black_clear && pure_black(p)) {
        std::memset(out, 0, 4);
        return;
    }
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = 255;
}

// A bitmap's pixel, see-through where pure black with `black_clear`.
inline Sample bitmap_sample(const Bitmap& bitmap, int x, int y, bool black_clear)
{
    const uint8_t* p = bitmap.pixel(x, y);
    if (black_clear && pure_black(p)) {
        return {};
    }
    return Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

} // namespace

// One scale serves both axes, so texels stay square on the bitmap, and the coarser axis sets it:
// steps 2 and 1.5 give 2. Steps below 1 give 1, so a needle's bitmap is never enlarged here.
double BoxCache::needle_scale() const { return std::max({box_.x.step, box_.y.step, 1.0}); }

const BoxCache::Picture& BoxCache::picture(const ElementLook& look)
{
    // The key is the bitmap's address, the place and the black rule, but not the bounds: looks
    // with the same key share the picture made from the first one's bounds. The unique_ptr keeps
    // returned references valid while the map grows.
    auto& slot = pictures_[{look.bitmap, look.at_x, look.at_y, look.black_clear}];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Picture>();
    Picture& picture = *slot;
    const Rect& b = look.bounds; // on the gauge
    int p0 = 0, p1 = 0, q0 = 0, q1 = 0;
    if (!b.empty()) {
        box_.x.reach(b.x0, b.x1, p0, p1);
        box_.y.reach(b.y0, b.y1, q0, q1);
    }
    // reach() may give an end below its start when the box was clipped away from the bounds;
    // raising the end makes the size 0 instead of negative before it is used for allocation.
    p1 = std::max(p0, p1);
    q1 = std::max(q0, q1);
    picture.x0 = p0;
    picture.y0 = q0;
    BoxTexels& texels = picture.texels;
    texels.width = p1 - p0;
    texels.height = q1 - q0;
    texels.bytes.assign(texels.stride() * (size_t(texels.height) + 2 * BoxTexels::BORDER), 0);
    picture.first.assign(size_t(texels.height), 0);
    picture.last.assign(size_t(texels.height), 0);
    picture.run_rows.assign(size_t(texels.height) + 1, 0);
    const Bitmap& bitmap = *look.bitmap;
    const int at_x = look.at_x, at_y = look.at_y;
    const bool black_clear = look.black_clear;
    const bool unit = one_to_one(box_.x) && one_to_one(box_.y);
    for (int q = q0; q < q1; ++q) {
        const size_t row = size_t(q - q0);
        // Starts inverted so that the min and max below need no special first case. A row with
        // nothing visible ends as the empty range [p1, p1).
        int first = p1, last = p0;
        picture.run_rows[row] = picture.runs.size();
        // One to one: box pixel p reads gauge pixel i0 + (p - p0) of row j alone.
        const uint8_t* in = nullptr;
        if (unit && p0 < p1) {
            // In the one-to-one case a box pixel has a single tap, so the first tap of p0 and of q
            // names the source pixel. The source then advances 3 bytes a pixel while the texels
            // advance 4.
            const int i0 = box_.x.taps[size_t(box_.x.begin[size_t(p0)])].pixel;
            const int j = box_.y.taps[size_t(box_.y.begin[size_t(q)])].pixel;
            in = bitmap.pixel(i0 - at_x, j - at_y);
        }
        uint8_t* t = texels.at(0, int(row));
        for (int p = p0; p < p1; ++p, t += 4) {
            if (unit) {
                bitmap_bytes(in, black_clear, t);
                in += 3;
            } else {
                texel_bytes(averaged(box_.x, box_.y, p, q, b,
                                     [&](int i, int j) { return bitmap_sample(bitmap, i - at_x, j - at_y, black_clear); }),
                            t);
            }
            if (t[3] != 0) {
                first = std::min(first, p);
                last = p + 1;
            }
            if (t[3] == 255) {
                // The size test keeps a run from continuing one of the row above: if that row's
                // last run ended at column 5 and this row turns opaque at column 5, they must stay
                // separate. It also guards back() while there are no runs yet.
                if (picture.runs.size() > picture.run_rows[row] && picture.runs.back().second == p) {
                    picture.runs.back().second = p + 1;
                } else {
                    picture.runs.emplace_back(p, p + 1);
                }
            }
        }
        picture.first[row] = first;
        picture.last[row] = std::max(first, last);
        // Closes this row's runs; for the last row this fills the extra entry that readers use as
        // the end.
        picture.run_rows[row + 1] = picture.runs.size();
    }
    return picture;
}

const BoxCache::Texture& BoxCache::texture(const Bitmap& bitmap, bool black_clear)
{
    auto& slot = textures_[{&bitmap, black_clear}];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Texture>();
    Texture& texture = *slot;
    const double scale = needle_scale();
    // The texture is laid out in the bitmap's own coordinates, so it does not depend on where the
    // needle sits. Rounding up keeps the last partial texel: width 5 at scale 2 gives 3 texels,
    // the last covering [4, 6), where bitmap pixel 4 weighs only half.
    const BoxAxis au = box_axis_stepped(bitmap.width, 0.0, scale, 0, ceil_int(bitmap.width / scale));
    const BoxAxis av = box_axis_stepped(bitmap.height, 0.0, scale, 0, ceil_int(bitmap.height / scale));
    texture.scale_u = au.step;
    texture.scale_v = av.step;
    BoxTexels& texels = texture.texels;
    texels.width = au.size();
    texels.height = av.size();
    texels.bytes.assign(texels.stride() * (size_t(texels.height) + 2 * BoxTexels::BORDER), 0);
    for (double& support : texture.support) {
        // The neutral start for the maximum below; it remains when no texel is visible, which
        // any_visible tells.
        support = -HUGE_VAL;
    }
    const Rect all{0, 0, bitmap.width, bitmap.height};
    const bool unit = one_to_one(au) && one_to_one(av); // the bitmap itself
    for (int y = 0; y < texels.height; ++y) {
        int first = texels.width, last = 0;
        for (int x = 0; x < texels.width; ++x) {
            uint8_t* t = texels.at(x, y);
            if (unit) {
                bitmap_bytes(bitmap.pixel(x, y), black_clear, t);
            } else {
                texel_bytes(averaged(au, av, x, y, all, [&](int i, int j) { return bitmap_sample(bitmap, i, j, black_clear); }),
                            t);
            }
            if (t[3] != 0) {
                first = std::min(first, x);
                last = x + 1;
            }
        }
        // A wholly see-through row must not widen the outline.
        if (first >= last) {
            continue;
        }
        texture.any_visible = true;
        // The corners of the row's visible texels, widened by the reach.
        const double us[2] = {double(first) - TEXTURE_REACH, double(last) + TEXTURE_REACH};
        const double vs[2] = {double(y) - TEXTURE_REACH, double(y + 1) + TEXTURE_REACH};
        for (int k = 0; k < BoxCache::OUTLINE_DIRECTIONS; ++k) {
            for (double u : us) {
                for (double v : vs) {
                    // A direction's dot product is greatest at a corner of the row's rectangle, so
                    // four corners are enough. For direction (1, 0) the result is the greatest
                    // `last` of any row plus TEXTURE_REACH; gaps inside a row are counted as
                    // covered.
                    texture.support[k] = std::max(texture.support[k], BoxCache::OUTLINE[k][0] * u + BoxCache::OUTLINE[k][1] * v);
                }
            }
        }
    }
    // Each texel and its neighbours right, below and right below.
    texture.visible.assign(texels.bytes.size() / 4, 0);
    const size_t row = texels.stride() / 4;
    // The bound keeps the texel right below inside the buffer; entries past it stay 0. At a row's
    // right end the neighbour wraps to the next row's first texel, which is border and so
    // see-through, and adds nothing.
    for (size_t i = 0; i + row + 1 < texture.visible.size(); ++i) {
        const uint8_t* b = texels.bytes.data();
        texture.visible[i] = (b[i * 4 + 3] | b[i * 4 + 7] | b[(i + row) * 4 + 3] | b[(i + row) * 4 + 7]) != 0 ? 1 : 0;
    }
    return texture;
}

const BoxCache::Window& BoxCache::window(const ElementLook& look)
{
    auto& slot = windows_[{look.window, look.at_x, look.at_y}];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Window>();
    Window& extent = *slot;
    const Rect& b = look.bounds; // on the gauge
    // The empty window is kept in the map too: no rows, and x0 equal to x1.
    if (b.empty()) {
        return extent;
    }
    // Each window row's pixels that are not pure black, on the gauge, and
    // what each pixel shows.
    const Bitmap& window = *look.window;
    std::vector<int> row_first(size_t(b.y1 - b.y0)), row_last(size_t(b.y1 - b.y0));
    extent.pixels.assign(size_t(b.x1 - b.x0) * size_t(b.y1 - b.y0) * 4, 0);
    uint8_t* out = extent.pixels.data();
    for (int j = b.y0; j < b.y1; ++j) {
        int first = b.x1, last = b.x0;
        for (int i = b.x0; i < b.x1; ++i, out += 4) {
            const uint8_t* w = window.pixel(i - look.at_x, j - look.at_y);
            if (pure_black(w)) {
                // The colour bytes stay 0 from the assign above, and the loop header still
                // advances `out` past this pixel.
                out[3] = Window::SEE_THROUGH;
                continue;
            }
            first = std::min(first, i);
            last = i + 1;
            std::memcpy(out, w, 3);
            // Exactly (1, 1, 1) marks where the strip shows; a near miss such as (1, 1, 2) is an
            // ordinary colour.
            out[3] = w[0] == 1 && w[1] == 1 && w[2] == 1 ? Window::STRIP : Window::COLOUR;
        }
        row_first[size_t(j - b.y0)] = first;
        row_last[size_t(j - b.y0)] = last;
    }
    int q0 = 0, q1 = 0;
    box_.y.reach(b.y0, b.y1, q0, q1);
    extent.y0 = q0;
    for (int q = q0; q < q1; ++q) {
        int first = b.x1, last = b.x0;
        for (int ty = box_.y.begin[size_t(q)]; ty < box_.y.begin[size_t(q) + 1]; ++ty) {
            const int j = box_.y.taps[size_t(ty)].pixel;
            if (j >= b.y0 && j < b.y1) {
                // The box row takes the union of the gauge rows it reads. A row of pure black
                // holds first = b.x1 and last = b.x0, which leaves the union unchanged.
                first = std::min(first, row_first[size_t(j - b.y0)]);
                last = std::max(last, row_last[size_t(j - b.y0)]);
            }
        }
        int p0 = 0, p1 = 0;
        if (first < last) {
            box_.x.reach(first, last, p0, p1);
        }
        extent.first.push_back(p0);
        // One entry is pushed for each q, empty rows included, so that index r stands for box row
        // y0 + r in the loops below.
        extent.last.push_back(std::max(p0, p1));
    }
    // The pixels the strip alone shows through.
    extent.x0 = box_.x.size();
    extent.x1 = 0;
    for (size_t i = 0; i < extent.first.size(); ++i) {
        if (extent.first[i] < extent.last[i]) {
            extent.x0 = std::min(extent.x0, extent.first[i]);
            extent.x1 = std::max(extent.x1, extent.last[i]);
        }
    }
    // Without any non-empty row x0 is still the box's width and x1 is 0; this makes the width 0
    // rather than negative.
    extent.x1 = std::max(extent.x0, extent.x1);
    const size_t w = size_t(extent.x1 - extent.x0);
    extent.open.assign(w * extent.first.size(), 0);
    for (size_t r = 0; r < extent.first.size(); ++r) {
        const int q = extent.y0 + int(r);
        for (int p = extent.x0; p < extent.x1; ++p) {
            // Open needs full weight on both axes and STRIP under each tap; the loops stop at the
            // first tap that fails.
            bool open = box_.x.complete[size_t(p)] != 0 && box_.y.complete[size_t(q)] != 0;
            for (int ty = box_.y.begin[size_t(q)]; open && ty < box_.y.begin[size_t(q) + 1]; ++ty) {
                const int j = box_.y.taps[size_t(ty)].pixel;
                for (int tx = box_.x.begin[size_t(p)]; open && tx < box_.x.begin[size_t(p) + 1]; ++tx) {
                    const int i = box_.x.taps[size_t(tx)].pixel;
                    // The bounds tests must come before the lookup: a tap may lie outside the
                    // bounds, where the index would point at another pixel or past the array.
                    open = i >= b.x0 && i < b.x1 && j >= b.y0 && j < b.y1 &&
                           extent.pixels[(size_t(j - b.y0) * size_t(b.x1 - b.x0) + size_t(i - b.x0)) * 4 + 3] ==
                               Window::STRIP;
                }
            }
            extent.open[r * w + size_t(p - extent.x0)] = open ? 1 : 0;
        }
    }
    return extent;
}

const BoxCache::Strip& BoxCache::strip(const Bitmap& bitmap)
{
    auto& slot = strips_[&bitmap];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Strip>();
    Strip& strip = *slot;
    strip.width = bitmap.width;
    strip.height = bitmap.height;
    strip.texels.assign(size_t(bitmap.width) * size_t(bitmap.height) * 4, 0);
    for (size_t i = 0; i < size_t(bitmap.width) * size_t(bitmap.height); ++i) {
        const uint8_t* p = &bitmap.rgb[i * 3];
        // Pure black is see-through here whatever the look says, so the bitmap alone is the key.
        // Alpha is 1, not 255, unlike in BoxTexels.
        if (!pure_black(p)) {
            std::memcpy(&strip.texels[i * 4], p, 3);
            strip.texels[i * 4 + 3] = 1;
        }
    }
    return strip;
}

} // namespace velko
