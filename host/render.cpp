// The compositor. Pixels are sampled at their centres; colours are blended
// premultiplied in doubles (only + - * /, the same on every target) and
// rounded once at the end.
#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

namespace velko {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double ANGLE_GRID = 1048576.0; // angles are rounded to 1/2^20 degree before sin and cos
constexpr double TRIG_GRID = 1073741824.0; // sin and cos are rounded to 1/2^30
constexpr double MAX_SHIFT = 1.0e6; // pixels: offsets beyond this are held here

// All zeros means fully clear, and `return {}` in the samplers counts on that. Alpha runs from 0
// to 1 while the colours are already multiplied by it: a half covered white pixel is 127.5, 127.5,
// 127.5 with alpha 0.5.
struct Sample {
    double r = 0, g = 0, b = 0, a = 0; // premultiplied, colour 0..255
};

bool pure_black(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }
// Only exactly 1, 1, 1 marks a hole in a window bitmap; 0, 0, 1 or 2, 2, 2 is an ordinary colour
// and is drawn as such.
bool near_black(const uint8_t* p) { return p[0] == 1 && p[1] == 1 && p[2] == 1; }

// Starts fully clear and collects the elements one over the other. The dimming applies to what is
// blended from now on, not to what is already there, so it has to be set before an element is
// drawn.
class Canvas {
public:
    Canvas(int width, int height, double dimming)
        : width_(width), height_(height), dimming_(dimming), pixels_(size_t(width) * size_t(height))
    {
    }
    int width() const { return width_; }
    int height() const { return height_; }
    void set_dimming(double dimming) { dimming_ = dimming; }

    // Blends a sample over the pixel at x, y (which must lie on the canvas).
    void blend(int x, int y, const Sample& s)
    {
        // A clear sample leaves the pixel as it is. draw_needle() relies on this, since it blends
        // at every canvas pixel, also far away from the needle.
        if (s.a <= 0.0) {
            return;
        }
        Sample& d = pixels_[size_t(y) * size_t(width_) + size_t(x)];
        const double keep = 1.0 - s.a;
        // Only the incoming colour is dimmed, never its alpha, so a dimmed element covers what
        // lies under it as fully as a bright one. Example without dimming: red 63.75 at alpha 0.25
        // over an opaque red of 100 gives 63.75 + 100 * 0.75 = 138.75.
        d.r = s.r * dimming_ + d.r * keep;
        d.g = s.g * dimming_ + d.g * keep;
        d.b = s.b * dimming_ + d.b * keep;
        d.a = s.a + d.a * keep;
    }
    void put(int x, int y, const uint8_t* rgb) { blend(x, y, Sample{double(rgb[0]), double(rgb[1]), double(rgb[2]), 1.0}); }

    Image image() const
    {
        Image out;
        out.width = width_;
        out.height = height_;
        out.rgba.resize(pixels_.size() * 4);
        for (size_t i = 0; i < pixels_.size(); ++i) {
            const Sample& p = pixels_[i];
            uint8_t* o = &out.rgba[i * 4];
            // Nothing was drawn here; the colours below are divided by alpha, which must not be
            // zero.
            if (p.a <= 0.0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Dividing by alpha undoes the premultiplication, since the output holds straight
            // colours. Red 63.75 at alpha 0.25 becomes 255, and its alpha becomes floor(63.75 +
            // 0.5) = 64.
            o[0] = uint8_t(std::clamp(std::floor(p.r / p.a + 0.5), 0.0, 255.0));
            o[1] = uint8_t(std::clamp(std::floor(p.g / p.a + 0.5), 0.0, 255.0));
            o[2] = uint8_t(std::clamp(std::floor(p.b / p.a + 0.5), 0.0, 255.0));
            o[3] = uint8_t(std::clamp(std::floor(p.a * 255.0 + 0.5), 0.0, 255.0));
        }
        return out;
    }

private:
    int width_, height_;
    double dimming_;
    std::vector<Sample> pixels_;
};

// The pixel at integer coordinates, see-through outside the bitmap and, with
// `black_clear`, where it is pure black.
Sample texel(const Bitmap& bitmap, int x, int y, bool black_clear)
{
    // Being clear outside, rather than repeating the border pixels, lets a bilinear sample fade
    // out at the edge of a bitmap.
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) {
        return {};
    }
    const uint8_t* p = bitmap.pixel(x, y);
    if (black_clear && pure_black(p)) {
        return {};
    }
    return Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

// Samples a bitmap at a continuous point (pixel centres at i + 0.5).
Sample sample(const Bitmap& bitmap, double u, double v, bool bilinear, bool black_clear)
{
    const double limit = double(MAX_BITMAP_SIDE) * 2.0;
    // Keeps far away points from the casts to int below, where a value out of range is undefined.
    // The test is written as a negation so that NaN, which fails each comparison, is caught too.
    if (!(u > -limit && u < limit && v > -limit && v < limit)) {
        return {};
    }
    if (!bilinear) {
        return texel(bitmap, int(std::floor(u)), int(std::floor(v)), black_clear);
    }
    // Moves pixel centres onto whole numbers. At u = 3.5 fx is 3 and tx is 0, so column 3 counts
    // alone; at u = 4.0 fx is 3.5 and columns 3 and 4 count half each.
    const double fx = u - 0.5, fy = v - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double tx = fx - x0, ty = fy - y0;
    const int ix = int(x0), iy = int(y0);
    const Sample s00 = texel(bitmap, ix, iy, black_clear), s10 = texel(bitmap, ix + 1, iy, black_clear);
    const Sample s01 = texel(bitmap, ix, iy + 1, black_clear), s11 = texel(bitmap, ix + 1, iy + 1, black_clear);
    // The four weights add up to 1. As the colours are premultiplied, a clear texel lowers the
    // alpha without darkening the colour: half white and half clear gives 127.5 at alpha 0.5,
    // which Canvas::image() turns back into 255.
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
    // Tested before the clamp, because std::clamp hands a NaN through. A shift that is no finite
    // number counts as no shift.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::clamp(value, -MAX_SHIFT, MAX_SHIFT);
}

// Static images and icons: the bitmap at the element position.
void draw_bitmap(Canvas& canvas, const Bitmap& bitmap, PIXPOINT at, bool black_clear)
{
    for (int y = 0; y < bitmap.height; ++y) {
        // Added in 64 bits, so that a position near the limits of int cannot overflow before it is
        // compared with the canvas.
        const int64_t cy = int64_t(at.y) + y;
        if (cy < 0 || cy >= canvas.height()) {
            continue;
        }
        for (int x = 0; x < bitmap.width; ++x) {
            const int64_t cx = int64_t(at.x) + x;
            if (cx < 0 || cx >= canvas.width()) {
                continue;
            }
            const uint8_t* p = bitmap.pixel(x, y);
            if (black_clear && pure_black(p)) {
                continue;
            }
            canvas.put(int(cx), int(cy), p);
        }
    }
}

// A needle: its bitmap points right, its pivot pixel on the element position,
// turned clockwise by the drawn angle.
void draw_needle(Canvas& canvas, const ElementState& state)
{
    // The header's real type follows from the element's kind, so this may only run for the needle
    // case of render_gauge().
    auto needle = reinterpret_cast<const ELEMENT_NEEDLE*>(state.header);
    const Bitmap& bitmap = *state.bitmaps[0];
    const bool bilinear = (state.header->image_flags & IMAGE_BILINEAR_COLOR) != 0;
    const bool black_clear = (state.header->image_flags & IMAGE_USE_TRANSPARENCY) != 0;
    double s, c;
    portable_sin_cos(state.angle, s, c);
    // The half aims at the centre of the pivot pixel. At the element position dx and dy are 0, so
    // that pixel is hit exactly whatever the angle.
    const double pivot_u = needle->needle_pivot.x + 0.5, pivot_v = needle->needle_pivot.y + 0.5;
    // Goes over the canvas and looks up the bitmap for each pixel, not the other way round: a
    // turned bitmap copied pixel by pixel would leave gaps.
    for (int y = 0; y < canvas.height(); ++y) {
        const double dy = double(y) - double(state.header->position.y);
        for (int x = 0; x < canvas.width(); ++x) {
            const double dx = double(x) - double(state.header->position.x);
            // Back from the gauge into the bitmap: turned by minus the angle.
            const double u = pivot_u + c * dx + s * dy;
            // Example at 90 degrees, where s = 1 and c = 0: the pixel 10 below the pivot reads u =
            // pivot_u + 10, v = pivot_v. What lies right of the pivot in the bitmap thus shows
            // below it, which is clockwise because y grows downwards.
            const double v = pivot_v - s * dx + c * dy;
            canvas.blend(x, y, sample(bitmap, u, v, bilinear, black_clear));
        }
    }
}

// A moving image: the window at the element position; through its near-black
// pixels the strip shows, shifted by the offsets.
void draw_moving(Canvas& canvas, const ElementState& state)
{
    const Bitmap& strip = *state.bitmaps[0];
    const Bitmap& window = *state.bitmaps[1];
    // Whole pixels only, so the strip is never interpolated. Halves go up: 2.5 becomes 3 and -2.5
    // becomes -2.
    const double sx = std::floor(held_shift(state.dx) + 0.5), sy = std::floor(held_shift(state.dy) + 0.5);
    const PIXPOINT at = state.header->position;
    for (int y = 0; y < window.height; ++y) {
        const int64_t cy = int64_t(at.y) + y;
        if (cy < 0 || cy >= canvas.height()) {
            continue;
        }
        for (int x = 0; x < window.width; ++x) {
            const int64_t cx = int64_t(at.x) + x;
            if (cx < 0 || cx >= canvas.width()) {
                continue;
            }
            const uint8_t* w = window.pixel(x, y);
            if (pure_black(w)) {
                continue;
            }
            if (near_black(w)) {
                // The strip is addressed from the window's own corner, not the canvas's: with sx =
                // 3 the window's column 0 shows strip column 3, so a growing offset moves the
                // strip to the left. Pure black in the strip is clear whatever the element's flags
                // say.
                canvas.blend(int(cx), int(cy), texel(strip, int(x + sx), int(y + sy), true));
            } else {
                canvas.put(int(cx), int(cy), w);
            }
        }
    }
}

// A sprite: the window at the element position; through its near-black
// pixels the texture shows, its centre pixel on texture_center, drawn at
// 1/texture_scale of its size and turned clockwise by its degrees.
void draw_sprite(Canvas& canvas, const ElementState& state)
{
    auto sprite = reinterpret_cast<const ELEMENT_SPRITE*>(state.header);
    const Bitmap& texture = *state.bitmaps[0];
    const Bitmap& window = *state.bitmaps[1];
    const bool bilinear = (state.header->image_flags & IMAGE_BILINEAR_COLOR) != 0;
    double s, c;
    portable_sin_cos(state.degrees, s, c);
    // A scale that is zero, negative or not finite falls back to 1, the texture's own size.
    const double scale_x = std::isfinite(sprite->texture_scale_x) && sprite->texture_scale_x > 0 ? sprite->texture_scale_x : 1.0;
    const double scale_y = std::isfinite(sprite->texture_scale_y) && sprite->texture_scale_y > 0 ? sprite->texture_scale_y : 1.0;
    // The x and y values shift the texture by value times scale gauge pixels.
    const double centre_x = double(sprite->texture_center.x) + held_shift(state.effective[0] * sprite->x.scale);
    const double centre_y = double(sprite->texture_center.y) + held_shift(state.effective[1] * sprite->y.scale);
    // The division drops the half, so widths 4 and 5 both take column 2 as the centre, at 2.5.
    const double texture_cu = double(texture.width / 2) + 0.5, texture_cv = double(texture.height / 2) + 0.5;
    const PIXPOINT at = state.header->position;
    for (int y = 0; y < window.height; ++y) {
        const int64_t cy = int64_t(at.y) + y;
        if (cy < 0 || cy >= canvas.height()) {
            continue;
        }
        for (int x = 0; x < window.width; ++x) {
            const int64_t cx = int64_t(at.x) + x;
            if (cx < 0 || cx >= canvas.width()) {
                continue;
            }
            const uint8_t* w = window.pixel(x, y);
            if (pure_black(w)) {
                continue;
            }
            if (!near_black(w)) {
                canvas.put(int(cx), int(cy), w);
                continue;
            }
            // Measured in gauge pixels, not from the window's corner: the texture's centre stays
            // put on the gauge wherever the window is.
            const double dx = double(cx) - centre_x, dy = double(cy) - centre_y;
            // The scale multiplies after the turn, so it acts along the texture's own axes. With a
            // scale of 2, one gauge pixel steps over two texture pixels and the texture appears at
            // half size.
            const double u = texture_cu + scale_x * (c * dx + s * dy);
            const double v = texture_cv + scale_y * (-s * dx + c * dy);
            canvas.blend(int(cx), int(cy), sample(texture, u, v, bilinear, true));
        }
    }
}

// The callback stb_image_write hands its output to. It appends, so the output may come in several
// pieces.
void append_bytes(void* context, void* data, int size)
{
    auto out = static_cast<std::vector<uint8_t>*>(context);
    auto bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

// Both roundings are there to keep last-bit differences between maths libraries out of the pixels.
// They also make right angles exact: the cosine of 90 degrees comes out near 6e-17 and is rounded
// to 0.
void portable_sin_cos(double degrees, double& sine, double& cosine)
{
    if (!std::isfinite(degrees)) {
        degrees = 0.0; // drawn unturned
    }
    // Keeps the sign, so the angle ends up between -360 and 360 and -90 stays -90.
    degrees = std::fmod(degrees, 360.0); // exact
    degrees = std::nearbyint(degrees * ANGLE_GRID) / ANGLE_GRID;
    const double radians = degrees * (PI / 180.0);
    sine = std::nearbyint(std::sin(radians) * TRIG_GRID) / TRIG_GRID;
    cosine = std::nearbyint(std::cos(radians) * TRIG_GRID) / TRIG_GRID;
}

Image render_gauge(const GaugeState& gauge, Light light)
{
    Canvas canvas(gauge.width, gauge.height, 1.0);
    // The order of the elements is the drawing order: a later one covers those before it.
    for (const ElementState& state : gauge.elements) {
        const FLAGS32 flags = state.header->image_flags;
        if ((flags & IMAGE_HIDDEN) != 0) {
            continue;
        }
        // Set anew for each element drawn, because the canvas keeps the value of the one before.
        canvas.set_dimming(light == Light::night && (flags & IMAGE_USE_BRIGHT) == 0 ? NIGHT_DIMMING : 1.0);
        const bool black_clear = (flags & IMAGE_USE_TRANSPARENCY) != 0;
        switch (state.kind) {
        case ElementKind::static_image:
            draw_bitmap(canvas, *state.bitmaps[0], state.header->position, black_clear);
            break;
        case ElementKind::icon:
            // A picture number past the end shows the last bitmap: 7 with three bitmaps gives
            // index 2. The list must hold at least one, as size() - 1 would wrap round on an empty
            // one.
            draw_bitmap(canvas, *state.bitmaps[std::min<size_t>(state.picture, state.bitmaps.size() - 1)],
                        state.header->position, black_clear);
            break;
        case ElementKind::needle:
            draw_needle(canvas, state);
            break;
        case ElementKind::moving:
            draw_moving(canvas, state);
            break;
        case ElementKind::sprite:
            draw_sprite(canvas, state);
            break;
        }
    }
    return canvas.image();
}

void write_png(const Image& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    // Encoded in memory first, so a failure here leaves a file already at that path untouched;
    // opening it for writing empties it.
    if (stbi_write_png_to_func(append_bytes, &bytes, image.width, image.height, 4, image.rgba.data(),
                               image.width * 4) == 0) {
        throw HostError(path + ": the picture could not be encoded");
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw HostError(path + ": cannot be written");
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose() comes first in the condition so that it runs even after a short write. Its result
    // counts too, as buffered bytes may fail to reach the disk only then.
    if (std::fclose(file) != 0 || !written) {
        throw HostError(path + ": cannot be written");
    }
}

} // namespace velko
