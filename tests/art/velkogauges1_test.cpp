// The first instrument module's artwork, drawn from the built module's
// records: which bitmaps there are, their sizes and depths, the pictures that
// must be identical, the openings that must be see-through, and that every
// dial's marks and every drum's figures lie where the host's mapping puts
// the needle or the window for that value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "art.h"
#include "art_support.h"
#include "common/mapping.h"

namespace {

const art::ModuleArt& drawn() { return art_support::drawn_module("Velkogauges1", art::draw_velkogauges1); }

// A bitmap as it is stored, after quantising.
art::Picture stored(UINT32 id) { return art_support::stored(drawn(), id); }

using art_support::pixel;

bool see_through(const art::Picture& p, int x, int y)
{
    const uint8_t* c = pixel(p, x, y);
    return c[0] == 0 && c[1] == 0 && c[2] == 0;
}

int brightest_channel(const art::Picture& p, int x, int y)
{
    const uint8_t* c = pixel(p, x, y);
    return std::max({c[0], c[1], c[2]});
}

TEST(Gauges1Art, EveryBitmapWithItsSizeAndDepth)
{
    constexpr auto P8 = art::Depth::palette8;
    constexpr auto RGB = art::Depth::rgb24;
    const art_support::ExpectedBitmap expected[] = {
        // Airspeed.
        {0x1000, 349, 349, P8}, {0x1003, 296, 296, P8}, {0x1006, 180, 20, P8}, {0x1009, 296, 296, P8},
        {0x100C, 180, 20, P8},
        // Pressures.
        {0x2000, 349, 349, P8}, {0x2003, 296, 296, P8}, {0x2006, 140, 26, P8}, {0x2009, 92, 26, P8},
        {0x200C, 92, 26, P8}, {0x200F, 296, 296, P8}, {0x2012, 140, 26, P8}, {0x2015, 92, 26, P8},
        {0x2018, 92, 26, P8},
        // Altimeter.
        {0x3000, 349, 349, P8}, {0x3100, 49, 1354, P8}, {0x3101, 49, 29, RGB}, {0x3104, 172, 172, P8},
        {0x3107, 316, 323, P8}, {0x310A, 160, 24, P8}, {0x310D, 125, 28, P8}, {0x3110, 166, 34, P8},
        {0x3200, 50, 1355, P8}, {0x3201, 49, 29, RGB}, {0x3204, 172, 172, P8}, {0x3207, 316, 323, P8},
        {0x320A, 160, 24, P8}, {0x320D, 125, 28, P8}, {0x3210, 166, 34, P8},
        // Tachometer.
        {0x4000, 349, 349, P8}, {0x4100, 296, 296, P8}, {0x4103, 180, 20, P8}, {0x4106, 24, 264, P8},
        {0x4107, 26, 28, RGB}, {0x410A, 24, 264, P8}, {0x410B, 26, 28, RGB}, {0x410E, 24, 240, P8},
        {0x410F, 26, 28, RGB}, {0x4112, 296, 296, P8}, {0x4115, 180, 20, P8}, {0x4118, 24, 264, P8},
        {0x4119, 26, 28, RGB}, {0x411C, 24, 264, P8}, {0x411D, 26, 28, RGB}, {0x4120, 24, 240, P8},
        {0x4121, 26, 28, RGB},
    };
    art_support::expect_bitmaps(drawn(), expected);
}

TEST(Gauges1Art, SharedPicturesAreStoredByteForByte)
{
    const auto& r = drawn().resources();
    auto bytes = [&](UINT32 id) { return art::bmp_file(r.at(id).picture, r.at(id).depth); };
    const std::vector<std::vector<UINT32>> identical = {
        {0x1000, 0x2000, 0x3000, 0x4000}, // the case
        {0x1006, 0x4103}, // day needles
        {0x100C, 0x4115}, // night needles
        {0x2009, 0x200C}, // day pressure needles
        {0x2015, 0x2018}, // night pressure needles
        {0x3101, 0x3201}, // altimeter windows
        {0x4107, 0x410B, 0x410F, 0x4119, 0x411D, 0x4121}, // tachometer windows
    };
    for (const auto& group : identical) {
        for (UINT32 id : group) {
            EXPECT_EQ(bytes(id), bytes(group[0])) << art::resource_file_name(id) << " and "
                                                  << art::resource_file_name(group[0]);
        }
    }
    // Day and night are different pictures.
    const std::pair<UINT32, UINT32> differ[] = {
        {0x1003, 0x1009}, {0x1006, 0x100C}, {0x2003, 0x200F}, {0x2009, 0x2015}, {0x3100, 0x3200},
        {0x3107, 0x3207}, {0x310A, 0x320A}, {0x4100, 0x4112}, {0x4106, 0x4118}, {0x4106, 0x410A},
    };
    for (const auto& [a, b] : differ) {
        EXPECT_NE(bytes(a), bytes(b)) << art::resource_file_name(a) << " and " << art::resource_file_name(b);
    }
}

TEST(Gauges1Art, TachometerWindowsAreSeeThroughOverEachDrum)
{
    for (UINT32 dial_position : {7u, 15u}) {
        const PELEMENT_HEADER face = drawn().element("Velkotachometer", dial_position);
        const art::Picture dial = stored(face->resource_id);
        SCOPED_TRACE(art::resource_file_name(face->resource_id));
        for (UINT32 drum = dial_position - 6; drum < dial_position; ++drum) {
            const PELEMENT_HEADER element = drawn().element("Velkotachometer", drum);
            const int x0 = element->position.x - face->position.x;
            const int y0 = element->position.y - face->position.y;
            for (int y = y0; y < y0 + 26; ++y) {
                for (int x = x0; x < x0 + 24; ++x) {
                    ASSERT_TRUE(see_through(dial, x, y)) << "drum " << drum << ", pixel " << x << "," << y;
                }
            }
            // Drawn just outside: the two-pixel divider on the right, the rows above and below.
            EXPECT_FALSE(see_through(dial, x0 + 24, y0 + 13)) << "drum " << drum;
            EXPECT_FALSE(see_through(dial, x0 + 12, y0 - 1)) << "drum " << drum;
            EXPECT_FALSE(see_through(dial, x0 + 12, y0 + 26)) << "drum " << drum;
        }
    }
}

TEST(Gauges1Art, AltimeterNotchIsSeeThroughAndTheKnobIsDrawn)
{
    for (UINT32 id : {0x3107u, 0x3207u}) {
        SCOPED_TRACE(art::resource_file_name(id));
        const art::Picture dial = stored(id);
        for (int y = 134; y < 164; ++y) {
            for (int x = 256; x < dial.width; ++x) {
                ASSERT_TRUE(see_through(dial, x, y)) << x << "," << y;
            }
        }
        EXPECT_FALSE(see_through(dial, 255, 150));
        EXPECT_FALSE(see_through(dial, 280, 133));
        EXPECT_FALSE(see_through(dial, 280, 164));
        // Under the knob's mouse areas (gauge x 23 to 100, y 277 to 344; the
        // dial lies at 6,26): the down half and the up half.
        EXPECT_FALSE(see_through(dial, 36 - 6, 311 - 26));
        EXPECT_FALSE(see_through(dial, 64 - 6, 311 - 26));
    }
}

TEST(Gauges1Art, WindowMasksOpenOnNearBlack)
{
    EXPECT_EQ(stored(0x3101), art::solid_picture(49, 29, 1, 1, 1));
    const art::Picture mask = stored(0x4107);
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 26; ++x) {
            const bool field = x >= 2 && x < 24 && y >= 2 && y < 26;
            const uint8_t* c = pixel(mask, x, y);
            const bool near_black = c[0] == 1 && c[1] == 1 && c[2] == 1;
            EXPECT_EQ(near_black, field) << x << "," << y;
            EXPECT_FALSE(see_through(mask, x, y)) << x << "," << y;
        }
    }
}

// Each dial's long marks lie exactly where the needle points for their
// values: the mark's pixel on a radius inside the long marks (and clear of
// the short ones and of the coloured bands) is bright ink, and the pixel
// half-way between two long marks is the dark ground.
TEST(Gauges1Art, LongMarksLieWhereTheNeedlePoints)
{
    struct Case {
        const char* gauge;
        UINT32 face, needle; // list positions
        double radius; // pixels from the pivot
        double first, last, step; // long marks
        std::vector<double> between; // values half-way between marks
    };
    const Case cases[] = {
        {"Velkoairspeed", 3, 4, 127, 20, 200, 10, {25, 45, 75, 105, 135, 165, 185}},
        {"Velkoairspeed", 1, 2, 127, 20, 200, 10, {35, 55, 95, 125, 155, 175}},
        {"Velkopressures", 5, 8, 115, 0, 250, 50, {25, 75, 125, 175, 225}},
        {"Velkopressures", 5, 7, 65, 0, 200, 50, {25, 75, 125, 175}},
        {"Velkopressures", 1, 2, 65, 0, 40, 10, {5, 15, 25}},
        {"Velkoaltimeter", 8, 12, 130, 0, 900, 100, {50, 150, 450, 750, 950}},
        {"Velkoaltimeter", 2, 6, 130, 0, 900, 100, {250, 550, 850}},
        {"Velkotachometer", 15, 16, 127, 0, 3500, 500, {250, 750, 1750, 2250, 3250}},
        {"Velkotachometer", 7, 8, 127, 0, 3500, 500, {1250, 2750}},
    };
    constexpr int INK = 150; // at least this bright in some channel
    constexpr int GROUND = 110; // at most this bright in every channel
    for (const Case& c : cases) {
        const PELEMENT_HEADER face = drawn().element(c.gauge, c.face);
        const auto* needle = reinterpret_cast<const ELEMENT_NEEDLE*>(drawn().element(c.gauge, c.needle));
        SCOPED_TRACE(std::string(c.gauge) + " " + art::resource_file_name(face->resource_id) + " with " +
                     art::resource_file_name(needle->header.resource_id));
        const velko::NeedleScale scale =
            velko::needle_scale(needle->nonlinearity, needle->nonlinearity_count, needle->header.position);
        const art::Picture dial = stored(face->resource_id);
        auto brightness_at = [&](double value) {
            const double a = velko::needle_angle(scale, value) * M_PI / 180.0;
            const double x = needle->header.position.x + 0.5 + c.radius * std::cos(a) - face->position.x;
            const double y = needle->header.position.y + 0.5 + c.radius * std::sin(a) - face->position.y;
            return brightest_channel(dial, int(std::floor(x)), int(std::floor(y)));
        };
        for (double v = c.first; v <= c.last; v += c.step) {
            EXPECT_GE(brightness_at(v), INK) << "long mark at " << v;
        }
        for (double v : c.between) {
            EXPECT_LE(brightness_at(v), GROUND) << "ground at " << v;
        }
    }
}

// The figure for each value of a drum lies on the row that the host's strip
// mapping brings under the window's centre: that row crosses the figure,
// while the row half-way to the next figure holds no figure (at most the
// altimeter drum's short dash).
TEST(Gauges1Art, DrumFiguresLieUnderTheWindowCentre)
{
    struct Case {
        const char* gauge;
        UINT32 drum; // list position
        UINT32 strip; // bitmap
        int window_height;
        int figures; // values min, min + step, ...
        double step;
        int widest_gap_ink; // columns of ink allowed on the half-way row
    };
    const Case cases[] = {
        {"Velkotachometer", 9, 0x4106, 28, 11, 1.0, 0},
        {"Velkotachometer", 1, 0x4118, 28, 11, 1.0, 0},
        {"Velkoaltimeter", 7, 0x3100, 29, 35, 0.1, 12},
        {"Velkoaltimeter", 1, 0x3200, 29, 35, 0.1, 12},
    };
    constexpr int INK = 150;
    constexpr int FIGURE_COLUMNS = 2; // at least this many columns of ink on a figure's row (a 1 has one stroke)
    for (const Case& c : cases) {
        SCOPED_TRACE(art::resource_file_name(c.strip));
        const auto* drum = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(drawn().element(c.gauge, c.drum));
        ASSERT_EQ(drum->header.resource_id, c.strip);
        const art::Picture strip = stored(c.strip);
        auto ink_columns = [&](double row) {
            int count = 0;
            for (int x = 0; x < strip.width; ++x) {
                count += brightest_channel(strip, x, int(std::floor(row))) >= INK;
            }
            return count;
        };
        auto centre = [&](int k) {
            const double value = drum->y.min + k * c.step;
            return velko::moving_offset(value, drum->y.min, drum->y.max, strip.height, c.window_height) +
                   c.window_height / 2.0;
        };
        for (int k = 0; k < c.figures; ++k) {
            EXPECT_GE(ink_columns(centre(k)), FIGURE_COLUMNS) << "figure " << k;
            if (k + 1 < c.figures) {
                EXPECT_LE(ink_columns((centre(k) + centre(k + 1)) / 2.0), c.widest_gap_ink) << "after figure " << k;
            }
        }
    }
}

TEST(Gauges1Art, DrawingTwiceGivesTheSameFiles)
{
    art::ModuleArt again(art_support::built_module("Velkogauges1"));
    art::draw_velkogauges1(again);
    const auto first = art_support::bmp_files(drawn());
    const auto second = art_support::bmp_files(again);
    EXPECT_EQ(first, second);
}

} // namespace
