// The drawing's fast paths against the plain per-pixel sampler they
// replace, on a gauge at its own size (its box at identity): turned needles
// (filtered and not, see-through black or not, by day and dimmed) drawn
// over a background through their footprints must give every sample, bit
// for bit, that sampling every pixel of the buffer the plain way gives; and
// the pixel writer against the plain conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draw/box_draw.h"
#include "draw/draw.h"
#include "draw/trig.h"

namespace {

using velko::Sample;

// Turned needles pivot at pixel 48, 48, so a needle reaching more than 48 pixels from its pivot
// can run off the buffer; the 120-wide case reaches 110.
constexpr int BUFFER_SIDE = 96;

// A bitmap of pseudo-random colours with see-through (pure black) holes and
// a black frame, so that edges, holes and black texels all meet the sampler.
velko::Bitmap test_bitmap(int width, int height, uint32_t seed)
{
    velko::Bitmap b;
    b.width = width;
    b.height = height;
    b.rgb.resize(size_t(width) * size_t(height) * 3);
    // The same seed always gives the same bitmap, as the unsigned state wraps modulo 2^32, so a
    // failing case repeats exactly.
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = &b.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // The top four bits run from 0 to 15, so about 3 texels in 16 become holes. Of the
            // borders only the first column and the last row are forced black; the other two keep
            // their colours right up to the edge. A texel that is no hole has top bits of at least
            // 3, hence blue of at least 48, and can't be pure black by chance.
            const bool hole = (state >> 28) < 3 || x == 0 || y == height - 1;
            p[0] = hole ? 0 : uint8_t(state >> 8);
            p[1] = hole ? 0 : uint8_t(state >> 16);
            p[2] = hole ? 0 : uint8_t(state >> 24);
        }
    }
    return b;
}

// The plain sampler: every texel looked up on its own.
Sample plain_texel(const velko::Bitmap& b, int x, int y, bool black_clear)
{
    // Outside the bitmap counts as empty, so a filtered sample near the border fades out instead
    // of repeating the edge texel.
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) {
        return {};
    }
    const uint8_t* p = b.pixel(x, y);
    if (black_clear && p[0] == 0 && p[1] == 0 && p[2] == 0) {
        return {};
    }
    return Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

// Takes bitmap coordinates in which texel n has its centre at n + 0.5, and gives colour already
// multiplied by coverage: an empty neighbour adds nothing to colour or to alpha.
Sample plain_sample(const velko::Bitmap& b, double u, double v, bool bilinear, bool black_clear)
{
    if (!bilinear) {
        return plain_texel(b, int(std::floor(u)), int(std::floor(v)), black_clear);
    }
    // At u = 4.75, fx is 4.25, so texels 4 and 5 weigh 0.75 and 0.25; at u = 4.5 texel 4 counts
    // alone. The floor matters below zero, where a bare cast would turn -0.3 into texel 0 instead
    // of -1.
    const double fx = u - 0.5, fy = v - 0.5;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double tx = fx - double(ix), ty = fy - double(iy);
    const Sample s00 = plain_texel(b, ix, iy, black_clear), s10 = plain_texel(b, ix + 1, iy, black_clear);
    const Sample s01 = plain_texel(b, ix, iy + 1, black_clear), s11 = plain_texel(b, ix + 1, iy + 1, black_clear);
    const double w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
    // The order of these sums is part of the expected result: floating-point addition is not
    // associative, and regrouping could change the last bits that the test compares.
    return Sample{s00.r * w00 + s10.r * w10 + s01.r * w01 + s11.r * w11, s00.g * w00 + s10.g * w10 + s01.g * w01 + s11.g * w11,
                  s00.b * w00 + s10.b * w10 + s01.b * w01 + s11.b * w11, s00.a * w00 + s10.a * w10 + s01.a * w01 + s11.a * w11};
}

// Lays a premultiplied sample over d. Dimming scales the colour but not the alpha, so a dimmed
// needle hides as much as a bright one: an opaque 200 at 0.3 leaves about 60, with nothing of the
// background.
void plain_blend(Sample& d, const Sample& s, double dimming)
{
    if (s.a <= 0.0) {
        return;
    }
    const double keep = 1.0 - s.a;
    d = Sample{s.r * dimming + d.r * keep, s.g * dimming + d.g * keep, s.b * dimming + d.b * keep, s.a + d.a * keep};
}

velko::SampleBuffer background()
{
    velko::SampleBuffer buffer(BUFFER_SIDE, BUFFER_SIDE);
    for (int y = 0; y < BUFFER_SIDE; ++y) {
        for (int x = 0; x < BUFFER_SIDE; ++x) {
            const double a = (x + y) % 3 == 0 ? 0.0 : ((x * 7 + y * 3) % 5 + 1) / 5.0; // some pixels empty, some partly covered
            // Colours are stored multiplied by alpha, as the blend expects. Pixel 1, 0 has alpha
            // 0.6 and so red 5 * 0.6 = 3.
            buffer.row(y)[x] = Sample{double((x * 5) % 256) * a, double((y * 3) % 256) * a, double((x ^ y) % 256) * a, a};
        }
    }
    return buffer;
}

// Comparing bytes tells 0.0 from -0.0, which == would take as equal.
bool same_bits(const Sample& a, const Sample& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The pivot is given in whole texels of the bitmap, and dimming is the factor on the needle's
// colour.
struct NeedleCase {
    int width, height;
    int pivot_x, pivot_y;
    double degrees;
    bool bilinear, black_clear;
    double dimming;
};

const NeedleCase NEEDLE_CASES[] = {
    {40, 9, 4, 4, 0.0, true, true, 1.0},      {40, 9, 4, 4, 90.0, true, true, 1.0},
    {40, 9, 4, 4, -37.25, true, true, 1.0},   {40, 9, 4, 4, 123.456, true, true, 0.3},
    {40, 9, 4, 4, 180.0, false, true, 1.0},   {40, 9, 4, 4, 271.3, false, false, 0.3},
    {31, 31, 15, 15, 0.0123, true, true, 1.0}, {31, 31, 15, 15, 44.9, true, false, 1.0},
    {60, 12, 55, 6, 200.5, true, true, 1.0},  {60, 12, 55, 6, -359.9, false, true, 1.0},
    {120, 20, 10, 10, 15.0, true, true, 1.0}, // reaches beyond the buffer
    {8, 70, 4, 2, 300.0, true, true, 0.3},
};

// On a processor with four-double instructions both vector widths are
// checked; each must give the plain sampler's samples.
class TurnedNeedles : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the wide case is reported as
        // skipped rather than passed.
        if (GetParam() && !velko::wide_vectors_available()) {
            GTEST_SKIP() << "no four-double instructions on this processor";
        }
    }
};

INSTANTIATE_TEST_SUITE_P(DrawFastPaths, TurnedNeedles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FourDoubles" : "TwoDoubles"; });

TEST_P(TurnedNeedles, GiveThePlainSamplersSamples)
{
    for (const NeedleCase& nc : NEEDLE_CASES) {
        const velko::Bitmap bitmap = test_bitmap(nc.width, nc.height, uint32_t(nc.width * 977 + nc.height));
        velko::ElementLook look;
        look.visible = true;
        look.kind = velko::ElementKind::needle;
        look.at_x = BUFFER_SIDE / 2;
        look.at_y = BUFFER_SIDE / 2;
        look.bitmap = &bitmap;
        look.black_clear = nc.black_clear;
        look.bilinear = nc.bilinear;
        look.dimming = nc.dimming;
        velko::portable_sin_cos(nc.degrees, look.sine, look.cosine);
        look.pivot_u = nc.pivot_x + 0.5;
        look.pivot_v = nc.pivot_y + 0.5;
        look.bounds = velko::Rect{0, 0, BUFFER_SIDE, BUFFER_SIDE};

        velko::SampleBuffer fast = background();
        const velko::Box box = velko::own_size_box(BUFFER_SIDE, BUFFER_SIDE);
        velko::BoxCache cache(box);
        cache.use_wide_vectors(GetParam());
        ASSERT_EQ(cache.wide_vectors(), GetParam());
        const velko::BoxLook boxed = velko::box_look(look, cache);
        velko::Footprint footprint;
        velko::box_footprint(boxed, box, footprint);
        velko::box_draw_element(fast, boxed, box, footprint, look.bounds);

        velko::SampleBuffer plain = background();
        for (int y = 0; y < BUFFER_SIDE; ++y) {
            for (int x = 0; x < BUFFER_SIDE; ++x) {
                // The sample point as the box drawing defines it: the row's
                // part first, then the column's.
                const double dx = double(x) - double(look.at_x), dy = double(y) - double(look.at_y);
                const double u = (look.pivot_u + look.sine * dy) + look.cosine * dx;
                const double v = (look.pivot_v + look.cosine * dy) - look.sine * dx;
                plain_blend(plain.row(y)[x], plain_sample(bitmap, u, v, nc.bilinear, nc.black_clear), nc.dimming);
            }
        }
        for (int y = 0; y < BUFFER_SIDE; ++y) {
            for (int x = 0; x < BUFFER_SIDE; ++x) {
                ASSERT_TRUE(same_bits(fast.row(y)[x], plain.row(y)[x]))
                    << nc.width << "x" << nc.height << " needle at " << nc.degrees << " degrees: pixel " << x << ", " << y;
            }
        }
    }
}

// The plain conversion to bytes: clamp(floor(x), 0, 255), colour divided by
// alpha held at 1 (a pixel blended past 1 by rounding is opaque).
uint8_t plain_byte(double x) { return std::isnan(x) ? 0 : uint8_t(std::clamp(std::floor(x), 0.0, 255.0)); }

TEST(DrawFastPaths, ThePixelWriterGivesThePlainConversion)
{
    const double values[] = {0.0, -0.0, 0.25, 0.4999, 0.5, 1.0, 3.7, 127.5, 128.49, 254.5, 254.9, 255.0, 255.5, 300.0, -3.0,
                             1e-300, std::nan(""), HUGE_VAL, -HUGE_VAL};
    const double alphas[] = {1.0, 0.0, -0.5, 0.5, 0.3, 0.999999, 1e-9, 2.0, std::nan("")};
    std::vector<Sample> row;
    for (double a : alphas) {
        for (double r : values) {
            for (double g : values) {
                row.push_back(Sample{r, g, r * 0.5 + g, a});
            }
        }
    }
    velko::Image image;
    image.width = int(row.size());
    image.height = 1;
    image.rgba.assign(row.size() * 4, 77);
    velko::write_rgba_row(row.data(), 0, 0, image.width, image);
    for (size_t i = 0; i < row.size(); ++i) {
        const Sample& p = row[i];
        uint8_t want[4] = {0, 0, 0, 0};
        if (p.a > 0.0) {
            const double a = std::min(p.a, 1.0);
            want[0] = plain_byte(p.r / a + 0.5);
            want[1] = plain_byte(p.g / a + 0.5);
            want[2] = plain_byte(p.b / a + 0.5);
            want[3] = plain_byte(a * 255.0 + 0.5);
        }
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(int(image.rgba[i * 4 + size_t(k)]), int(want[k]))
                << "sample " << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ": byte " << k;
        }
    }
}

} // namespace

// A 64-bit build compiles the four-double path: where the processor has the
// instructions the drawing must find them, or every picture takes the
// two-double path (the same pixels, slower) and the four-double one goes
// unused and untested.
TEST(WideVectors, FoundWhereTheBuildAndTheProcessorHaveThem)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (!__builtin_cpu_supports("avx2")) {
        GTEST_SKIP() << "no four-double instructions on this processor";
    }
    EXPECT_TRUE(velko::wide_vectors_available());
#else
    EXPECT_FALSE(velko::wide_vectors_available());
#endif
}
