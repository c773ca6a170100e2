// A gauge drawn at the size its box shows it, against a plain reference
// that works out every box pixel of every element on its own from the
// bitmaps: the weights from the pixel's extent on the gauge, the averaged
// pictures and needle textures texel by texel, each needle sample from its
// four texels. render_box and the retained BoxCompositor (through its
// footprints, spans, opaque shortcuts, static layer and vector paths) must
// give the reference's samples bit for bit, for the built modules' gauges
// in boxes smaller, larger, squeezed, stretched, at fractional places and
// hanging off the output, through a table of panel states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "built_modules.h"
#include "core/host.h"
#include "draw/box_compositor.h"
#include "draw/box_draw.h"
#include "draw/draw.h"
#include "draw/render.h"

namespace {

using velko::Box;
using velko::BoxAxis;
using velko::Light;
using velko::Sample;
using velko::SampleBuffer;

// ---------------------------------------------------------------------------
// The axes
// ---------------------------------------------------------------------------

struct AxisCase {
    int gauge;
    double origin, size;
    int out;
};

const AxisCase AXIS_CASES[] = {
    {349, 60, 200, 1280},   {349, 120, 400, 2560},  {349, 36, 120, 768},    {150, 790, 160, 1280},
    {583, 40, 540, 1280},   {100, 220, 100, 1280},  {349, 20.25, 150.5, 300}, {349, 150, 400, 300},
    {124, -7.5, 37.25, 90}, {349, 0.3, 348.4, 400}, {20, 3.5, 60, 80},      {7, 1, 2, 10},
};

// The box pixel's extent on the gauge (`step` gauge pixels per output
// pixel, the gauge's edge at `origin`), and the weights the plain way: each
// gauge pixel's share of the extent (smaller) or the linear interpolation
// at the centre (larger).
std::vector<BoxAxis::Tap> plain_taps(int gauge, double origin, double step, int px, bool& complete)
{
    std::vector<BoxAxis::Tap> taps;
    if (step > 1.0) {
        const double a = (double(px) - origin) * step, b = (double(px) + 1.0 - origin) * step;
        complete = a >= 0.0 && b <= gauge;
        for (int i = std::max(0, int(std::floor(a)) - 1); i < std::min(gauge, int(std::ceil(b)) + 1); ++i) {
            const double w = (std::min(double(i + 1), b) - std::max(double(i), a)) / (b - a);
            if (w > 0.0) {
                taps.push_back({i, w});
            }
        }
    } else {
        const double centre = (double(px) + 0.5 - origin) * step;
        complete = centre >= 0.0 && centre < gauge;
        if (complete) {
            const int i = int(std::floor(centre - 0.5));
            const double t = (centre - 0.5) - std::floor(centre - 0.5);
            for (const auto& [pixel, w] : {std::pair{i, 1.0 - t}, std::pair{i + 1, t}}) {
                if (w > 0.0 && (pixel < 0 || pixel >= gauge)) {
                    complete = false;
                } else if (w > 0.0) {
                    taps.push_back({pixel, w});
                }
            }
        }
    }
    complete = complete && !taps.empty();
    return taps;
}

TEST(BoxAxes, HoldEachPixelsWeightsAndWhoReadsEachGaugePixel)
{
    for (const AxisCase& c : AXIS_CASES) {
        SCOPED_TRACE(std::to_string(c.gauge) + " pixels at " + std::to_string(c.origin) + " size " + std::to_string(c.size));
        const BoxAxis axis = velko::box_axis(c.gauge, c.origin, c.size, c.out);
        EXPECT_EQ(axis.first, std::max(0, int(std::floor(c.origin))));
        EXPECT_EQ(axis.last, std::min(c.out, int(std::ceil(c.origin + c.size))));
        for (int p = 0; p < axis.size(); ++p) {
            bool complete = false;
            const std::vector<BoxAxis::Tap> want = plain_taps(c.gauge, c.origin, c.gauge / c.size, axis.first + p, complete);
            ASSERT_EQ(axis.begin[size_t(p) + 1] - axis.begin[size_t(p)], int(want.size())) << "box pixel " << p;
            double sum = 0;
            for (size_t k = 0; k < want.size(); ++k) {
                const BoxAxis::Tap& got = axis.taps[size_t(axis.begin[size_t(p)]) + k];
                EXPECT_EQ(got.pixel, want[k].pixel) << "box pixel " << p;
                EXPECT_EQ(got.weight, want[k].weight) << "box pixel " << p;
                sum += got.weight;
                // Whoever reads a gauge pixel lies within its reach.
                EXPECT_GE(p, axis.reach_first[size_t(got.pixel)]);
                EXPECT_LT(p, axis.reach_last[size_t(got.pixel)]);
            }
            EXPECT_EQ(axis.complete[size_t(p)] != 0, complete) << "box pixel " << p;
            if (complete) {
                EXPECT_NEAR(sum, 1.0, 1e-12) << "box pixel " << p;
            }
            const double centre = (double(axis.first + p) + 0.5 - c.origin) * (c.gauge / c.size);
            EXPECT_EQ(axis.centre[size_t(p)], centre);
            const bool inside = centre >= 0 && centre < c.gauge;
            EXPECT_EQ(inside, p >= axis.inside_first && p < axis.inside_last) << "box pixel " << p;
        }
    }
}

// ---------------------------------------------------------------------------
// The plain reference
// ---------------------------------------------------------------------------

constexpr double INV_255 = 1.0 / 255.0;

// An axis the plain way: the output pixels [first, last) it keeps and each
// one's taps.
struct PlainAxis {
    int first = 0, last = 0;
    std::vector<std::vector<BoxAxis::Tap>> taps;
    std::vector<bool> complete;
};

PlainAxis plain_stepped(int gauge, double origin, double step, int first, int last)
{
    PlainAxis axis{first, last, {}, {}};
    for (int px = first; px < last; ++px) {
        bool complete = false;
        axis.taps.push_back(plain_taps(gauge, origin, step, px, complete));
        axis.complete.push_back(complete);
    }
    return axis;
}

PlainAxis plain_axis(int gauge, double origin, double size, int out)
{
    return plain_stepped(gauge, origin, gauge / size, std::max(0, int(std::floor(origin))),
                         std::min(out, int(std::ceil(origin + size))));
}

bool black(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

void plain_blend(Sample& d, const Sample& s, double dimming)
{
    if (s.a <= 0.0) {
        return;
    }
    const double keep = 1.0 - s.a;
    d = Sample{s.r * dimming + d.r * keep, s.g * dimming + d.g * keep, s.b * dimming + d.b * keep, s.a + d.a * keep};
}

// The element's picture averaged over one box pixel: rows summed first;
// opaque where every tap is and the taps weigh the whole pixel.
template <class Pixel>
Sample plain_average(const PlainAxis& ax, const PlainAxis& ay, int px, int py, const velko::Rect& within, Pixel pixel)
{
    const auto& xs = ax.taps[size_t(px - ax.first)];
    const auto& ys = ay.taps[size_t(py - ay.first)];
    bool opaque = ax.complete[size_t(px - ax.first)] && ay.complete[size_t(py - ay.first)];
    Sample sum;
    for (const auto& ty : ys) {
        if (ty.pixel < within.y0 || ty.pixel >= within.y1) {
            opaque = false;
            continue;
        }
        Sample row;
        for (const auto& tx : xs) {
            if (tx.pixel < within.x0 || tx.pixel >= within.x1) {
                opaque = false;
                continue;
            }
            const Sample s = pixel(tx.pixel, ty.pixel);
            opaque = opaque && s.a == 1.0;
            row = Sample{row.r + s.r * tx.weight, row.g + s.g * tx.weight, row.b + s.b * tx.weight, row.a + s.a * tx.weight};
        }
        sum = Sample{sum.r + row.r * ty.weight, sum.g + row.g * ty.weight, sum.b + row.b * ty.weight, sum.a + row.a * ty.weight};
    }
    if (opaque && sum.a > 0.0) {
        sum = Sample{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, 1.0};
    }
    return sum;
}

// Rounded to premultiplied bytes, alpha as its byte.
Sample bytes_of(const Sample& s)
{
    auto byte = [](double v) { return double(uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0))); };
    return Sample{byte(s.r), byte(s.g), byte(s.b), byte(s.a * 255.0)};
}

// Rounded to premultiplied bytes and read back, as the box keeps its pictures.
Sample as_bytes(const Sample& s)
{
    const Sample b = bytes_of(s);
    return Sample{b.r, b.g, b.b, b.a * INV_255};
}

Sample bitmap_texel(const velko::Bitmap& b, int x, int y, bool black_clear)
{
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) {
        return {};
    }
    const uint8_t* p = b.pixel(x, y);
    return black_clear && black(p) ? Sample{} : Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

// A needle's bitmap averaged to texels of `scale` bitmap pixels, as bytes
// (alpha 0 to 255).
struct PlainTexture {
    int width = 0, height = 0;
    std::vector<Sample> texels;
    Sample at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? Sample{} : texels[size_t(y) * size_t(width) + size_t(x)];
    }
};

PlainTexture plain_texture(const velko::Bitmap& b, bool black_clear, double scale)
{
    PlainTexture t;
    // Texel x covers bitmap pixels [x * scale, (x + 1) * scale).
    const PlainAxis au = plain_stepped(b.width, 0.0, scale, 0, int(std::ceil(b.width / scale)));
    const PlainAxis av = plain_stepped(b.height, 0.0, scale, 0, int(std::ceil(b.height / scale)));
    t.width = au.last;
    t.height = av.last;
    const velko::Rect all{0, 0, b.width, b.height};
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            t.texels.push_back(bytes_of(
                plain_average(au, av, x, y, all, [&](int i, int j) { return bitmap_texel(b, i, j, black_clear); })));
        }
    }
    return t;
}

// The gauge in its box, every box pixel of every element the plain way.
SampleBuffer plain_box(const velko::GaugeState& gauge, double x, double y, double width, double height, int out_width,
                       int out_height, Light light)
{
    const PlainAxis ax = plain_axis(gauge.width, x, width, out_width);
    const PlainAxis ay = plain_axis(gauge.height, y, height, out_height);
    SampleBuffer out(std::max(ax.last - ax.first, 0), std::max(ay.last - ay.first, 0));
    const double step_x = gauge.width / width, step_y = gauge.height / height;
    const double scale = std::max({step_x, step_y, 1.0});
    for (const velko::ElementState& state : gauge.elements) {
        const velko::ElementLook look = velko::element_look(state, light, gauge.width, gauge.height);
        if (!look.visible) {
            continue;
        }
        PlainTexture texture;
        if (look.kind == velko::ElementKind::needle) {
            texture = plain_texture(*look.bitmap, look.black_clear, scale);
        }
        for (int py = ay.first; py < ay.last; ++py) {
            for (int px = ax.first; px < ax.last; ++px) {
                Sample& d = out.row(py - ay.first)[px - ax.first];
                switch (look.kind) {
                case velko::ElementKind::static_image:
                case velko::ElementKind::icon: {
                    const Sample s = as_bytes(plain_average(ax, ay, px, py, look.bounds, [&](int i, int j) {
                        return bitmap_texel(*look.bitmap, i - look.at_x, j - look.at_y, look.black_clear);
                    }));
                    plain_blend(d, s, look.dimming);
                    break;
                }
                case velko::ElementKind::moving:
                case velko::ElementKind::sprite:
                    plain_blend(d, plain_average(ax, ay, px, py, look.bounds,
                                                 [&](int i, int j) { return velko::element_pixel(look, i, j); }),
                                look.dimming);
                    break;
                case velko::ElementKind::needle: {
                    // Only on the gauge: the pixel's centre within it.
                    const double gx = (double(px) + 0.5 - x) * step_x, gy = (double(py) + 0.5 - y) * step_y;
                    if (!(gx >= 0 && gx < gauge.width && gy >= 0 && gy < gauge.height)) {
                        break;
                    }
                    // Back into the bitmap, turned by minus the angle, then into texels.
                    const double dx = gx - (look.at_x + 0.5), dy = gy - (look.at_y + 0.5);
                    const double cu = look.cosine / scale, su = look.sine / scale;
                    const double u = (look.pivot_u / scale + su * dy) + cu * dx;
                    const double v = (look.pivot_v / scale + cu * dy) - su * dx;
                    const bool filtered = look.bilinear || scale > 1.0;
                    if (!filtered) {
                        const Sample t = texture.at(int(std::floor(u)), int(std::floor(v)));
                        plain_blend(d, Sample{t.r, t.g, t.b, t.a * INV_255}, look.dimming);
                        break;
                    }
                    const double fu = u - 0.5, fv = v - 0.5;
                    const int iu = int(std::floor(fu)), iv = int(std::floor(fv));
                    const double tu = fu - iu, tv = fv - iv;
                    const Sample t00 = texture.at(iu, iv), t10 = texture.at(iu + 1, iv);
                    const Sample t01 = texture.at(iu, iv + 1), t11 = texture.at(iu + 1, iv + 1);
                    const double w00 = (1 - tu) * (1 - tv), w10 = tu * (1 - tv), w01 = (1 - tu) * tv, w11 = tu * tv;
                    // Each texel's alpha byte over 255, then weighed.
                    const Sample s{t00.r * w00 + t10.r * w10 + t01.r * w01 + t11.r * w11,
                                   t00.g * w00 + t10.g * w10 + t01.g * w01 + t11.g * w11,
                                   t00.b * w00 + t10.b * w10 + t01.b * w01 + t11.b * w11,
                                   t00.a * INV_255 * w00 + t10.a * INV_255 * w10 + t01.a * INV_255 * w01 +
                                       t11.a * INV_255 * w11};
                    plain_blend(d, s, look.dimming);
                    break;
                }
                }
                // The no-data flag over the element, as a picture of its own, undimmed.
                if (look.flag != nullptr) {
                    const Sample s = as_bytes(plain_average(ax, ay, px, py, look.flag_bounds, [&](int i, int j) {
                        return bitmap_texel(*look.flag, i - look.flag_x, j - look.flag_y, false);
                    }));
                    plain_blend(d, s, 1.0);
                }
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Cases
// ---------------------------------------------------------------------------

std::string first_difference(const SampleBuffer& got, const SampleBuffer& want)
{
    if (got.width() != want.width() || got.height() != want.height()) {
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + " instead of " +
               std::to_string(want.width()) + "x" + std::to_string(want.height());
    }
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            const Sample& g = got.row(y)[x];
            const Sample& w = want.row(y)[x];
            if (std::memcmp(&g, &w, sizeof g) != 0) {
                return "box pixel " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(g.r) + " " +
                       std::to_string(g.g) + " " + std::to_string(g.b) + " " + std::to_string(g.a) + " instead of " +
                       std::to_string(w.r) + " " + std::to_string(w.g) + " " + std::to_string(w.b) + " " +
                       std::to_string(w.a);
            }
        }
    }
    return "";
}

struct Setting {
    UINT32 token;
    double value;
};

struct State {
    const char* name;
    std::vector<Setting> settings;
    Light light;
    int updates;
    std::vector<UINT32> no_data = {}; // marked without data before the updates
};

// Tokens: 10 panel lights, 61 airspeed, 74 altitude, 76 setting, 80 bank,
// 83 heading, 146 cylinder head, 304 left tank, 307 selector, 363
// alternator, 364 battery, 390 engine speed, 391 manifold pressure.
const std::vector<State> STATES = {
    {"engine off", {}, Light::day, 1},
    {"cruise",
     {{364, 1}, {363, 1}, {390, 2300}, {61, 110}, {74, 3500}, {76, 29.92}, {83, 135}, {80, 3}, {146, 380}, {391, 1800},
      {304, 40}, {307, 2}},
     Light::day, 40},
    {"needles moved", {{61, 143.7}, {390, 2451}, {74, 5127}, {83, 301.5}, {80, -21}, {76, 29.51}}, Light::day, 3},
    {"panel lights at night", {{10, 1}, {61, 71}, {83, 171}, {80, 8}}, Light::night, 3},
    // Parked under the flag: a needle (one of the altimeter's three
    // variables' pointers), the compass card, the ball, the tachometer's
    // needle and run indicator; the manifold pressure needle as it parks.
    {"readings without data", {}, Light::night, 2, {74, 83, 80, 390, 391}},
    {"by day", {}, Light::day, 1},
    {"set again", {{74, 4200}, {83, 90}, {80, -4}, {390, 2100}, {391, 1900}}, Light::day, 2},
};

// A gauge's box: where it lies on an output of out_width x out_height.
struct BoxCase {
    const char* name;
    const char* gauge;
    double x, y, width, height;
    int out_width, out_height;
};

const BoxCase BOX_CASES[] = {
    // As panel/panel.cfg places them at scales 1, 2 and 0.6.
    {"airspeed_at_1", "Velkoairspeed", 60, 125, 200, 200, 1280, 850},
    {"altimeter_at_1", "Velkoaltimeter", 280, 125, 200, 200, 1280, 850},
    {"tachometer_at_1", "Velkotachometer", 560, 125, 200, 200, 1280, 850},
    {"fuel_at_1", "Velkofuel", 1010, 115, 200, 263, 1280, 850},
    {"pressures_at_1", "Velkopressures", 560, 345, 200, 200, 1280, 850},
    {"cht_at_1", "Velkocht", 790, 365, 160, 160, 1280, 850},
    {"wiskey_at_1", "Velkowiskey", 222, 4, 96, 101, 1280, 850},
    {"inclinometer_at_1", "Velkoinclinometer", 220, 345, 100, 100, 1280, 850},
    {"switches_at_1", "Velkoswitches", 40, 585, 540, 247, 1280, 850},
    {"lowfuel_at_1", "Velkolowfuel", 610, 600, 90, 117, 1280, 850},
    {"altimeter_at_2", "Velkoaltimeter", 560, 250, 400, 400, 2560, 1700},
    {"tachometer_at_2", "Velkotachometer", 1120, 250, 400, 400, 2560, 1700},
    {"wiskey_at_2", "Velkowiskey", 444, 8, 192, 202, 2560, 1700},
    {"inclinometer_at_2", "Velkoinclinometer", 440, 690, 200, 200, 2560, 1700},
    {"altimeter_at_0_6", "Velkoaltimeter", 168, 75, 120, 120, 768, 510},
    {"switches_at_0_6", "Velkoswitches", 24, 351, 324, 148.2, 768, 510},
    // Awkward: fractional places, squeezed on one axis and stretched on the
    // other, hanging off the output's edges.
    {"altimeter_squeezed", "Velkoaltimeter", 20.25, 10.5, 150.5, 140.75, 300, 200},
    {"altimeter_stretched_off_the_right", "Velkoaltimeter", 150, 60, 400, 90, 300, 200},
    {"wiskey_off_the_top_left", "Velkowiskey", -7.5, -20.25, 37.25, 190, 90, 150},
    {"inclinometer_a_little_smaller", "Velkoinclinometer", 3.7, 2.2, 97.3, 98.9, 120, 120},
    {"tachometer_larger_at_a_fraction", "Velkotachometer", 0.5, 0.25, 610.5, 520, 640, 560},
};

class BoxDrawing : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && !velko::wide_vectors_available()) {
            GTEST_SKIP() << "no four-double instructions on this processor";
        }
        for (const auto& module : host_fixture::built_modules()) {
            host.load(*module);
        }
    }

    velko::Host host;
};

INSTANTIATE_TEST_SUITE_P(BoxPaths, BoxDrawing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FourDoubles" : "TwoDoubles"; });

// Each state, then every box: render_box and a compositor that has lived
// through the states before (and moves on each update) against the plain
// reference.
TEST_P(BoxDrawing, RenderBoxAndTheCompositorGiveThePlainReferencesSamples)
{
    std::vector<std::unique_ptr<velko::BoxCompositor>> compositors;
    for (const BoxCase& c : BOX_CASES) {
        const velko::GaugeState* gauge = host.find_gauge(c.gauge);
        ASSERT_NE(gauge, nullptr) << c.gauge;
        compositors.push_back(std::make_unique<velko::BoxCompositor>(
            *gauge, velko::make_box(*gauge, c.x, c.y, c.width, c.height, c.out_width, c.out_height), GetParam()));
    }
    for (const State& state : STATES) {
        for (const Setting& s : state.settings) {
            host.set_variable(s.token, s.value);
        }
        for (const UINT32 token : state.no_data) {
            host.mark_no_data(token);
        }
        for (int u = 0; u < state.updates; ++u) {
            host.update(1);
            for (auto& compositor : compositors) {
                compositor->compose(state.light);
            }
        }
        for (size_t i = 0; i < std::size(BOX_CASES); ++i) {
            const BoxCase& c = BOX_CASES[i];
            SCOPED_TRACE(std::string(c.name) + ", " + state.name);
            const velko::GaugeState& gauge = *host.find_gauge(c.gauge);
            const Box box = velko::make_box(gauge, c.x, c.y, c.width, c.height, c.out_width, c.out_height);
            const SampleBuffer want = plain_box(gauge, c.x, c.y, c.width, c.height, c.out_width, c.out_height, state.light);
            ASSERT_EQ(first_difference(velko::render_box(velko::gauge_looks(gauge, state.light), box, GetParam()), want), "");
            ASSERT_EQ(first_difference(compositors[i]->picture(state.light), want), "");
        }
    }
}

// A gauge at its own size on whole pixels is its own picture: every pixel
// render_gauge draws, byte for byte.
TEST_P(BoxDrawing, AGaugeAtItsOwnSizeIsRenderGaugesPicture)
{
    host.set_variable(364, 1);
    host.set_variable(390, 2300);
    host.set_variable(61, 120);
    host.set_variable(80, 6);
    host.update(30);
    for (const auto& gauge : host.gauges()) {
        for (const Light light : {Light::day, Light::night}) {
            const Box box = velko::make_box(*gauge, 3, 5, gauge->width, gauge->height, gauge->width + 10, gauge->height + 10);
            const velko::Image got = velko::box_image(velko::render_box(velko::gauge_looks(*gauge, light), box, GetParam()));
            const velko::Image want = velko::render_gauge(*gauge, light);
            ASSERT_EQ(got.width, want.width);
            ASSERT_EQ(got.height, want.height);
            size_t differing = 0;
            for (size_t k = 0; k < want.rgba.size(); ++k) {
                differing += got.rgba[k] != want.rgba[k] ? 1 : 0;
            }
            EXPECT_EQ(differing, 0u) << gauge->name << (light == Light::night ? " at night" : " by day");
        }
    }
}

} // namespace
