// Drawing elements. Pixels are sampled at their centres; colours are
// blended premultiplied in doubles (only + - * /, the same on every target)
// and rounded once, when written out.
#include "draw.h"

#include <algorithm>
#include <cmath>

namespace velko {

namespace {

constexpr double MAX_SHIFT = 1.0e6; // pixels: offsets beyond this are held here
constexpr double NEEDLE_REACH = 1.0; // bitmap pixels beyond its edges a filtered sample still reaches
constexpr int BOUNDS_MARGIN = 2; // gauge pixels added around a turned needle's computed bounds

bool pure_black(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }
bool near_black(const uint8_t* p) { return p[0] == 1 && p[1] == 1 && p[2] == 1; }

// Blends a sample over a pixel.
inline void blend(Sample& d, const Sample& s, double dimming)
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

// An opaque colour over a pixel: what blend gives for alpha 1 (the pixel
// below is multiplied by 0 and adds nothing).
inline void put(Sample& d, const uint8_t* rgb, double dimming)
{
    d.r = double(rgb[0]) * dimming;
    d.g = double(rgb[1]) * dimming;
    d.b = double(rgb[2]) * dimming;
    d.a = 1.0;
}

// floor for |x| < 2^31, without a call into libm: the same value.
inline int floor_int(double x)
{
    const int i = int(x);
    return double(i) > x ? i - 1 : i;
}

// A colour channel rounded to a byte, as clamp(floor(x), 0, 255) gives it.
inline uint8_t channel_byte(double x)
{
    if (!(x > 0.0)) {
        return 0;
    }
    if (x >= 255.0) {
        return 255;
    }
    return uint8_t(int(x)); // truncation is floor for x > 0
}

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
    if (!(u > -limit && u < limit && v > -limit && v < limit)) {
        return {};
    }
    if (!bilinear) {
        return texel(bitmap, floor_int(u), floor_int(v), black_clear);
    }
    const double fx = u - 0.5, fy = v - 0.5;
    const int ix = floor_int(fx), iy = floor_int(fy);
    const double x0 = double(ix), y0 = double(iy);
    const double tx = fx - x0, ty = fy - y0;
    Sample s00, s10, s01, s11;
    if (ix >= 0 && iy >= 0 && ix + 1 < bitmap.width && iy + 1 < bitmap.height) {
        // All four inside: read them straight; when all four are
        // see-through the sample is too.
        const uint8_t* p00 = bitmap.pixel(ix, iy);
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
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::clamp(value, -MAX_SHIFT, MAX_SHIFT);
}

// A w x h rectangle at a position, on the gauge.
Rect placed(PIXPOINT at, int w, int h, int gauge_width, int gauge_height)
{
    auto hold = [](int64_t v, int limit) { return int(std::clamp<int64_t>(v, 0, limit)); };
    return Rect{hold(at.x, gauge_width), hold(at.y, gauge_height), hold(int64_t(at.x) + w, gauge_width),
                hold(int64_t(at.y) + h, gauge_height)};
}

// The offsets d for which lo <= a + k * d <= hi, as [d0, d1]; false when none.
bool solve_band(double a, double k, double lo, double hi, double& d0, double& d1)
{
    if (k == 0.0) {
        d0 = -HUGE_VAL;
        d1 = HUGE_VAL;
        return a >= lo && a <= hi;
    }
    const double t0 = (lo - a) / k, t1 = (hi - a) / k;
    d0 = std::min(t0, t1);
    d1 = std::max(t0, t1);
    return true;
}

// A needle's bounds: the bitmap's corners (widened by what a filtered
// sample reaches) turned onto the gauge.
Rect needle_bounds(const ElementLook& look, int gauge_width, int gauge_height)
{
    const double w = look.bitmap->width, h = look.bitmap->height;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (double u : {-NEEDLE_REACH, w + NEEDLE_REACH}) {
        for (double v : {-NEEDLE_REACH, h + NEEDLE_REACH}) {
            const double du = u - look.pivot_u, dv = v - look.pivot_v;
            const double x = look.cosine * du - look.sine * dv, y = look.sine * du + look.cosine * dv;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    auto hold = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    return Rect{hold(std::floor(double(look.at_x) + x0) - BOUNDS_MARGIN, gauge_width),
                hold(std::floor(double(look.at_y) + y0) - BOUNDS_MARGIN, gauge_height),
                hold(std::ceil(double(look.at_x) + x1) + BOUNDS_MARGIN + 1, gauge_width),
                hold(std::ceil(double(look.at_y) + y1) + BOUNDS_MARGIN + 1, gauge_height)};
}

void draw_bitmap(SampleBuffer& buffer, const ElementLook& look, const Rect& r)
{
    const Bitmap& bitmap = *look.bitmap;
    for (int y = r.y0; y < r.y1; ++y) {
        Sample* out = buffer.row(y);
        const uint8_t* in = bitmap.pixel(r.x0 - look.at_x, y - look.at_y);
        for (int x = r.x0; x < r.x1; ++x, in += 3) {
            if (look.black_clear && pure_black(in)) {
                continue;
            }
            put(out[x], in, look.dimming);
        }
    }
}

// A needle: its bitmap points right, its pivot pixel on the element position,
// turned clockwise by the drawn angle.
void draw_needle(SampleBuffer& buffer, const ElementLook& look, const Rect& r)
{
    // Locals, so that writing the samples cannot make the compiler read them again.
    const Bitmap& bitmap = *look.bitmap;
    const double s = look.sine, c = look.cosine;
    const double pivot_u = look.pivot_u, pivot_v = look.pivot_v, dimming = look.dimming;
    const double at_x = double(look.at_x), at_y = double(look.at_y);
    const bool bilinear = look.bilinear, black_clear = look.black_clear;
    for (int y = r.y0; y < r.y1; ++y) {
        int x0, x1;
        if (!row_span(look, y, x0, x1)) {
            continue;
        }
        x0 = std::max(x0, r.x0);
        x1 = std::min(x1, r.x1);
        Sample* out = buffer.row(y);
        const double dy = double(y) - at_y;
        for (int x = x0; x < x1; ++x) {
            const double dx = double(x) - at_x;
            // Back from the gauge into the bitmap: turned by minus the angle.
            const double u = pivot_u + c * dx + s * dy;
            const double v = pivot_v - s * dx + c * dy;
            blend(out[x], sample(bitmap, u, v, bilinear, black_clear), dimming);
        }
    }
}

// A moving image: the window at the element position; through its near-black
// pixels the strip shows, shifted by the offsets.
void draw_moving(SampleBuffer& buffer, const ElementLook& look, const Rect& r)
{
    const Bitmap& strip = *look.bitmap;
    const Bitmap& window = *look.window;
    const double sx = look.shift_x, sy = look.shift_y;
    for (int cy = r.y0; cy < r.y1; ++cy) {
        Sample* out = buffer.row(cy);
        const int y = cy - look.at_y;
        for (int cx = r.x0; cx < r.x1; ++cx) {
            const int x = cx - look.at_x;
            const uint8_t* w = window.pixel(x, y);
            if (pure_black(w)) {
                continue;
            }
            if (near_black(w)) {
                blend(out[cx], texel(strip, int(x + sx), int(y + sy), true), look.dimming);
            } else {
                put(out[cx], w, look.dimming);
            }
        }
    }
}

// A sprite: the window at the element position; through its near-black
// pixels the texture shows, its centre pixel on texture_center, drawn at
// 1/texture_scale of its size and turned clockwise by its degrees.
void draw_sprite(SampleBuffer& buffer, const ElementLook& look, const Rect& r)
{
    const Bitmap& texture = *look.bitmap;
    const Bitmap& window = *look.window;
    const double s = look.sine, c = look.cosine;
    const double texture_cu = double(texture.width / 2) + 0.5, texture_cv = double(texture.height / 2) + 0.5;
    for (int cy = r.y0; cy < r.y1; ++cy) {
        Sample* out = buffer.row(cy);
        for (int cx = r.x0; cx < r.x1; ++cx) {
            const uint8_t* w = window.pixel(cx - look.at_x, cy - look.at_y);
            if (pure_black(w)) {
                continue;
            }
            if (!near_black(w)) {
                put(out[cx], w, look.dimming);
                continue;
            }
            const double dx = double(cx) - look.centre_x, dy = double(cy) - look.centre_y;
            const double u = texture_cu + look.scale_x * (c * dx + s * dy);
            const double v = texture_cv + look.scale_y * (-s * dx + c * dy);
            blend(out[cx], sample(texture, u, v, look.bilinear, true), look.dimming);
        }
    }
}

} // namespace

Rect Rect::intersect(const Rect& o) const
{
    return Rect{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

void SampleBuffer::clear(const Rect& r)
{
    for (int y = r.y0; y < r.y1; ++y) {
        std::fill(row(y) + r.x0, row(y) + r.x1, Sample{});
    }
}

void SampleBuffer::copy_from(const SampleBuffer& from, const Rect& r)
{
    for (int y = r.y0; y < r.y1; ++y) {
        std::copy(from.row(y) + r.x0, from.row(y) + r.x1, row(y) + r.x0);
    }
}

ElementLook element_look(const ElementState& state, Light light, int gauge_width, int gauge_height)
{
    ElementLook look;
    const FLAGS32 flags = state.header->image_flags;
    if ((flags & IMAGE_HIDDEN) != 0) {
        return look;
    }
    look.visible = true;
    look.kind = state.kind;
    look.at_x = state.header->position.x;
    look.at_y = state.header->position.y;
    look.black_clear = (flags & IMAGE_USE_TRANSPARENCY) != 0;
    look.dimming = light == Light::night && (flags & IMAGE_USE_BRIGHT) == 0 ? NIGHT_DIMMING : 1.0;
    switch (state.kind) {
    case ElementKind::static_image:
    case ElementKind::icon: {
        const size_t picture = state.kind == ElementKind::icon ? std::min<size_t>(state.picture, state.bitmaps.size() - 1) : 0;
        look.bitmap = state.bitmaps[picture];
        look.bounds = placed(state.header->position, look.bitmap->width, look.bitmap->height, gauge_width, gauge_height);
        break;
    }
    case ElementKind::needle: {
        auto needle = reinterpret_cast<const ELEMENT_NEEDLE*>(state.header);
        look.bitmap = state.bitmaps[0];
        look.bilinear = (flags & IMAGE_BILINEAR_COLOR) != 0;
        portable_sin_cos(state.angle, look.sine, look.cosine);
        look.pivot_u = needle->needle_pivot.x + 0.5;
        look.pivot_v = needle->needle_pivot.y + 0.5;
        look.bounds = needle_bounds(look, gauge_width, gauge_height);
        break;
    }
    case ElementKind::moving:
        look.bitmap = state.bitmaps[0];
        look.window = state.bitmaps[1];
        look.black_clear = true; // the window's black and the strip's are see-through whatever the flags
        look.shift_x = std::floor(held_shift(state.dx) + 0.5);
        look.shift_y = std::floor(held_shift(state.dy) + 0.5);
        look.bounds = placed(state.header->position, look.window->width, look.window->height, gauge_width, gauge_height);
        break;
    case ElementKind::sprite: {
        auto sprite = reinterpret_cast<const ELEMENT_SPRITE*>(state.header);
        look.bitmap = state.bitmaps[0];
        look.window = state.bitmaps[1];
        look.black_clear = true;
        look.bilinear = (flags & IMAGE_BILINEAR_COLOR) != 0;
        portable_sin_cos(state.degrees, look.sine, look.cosine);
        look.scale_x = std::isfinite(sprite->texture_scale_x) && sprite->texture_scale_x > 0 ? sprite->texture_scale_x : 1.0;
        look.scale_y = std::isfinite(sprite->texture_scale_y) && sprite->texture_scale_y > 0 ? sprite->texture_scale_y : 1.0;
        // The x and y values shift the texture by value times scale gauge pixels.
        look.centre_x = double(sprite->texture_center.x) + held_shift(state.effective[0] * sprite->x.scale);
        look.centre_y = double(sprite->texture_center.y) + held_shift(state.effective[1] * sprite->y.scale);
        look.bounds = placed(state.header->position, look.window->width, look.window->height, gauge_width, gauge_height);
        break;
    }
    }
    return look;
}

bool row_span(const ElementLook& look, int y, int& x0, int& x1)
{
    if (!look.visible || y < look.bounds.y0 || y >= look.bounds.y1 || look.bounds.empty()) {
        return false;
    }
    x0 = look.bounds.x0;
    x1 = look.bounds.x1;
    if (look.kind != ElementKind::needle) {
        return true;
    }
    // Where on this row the turned bitmap (widened by a filtered sample's
    // reach) can be sampled: u and v each within their band.
    const double w = look.bitmap->width, h = look.bitmap->height;
    const double dy = double(y) - double(look.at_y);
    double u0, u1, v0, v1;
    if (!solve_band(look.pivot_u + look.sine * dy, look.cosine, -NEEDLE_REACH, w + NEEDLE_REACH, u0, u1) ||
        !solve_band(look.pivot_v + look.cosine * dy, -look.sine, -NEEDLE_REACH, h + NEEDLE_REACH, v0, v1)) {
        return false;
    }
    const double d0 = std::max(u0, v0), d1 = std::min(u1, v1);
    if (!(d0 <= d1)) {
        return false;
    }
    const double left = std::floor(double(look.at_x) + d0) - BOUNDS_MARGIN;
    const double right = std::ceil(double(look.at_x) + d1) + BOUNDS_MARGIN + 1;
    x0 = int(std::clamp(left, double(x0), double(x1)));
    x1 = int(std::clamp(right, double(x0), double(x1)));
    return x0 < x1;
}

void draw_element(SampleBuffer& buffer, const ElementLook& look, const Rect& clip)
{
    if (!look.visible) {
        return;
    }
    const Rect r = look.bounds.intersect(clip);
    if (r.empty()) {
        return;
    }
    switch (look.kind) {
    case ElementKind::static_image:
    case ElementKind::icon:
        draw_bitmap(buffer, look, r);
        break;
    case ElementKind::needle:
        draw_needle(buffer, look, r);
        break;
    case ElementKind::moving:
        draw_moving(buffer, look, r);
        break;
    case ElementKind::sprite:
        draw_sprite(buffer, look, r);
        break;
    }
}

void write_rgba(const SampleBuffer& buffer, const Rect& r, Image& image)
{
    for (int y = r.y0; y < r.y1; ++y) {
        const Sample* in = buffer.row(y);
        uint8_t* o = &image.rgba[(size_t(y) * size_t(image.width) + size_t(r.x0)) * 4];
        for (int x = r.x0; x < r.x1; ++x, o += 4) {
            const Sample& p = in[x];
            if (p.a <= 0.0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            if (p.a == 1.0) { // dividing by 1 changes nothing
                o[0] = channel_byte(p.r + 0.5);
                o[1] = channel_byte(p.g + 0.5);
                o[2] = channel_byte(p.b + 0.5);
                o[3] = 255;
                continue;
            }
            o[0] = channel_byte(p.r / p.a + 0.5);
            o[1] = channel_byte(p.g / p.a + 0.5);
            o[2] = channel_byte(p.b / p.a + 0.5);
            o[3] = channel_byte(p.a * 255.0 + 0.5);
        }
    }
}

} // namespace velko
