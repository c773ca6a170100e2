// What the box drawing derives once per box from a bitmap: a static
// image's picture averaged onto the box, a needle's texture, a moving
// image's or sprite's window, a moving image's strip.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "draw/box_axis.h"
#include "draw/draw.h"

namespace velko {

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

} // namespace velko
