// Pictures drawn over each other at any size on a surface of premultiplied
// colour in doubles, rounded once when written out.
#include "draw/surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "common/error.h"

namespace velko {

namespace {

constexpr double SAMPLE_EPSILON = 1e-9; // a ratio this close to a whole number counts as it

// One sample position on an axis: the two source pixels either side of it
// and their weights; `inside` false where it falls outside the picture and
// the picture's edges do not continue (the sample is then skipped).
struct AxisTap {
    double one_minus_t = 0, t = 0;
    int i0 = 0, i1 = 0;
    bool inside = false;
};

// The axis table: per output pixel of [first, last), its `samples` sample
// positions on a picture of `source` pixels drawn from `at` with `step`
// source pixels an output pixel. Each depends on the output column alone
// (or the row alone), so it is worked out once an axis, not once a pixel.
std::vector<AxisTap> axis_taps(int source, double at, double step, int samples, int first, int last, bool clamp_edges)
{
    std::vector<AxisTap> taps(size_t(std::max(last - first, 0)) * size_t(samples));
    AxisTap* tap = taps.data();
    for (int p = first; p < last; ++p) {
        for (int s = 0; s < samples; ++s, ++tap) {
            const double u = (double(p) + (s + 0.5) / samples - at) * step;
            tap->inside = clamp_edges || (u >= 0 && u < source);
            const double f = u - 0.5;
            const double b = std::floor(f);
            tap->t = f - b;
            tap->one_minus_t = 1 - tap->t;
            tap->i0 = int(b);
            tap->i1 = tap->i0 + 1;
        }
    }
    return taps;
}

// The alpha of each byte value as the drawing takes it.
const double* alpha_shares()
{
    static const auto table = [] {
        std::array<double, 256> shares{};
        for (int i = 0; i < 256; ++i) {
            shares[size_t(i)] = i / 255.0;
        }
        return shares;
    }();
    return table.data();
}

} // namespace

Surface::Surface(int width, int height, int top)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), top_(top)
{
    if (width_ > MAX_PICTURE_SIDE || height_ > MAX_PICTURE_SIDE || int64_t(width_) * height_ > MAX_PICTURE_PIXELS) {
        throw Error("a picture of " + std::to_string(width_) + " x " + std::to_string(height_) +
                        " pixels is beyond what the host draws (" + std::to_string(MAX_PICTURE_SIDE) + " a side, " +
                        std::to_string(MAX_PICTURE_PIXELS) + " in all)");
    }
    pixels_.resize(size_t(width_) * size_t(height_));
}

void Surface::fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    for (int py = std::max(y, top_); py < std::min(y + height, top_ + height_); ++py) {
        for (int px = std::max(x, 0); px < std::min(x + width, width_); ++px) {
            pixels_[size_t(py - top_) * size_t(width_) + size_t(px)] = Premultiplied{double(r), double(g), double(b), 1.0};
        }
    }
}

void Surface::draw(const Image& picture, double x, double y, double width, double height, double dimming,
                   bool clamp_edges)
{
    if (picture.width <= 0 || picture.height <= 0) {
        return;
    }
    const uint8_t* rgba = picture.rgba.data();
    const double* shares = alpha_shares();
    draw_texels(
        [rgba, shares](size_t i) {
            const uint8_t* p = rgba + i * 4;
            const double a = shares[p[3]];
            return Premultiplied{p[0] * a, p[1] * a, p[2] * a, a};
        },
        picture.width, picture.height, x, y, width, height, dimming, clamp_edges);
}

void Surface::draw(const Bitmap& picture, double x, double y, double width, double height, double dimming,
                   bool clamp_edges)
{
    if (picture.width <= 0 || picture.height <= 0) {
        return;
    }
    const uint8_t* rgb = picture.rgb.data();
    draw_texels(
        [rgb](size_t i) {
            const uint8_t* p = rgb + i * 3;
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                return Premultiplied{}; // pure black: see-through
            }
            return Premultiplied{double(p[0]), double(p[1]), double(p[2]), 1.0};
        },
        picture.width, picture.height, x, y, width, height, dimming, clamp_edges);
}

template <typename Texels>
void Surface::draw_texels(const Texels& texels, int pw, int ph, double x, double y, double width, double height,
                          double dimming, bool clamp_edges)
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
        !std::isfinite(height)) {
        return;
    }
    auto texel = [&](int tx, int ty) -> Premultiplied {
        if (clamp_edges) {
            tx = std::clamp(tx, 0, pw - 1);
            ty = std::clamp(ty, 0, ph - 1);
        } else if (tx < 0 || ty < 0 || tx >= pw || ty >= ph) {
            return {};
        }
        return texels(size_t(ty) * size_t(pw) + size_t(tx));
    };
    // Source pixels per output pixel, and the samples each output pixel
    // takes: no more across than the picture has pixels, so a picture drawn
    // smaller than a pixel takes each of its pixels once.
    const double step_x = pw / width, step_y = ph / height;
    const int samples_x = int(std::clamp(std::ceil(step_x - SAMPLE_EPSILON), 1.0, double(pw)));
    const int samples_y = int(std::clamp(std::ceil(step_y - SAMPLE_EPSILON), 1.0, double(ph)));
    const double share = 1.0 / double(int64_t(samples_x) * samples_y);

    // The rows and columns the box reaches on this surface.
    const auto within = [](double v, int low, int high) { return int(std::clamp(v, double(low), double(high))); };
    const int x0 = within(std::floor(x), 0, width_), x1 = within(std::ceil(x + width), 0, width_);
    const int y0 = within(std::floor(y), top_, top_ + height_), y1 = within(std::ceil(y + height), top_, top_ + height_);
    const std::vector<AxisTap> columns = axis_taps(pw, x, step_x, samples_x, x0, x1, clamp_edges);
    const std::vector<AxisTap> rows = axis_taps(ph, y, step_y, samples_y, y0, y1, clamp_edges);
    for (int py = y0; py < y1; ++py) {
        const AxisTap* vs = &rows[size_t(py - y0) * size_t(samples_y)];
        for (int px = x0; px < x1; ++px) {
            const AxisTap* us = &columns[size_t(px - x0) * size_t(samples_x)];
            Premultiplied sum;
            for (int sy = 0; sy < samples_y; ++sy) {
                const AxisTap& v = vs[sy];
                if (!v.inside) {
                    continue; // outside the box
                }
                for (int sx = 0; sx < samples_x; ++sx) {
                    const AxisTap& u = us[sx];
                    if (!u.inside) {
                        continue;
                    }
                    const Premultiplied s00 = texel(u.i0, v.i0), s10 = texel(u.i1, v.i0);
                    const Premultiplied s01 = texel(u.i0, v.i1), s11 = texel(u.i1, v.i1);
                    const double w00 = u.one_minus_t * v.one_minus_t, w10 = u.t * v.one_minus_t;
                    const double w01 = u.one_minus_t * v.t, w11 = u.t * v.t;
                    sum.r += s00.r * w00 + s10.r * w10 + s01.r * w01 + s11.r * w11;
                    sum.g += s00.g * w00 + s10.g * w10 + s01.g * w01 + s11.g * w11;
                    sum.b += s00.b * w00 + s10.b * w10 + s01.b * w01 + s11.b * w11;
                    sum.a += s00.a * w00 + s10.a * w10 + s01.a * w01 + s11.a * w11;
                }
            }
            const double a = sum.a * share;
            if (a <= 0.0) {
                continue;
            }
            Premultiplied& d = pixels_[size_t(py - top_) * size_t(width_) + size_t(px)];
            const double keep = 1.0 - a;
            d.r = sum.r * share * dimming + d.r * keep;
            d.g = sum.g * share * dimming + d.g * keep;
            d.b = sum.b * share * dimming + d.b * keep;
            d.a = a + d.a * keep;
        }
    }
}

void Surface::write_into(Image& out) const
{
    for (int y = 0; y < height_; ++y) {
        write_rgba_row(&pixels_[size_t(y) * size_t(width_)], top_ + y, 0, width_, out);
    }
}

void Surface::blend_row(int y, int x0, const Sample* row, int count)
{
    if (y < top_ || y >= top_ + height_) {
        return;
    }
    const int from = std::max(0, -x0), to = std::min(count, width_ - x0);
    Premultiplied* out = &pixels_[size_t(y - top_) * size_t(width_) + size_t(x0)];
    for (int x = from; x < to; ++x) {
        const Sample& s = row[x];
        if (s.a <= 0.0) {
            continue;
        }
        Premultiplied& d = out[x];
        const double keep = 1.0 - s.a;
        d.r = s.r + d.r * keep;
        d.g = s.g + d.g * keep;
        d.b = s.b + d.b * keep;
        d.a = s.a + d.a * keep;
    }
}

Image Surface::image() const
{
    Image out;
    out.width = width_;
    out.height = height_;
    out.rgba.assign(pixels_.size() * 4, 0);
    write_into(out);
    return out;
}

} // namespace velko
