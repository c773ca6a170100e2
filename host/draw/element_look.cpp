// An element's look: everything that decides what it draws, for a light,
// made from its state's inputs; and the gauge pixel a moving image's or
// sprite's window shows there.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw/draw.h"
#include "draw/simd.h"
#include "common/mapping.h"
#include "draw/trig.h"

namespace velko {

namespace {

using simd::floor_int;

// Small enough that a held shift plus a window coordinate still fits an int, which the cast in
// element_pixel relies on.
constexpr double MAX_SHIFT = 1.0e6; // pixels: offsets beyond this are held here

// Matches exactly (1, 1, 1), the window colour through which the strip or texture shows. (0, 0, 0)
// is see-through instead, and a window pixel of another colour is drawn as it is.
bool near_black(const uint8_t* p) { return p[0] == 1 && p[1] == 1 && p[2] == 1; }

// The pixel at integer coordinates, see-through outside the bitmap and, with
// `black_clear`, where it is pure black.
inline Sample texel(const Bitmap& bitmap, int x, int y, bool black_clear)
{
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) {
        return {};
    }
    const uint8_t* p = bitmap.pixel(x, y);
    if (black_clear && pure_black(p)) {
        return {};
    }
    return Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

// Has no bounds check, unlike texel: the caller must already know that the pixel lies inside the
// bitmap.
inline Sample texel_at(const uint8_t* p, bool black_clear)
{
    if (black_clear && pure_black(p)) {
        return {};
    }
    return Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

// Samples a bitmap at a continuous point (pixel centres at i + 0.5).
inline Sample sample(const Bitmap& bitmap, double u, double v, bool bilinear, bool black_clear)
{
    const double limit = double(MAX_BITMAP_SIDE) * 2.0;
    // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison,
    // is turned away too. What passes is small enough for floor_int to give a valid int.
    if (!(u > -limit && u < limit && v > -limit && v < limit)) {
        return {};
    }
    if (!bilinear) {
        // Pixel i covers [i, i + 1), so the floor picks it: u = 3.7 reads column 3.
        return texel(bitmap, floor_int(u), floor_int(v), black_clear);
    }
    // Moves the origin to a pixel centre, so that the whole part names the left or upper neighbour
    // and the fraction is the weight of the next one. u = 3.75 gives fx = 3.25: three quarters of
    // column 3 and one quarter of column 4. At u = 0.2, ix is -1 and tx 0.7, so the outside
    // neighbour takes 0.3 of the weight and the edge fades out.
    const double fx = u - 0.5, fy = v - 0.5;
    const int ix = floor_int(fx), iy = floor_int(fy);
    const double x0 = double(ix), y0 = double(iy);
    const double tx = fx - x0, ty = fy - y0;
    Sample s00, s10, s01, s11;
    if (ix >= 0 && iy >= 0 && ix + 1 < bitmap.width && iy + 1 < bitmap.height) {
        // All four inside: read them straight; when all four are
        // see-through the sample is too.
        const uint8_t* p00 = bitmap.pixel(ix, iy);
        // Rows are packed without padding, three bytes a pixel, so the pixel below is one width of
        // pixels further on.
        const uint8_t* p01 = p00 + size_t(bitmap.width) * 3;
        if (black_clear && pure_black(p00) && pure_black(p00 + 3) && pure_black(p01) && pure_black(p01 + 3)) {
            return {};
        }
        s00 = texel_at(p00, black_clear);
        s10 = texel_at(p00 + 3, black_clear);
        s01 = texel_at(p01, black_clear);
        s11 = texel_at(p01 + 3, black_clear);
    } else {
        s00 = texel(bitmap, ix, iy, black_clear);
        s10 = texel(bitmap, ix + 1, iy, black_clear);
        s01 = texel(bitmap, ix, iy + 1, black_clear);
        s11 = texel(bitmap, ix + 1, iy + 1, black_clear);
    }
    // The four weights add up to 1. A see-through neighbour is all zeros, so it lowers colour and
    // alpha by the same share; the result stays premultiplied and black that is see-through does
    // not darken the edges.
    const double w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
    Sample out;
    out.r = s00.r * w00 + s10.r * w10 + s01.r * w01 + s11.r * w11;
    out.g = s00.g * w00 + s10.g * w10 + s01.g * w01 + s11.g * w11;
    out.b = s00.b * w00 + s10.b * w10 + s01.b * w01 + s11.b * w11;
    out.a = s00.a * w00 + s10.a * w10 + s01.a * w01 + s11.a * w11;
    return out;
}

double held_shift(double value)
{
    // Tested before the clamp because a NaN would pass through it, and an infinity would become a
    // shift of a million pixels instead of none.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::clamp(value, -MAX_SHIFT, MAX_SHIFT);
}

// A w x h rectangle at a position, on the gauge.
Rect placed(PIXPOINT at, int w, int h, int gauge_width, int gauge_height)
{
    // The far edge is added up in 64 bits, since a position near the int limit plus a width could
    // overflow. Both edges are held to the gauge: x = -10 with width 30 on a gauge 100 wide gives
    // [0, 20), and x = 150 gives the empty [100, 100).
    auto hold = [](int64_t v, int limit) { return int(std::clamp<int64_t>(v, 0, limit)); };
    return Rect{hold(at.x, gauge_width), hold(at.y, gauge_height), hold(int64_t(at.x) + w, gauge_width),
                hold(int64_t(at.y) + h, gauge_height)};
}

} // namespace

// Only for moving images and sprites, as other kinds have no window. The window is read without a
// bounds check, so (x, y) must lie within the look's bounds.
Sample element_pixel(const ElementLook& look, int x, int y)
{
    const uint8_t* w = look.window->pixel(x - look.at_x, y - look.at_y);
    if (pure_black(w)) {
        return {};
    }
    if (!near_black(w)) {
        return Sample{double(w[0]), double(w[1]), double(w[2]), 1.0};
    }
    if (look.kind == ElementKind::moving) {
        // The shift is already a whole number, so the cast loses nothing: window column 4 with a
        // shift of 20 reads strip column 24. Past the strip's ends texel gives a see-through
        // sample.
        return texel(*look.bitmap, int((x - look.at_x) + look.shift_x), int((y - look.at_y) + look.shift_y), true);
    }
    const Bitmap& texture = *look.bitmap;
    const double s = look.sine, c = look.cosine;
    // The integer division comes first, so the centre is always the middle of a pixel: widths 4
    // and 5 both give 2.5. An unturned, unscaled sprite on a whole-pixel centre therefore reads
    // texture pixels exactly, even when bilinear.
    const double texture_cu = double(texture.width / 2) + 0.5, texture_cv = double(texture.height / 2) + 0.5;
    const double dx = double(x) - look.centre_x, dy = double(y) - look.centre_y;
    // Works backwards from the gauge to the texture: the offset from the centre is turned back,
    // then scaled. With sine 1 and cosine 0, the pixel right of the centre reads the texture above
    // its middle, so the sprite appears turned clockwise. A scale of 2 steps two texture pixels
    // per gauge pixel and shows the texture at half size.
    const double u = texture_cu + look.scale_x * (c * dx + s * dy);
    const double v = texture_cv + look.scale_y * (-s * dx + c * dy);
    return sample(texture, u, v, look.bilinear, true);
}

ElementLook element_look(ElementKind kind, const std::vector<const Bitmap*>& bitmaps, const ElementInputs& in,
                         Light light, int gauge_width, int gauge_height)
{
    ElementLook look;
    // Returns before any other field is set, so hidden looks compare equal whatever their inputs,
    // and a hidden element shows no flag either.
    if ((in.flags & IMAGE_HIDDEN) != 0) {
        return look;
    }
    look.visible = true;
    look.kind = kind;
    look.at_x = in.position.x;
    look.at_y = in.position.y;
    look.black_clear = (in.flags & IMAGE_USE_TRANSPARENCY) != 0;
    look.dimming = light == Light::night && (in.flags & IMAGE_USE_BRIGHT) == 0 ? NIGHT_DIMMING : 1.0;
    switch (kind) {
    case ElementKind::static_image:
    case ElementKind::icon: {
        // A picture number past the end shows the last picture: 7 with three bitmaps gives index
        // 2. The list must not be empty, or size() - 1 would wrap round.
        const size_t picture = kind == ElementKind::icon ? std::min<size_t>(in.picture, bitmaps.size() - 1) : 0;
        look.bitmap = bitmaps[picture];
        look.bounds = placed(in.position, look.bitmap->width, look.bitmap->height, gauge_width, gauge_height);
        break;
    }
    case ElementKind::needle:
        look.bitmap = bitmaps[0];
        look.bilinear = (in.flags & IMAGE_BILINEAR_COLOR) != 0;
        portable_sin_cos(in.values[ElementInputs::ANGLE], look.sine, look.cosine);
        look.pivot_u = in.pivot_or_centre.x + 0.5;
        look.pivot_v = in.pivot_or_centre.y + 0.5;
        look.bounds = Rect{0, 0, gauge_width, gauge_height}; // the box drawing bounds it as it turns
        break;
    case ElementKind::moving:
        look.bitmap = bitmaps[0];
        look.window = bitmaps[1];
        look.black_clear = true; // the window's black and the strip's are see-through whatever the flags
        // Rounds halves upwards: 2.5 becomes 3 and -2.5 becomes -2. Because the look holds the
        // rounded shift, a value that moves the strip by less than a pixel step leaves the look
        // equal.
        look.shift_x = std::floor(held_shift(in.values[ElementInputs::DX]) + 0.5);
        look.shift_y = std::floor(held_shift(in.values[ElementInputs::DY]) + 0.5);
        look.bounds = placed(in.position, look.window->width, look.window->height, gauge_width, gauge_height);
        break;
    case ElementKind::sprite: {
        look.bitmap = bitmaps[0];
        look.window = bitmaps[1];
        look.black_clear = true;
        look.bilinear = (in.flags & IMAGE_BILINEAR_COLOR) != 0;
        portable_sin_cos(in.values[ElementInputs::DEGREES], look.sine, look.cosine);
        const double scale_x = in.scales[ElementInputs::TEXTURE_SCALE_X], scale_y = in.scales[ElementInputs::TEXTURE_SCALE_Y];
        // A scale that is zero, negative, infinite or NaN counts as 1, so the mapping in
        // element_pixel neither collapses nor mirrors the texture.
        look.scale_x = std::isfinite(scale_x) && scale_x > 0 ? scale_x : 1.0;
        look.scale_y = std::isfinite(scale_y) && scale_y > 0 ? scale_y : 1.0;
        // The x and y values shift the texture by value times scale gauge pixels.
        look.centre_x = double(in.pivot_or_centre.x) +
                        held_shift(in.values[ElementInputs::SPRITE_X] * in.scales[ElementInputs::VALUE_SCALE_X]);
        // As for x, the product is held rather than its factors, so one that overflows gives no
        // shift. It is not rounded, so a sprite can move by fractions of a pixel.
        look.centre_y = double(in.pivot_or_centre.y) +
                        held_shift(in.values[ElementInputs::SPRITE_Y] * in.scales[ElementInputs::VALUE_SCALE_Y]);
        look.bounds = placed(in.position, look.window->width, look.window->height, gauge_width, gauge_height);
        break;
    }
    }
    if (in.flagged != 0) {
        const Bitmap& flag = no_data_flag();
        look.flag = &flag;
        // Turns the flag's centre into its top left corner, rounded to a whole pixel: centre 50
        // with a width of 20 gives 40. The corner may lie off the gauge; only flag_bounds is cut
        // to it.
        look.flag_x = SINT32(std::floor(in.values[ElementInputs::FLAG_X] - flag.width / 2.0 + 0.5));
        look.flag_y = SINT32(std::floor(in.values[ElementInputs::FLAG_Y] - flag.height / 2.0 + 0.5));
        look.flag_bounds =
            placed(PIXPOINT{look.flag_x, look.flag_y}, flag.width, flag.height, gauge_width, gauge_height);
    }
    return look;
}

ElementLook element_look(const ElementState& state, Light light, int gauge_width, int gauge_height)
{
    // Starts from defaults, since element_inputs leaves alone the pivot and scales that the
    // element's kind does not use.
    ElementInputs inputs;
    element_inputs(state, inputs);
    return element_look(state.kind, state.bitmaps, inputs, light, gauge_width, gauge_height);
}

namespace {

// A needle's flag: half way out along the middle of its sweep, over the
// part of the dial it reads on.
void needle_flag_centre(const ElementState& state, ElementInputs& out)
{
    // The cast holds only for an element of kind needle, whose header begins the larger needle
    // record; parked_inputs calls this for no other kind.
    auto needle = reinterpret_cast<const ELEMENT_NEEDLE*>(state.header);
    const PIXPOINT pivot = state.header->position;
    double radius = 0.0;
    // The mean distance of the nonlinearity points from the pivot stands for the dial's radius:
    // distances 40, 44 and 48 give 44, which puts the flag 22 pixels out. Without points the
    // radius is 0 and the flag sits on the pivot.
    for (UINT32 i = 0; i < needle->nonlinearity_count; ++i) {
        const PIXPOINT point = needle->nonlinearity[i].pt;
        radius += std::hypot(double(point.x - pivot.x), double(point.y - pivot.y));
    }
    radius = needle->nonlinearity_count == 0 ? 0.0 : radius / needle->nonlinearity_count;
    const std::vector<double>& angles = state.scale.angles;
    // Only the first and last angles count, so it does not matter whether the scale runs up or
    // down: 30 and 150 give 90 either way.
    const double middle = angles.empty() ? 0.0 : (angles.front() + angles.back()) / 2.0;
    double sine, cosine;
    portable_sin_cos(middle, sine, cosine);
    out.values[ElementInputs::FLAG_X] = double(pivot.x) + 0.5 + radius / 2.0 * cosine;
    out.values[ElementInputs::FLAG_Y] = double(pivot.y) + 0.5 + radius / 2.0 * sine;
}

// A moving image or sprite's flag: over the middle of its window.
void window_flag_centre(const ElementState& state, ElementInputs& out)
{
    const Bitmap& window = *state.bitmaps[1];
    out.values[ElementInputs::FLAG_X] = double(state.header->position.x) + window.width / 2.0;
    out.values[ElementInputs::FLAG_Y] = double(state.header->position.y) + window.height / 2.0;
}

// A moving image that shows one of two pictures: its strip twice its
// window's length along one axis and no longer along the other.
bool two_picture_strip(const ElementState& state)
{
    const Bitmap& strip = *state.bitmaps[0];
    const Bitmap& window = *state.bitmaps[1];
    // A 20 x 30 window with a 20 x 60 strip counts as two pictures; with a 20 x 90 strip it does
    // not. Such an element is parked without a flag.
    return (strip.height == 2 * window.height && strip.width <= window.width) ||
           (strip.width == 2 * window.width && strip.height <= window.height);
}

// The parked inputs of an element without data, and its flag.
void parked_inputs(const ElementState& state, ElementInputs& out)
{
    out.no_data = 1;
    switch (state.kind) {
    case ElementKind::needle:
        out.values[ElementInputs::ANGLE] = state.rest_angle;
        out.flagged = 1;
        needle_flag_centre(state, out);
        break;
    case ElementKind::icon: {
        out.picture = 0;
        out.flagged = state.bitmaps.size() == 2 ? 0 : 1;
        // Picture 0 is measured because it is the one shown while parked. The centre is stored
        // even for a two-picture icon, though element_look reads it only when flagged is set.
        const Bitmap& picture = *state.bitmaps[0];
        out.values[ElementInputs::FLAG_X] = double(state.header->position.x) + picture.width / 2.0;
        out.values[ElementInputs::FLAG_Y] = double(state.header->position.y) + picture.height / 2.0;
        break;
    }
    case ElementKind::moving: {
        auto moving = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(state.header);
        const Bitmap& strip = *state.bitmaps[0];
        const Bitmap& window = *state.bitmaps[1];
        // Passing the range's minimum as the value gives the offset at the start of the range, by
        // the same mapping and sizes the strip is moved with.
        out.values[ElementInputs::DX] =
            moving_offset(moving->x.min, moving->x.min, moving->x.max, strip.width, window.width);
        out.values[ElementInputs::DY] =
            moving_offset(moving->y.min, moving->y.min, moving->y.max, strip.height, window.height);
        out.flagged = two_picture_strip(state) ? 0 : 1;
        window_flag_centre(state, out);
        break;
    }
    case ElementKind::sprite:
        out.values[ElementInputs::DEGREES] = 0.0;
        out.values[ElementInputs::SPRITE_X] = 0.0;
        out.values[ElementInputs::SPRITE_Y] = 0.0;
        out.flagged = 1;
        window_flag_centre(state, out);
        break;
    // The remaining kind, a static image, has no parked form, so the mark set at the top is taken
    // back and no flag is raised.
    default:
        out.no_data = 0;
        break;
    }
}

} // namespace

void element_inputs(const ElementState& state, ElementInputs& out)
{
    out.flags = state.header->image_flags;
    out.position = state.header->position;
    out.picture = state.picture;
    // Copied for every kind, used or not, so inputs may differ while the looks made from them are
    // equal; the reverse does not happen.
    out.values[ElementInputs::ANGLE] = state.angle;
    out.values[ElementInputs::DX] = state.dx;
    out.values[ElementInputs::DY] = state.dy;
    out.values[ElementInputs::DEGREES] = state.degrees;
    out.values[ElementInputs::SPRITE_X] = state.effective[0];
    out.values[ElementInputs::SPRITE_Y] = state.effective[1];
    if (state.kind == ElementKind::needle) {
        out.pivot_or_centre = reinterpret_cast<const ELEMENT_NEEDLE*>(state.header)->needle_pivot;
    } else if (state.kind == ElementKind::sprite) {
        auto sprite = reinterpret_cast<const ELEMENT_SPRITE*>(state.header);
        out.pivot_or_centre = sprite->texture_center;
        out.scales[ElementInputs::TEXTURE_SCALE_X] = sprite->texture_scale_x;
        out.scales[ElementInputs::TEXTURE_SCALE_Y] = sprite->texture_scale_y;
        out.scales[ElementInputs::VALUE_SCALE_X] = sprite->x.scale;
        out.scales[ElementInputs::VALUE_SCALE_Y] = sprite->y.scale;
    }
    // Reset on each call because `out` may be reused: otherwise an element whose data has come
    // back would keep its flag, and an old flag centre would make equal inputs compare as
    // different.
    out.no_data = 0;
    out.flagged = 0;
    out.values[ElementInputs::FLAG_X] = 0.0;
    out.values[ElementInputs::FLAG_Y] = 0.0;
    // Has to come last: parking overwrites the live values stored above, and the resets just
    // before would wipe out the flag it sets.
    if (state.no_data) {
        parked_inputs(state, out);
    }
}

} // namespace velko
