// The value mapping of common/mapping.cpp: one table of cases per kind.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/mapping.h"

namespace {

using velko::needle_angle;
using velko::needle_scale;

// A comparison with NaN is false, so a mapping that only tests for "below the first" or "above the
// last" would let it through. The tables below therefore list it as a case of its own.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr PIXPOINT PIVOT{175, 175};

// Points straight up, right, down and left of the pivot.
constexpr PIXPOINT UP{175, 75}, RIGHT{275, 175}, DOWN{175, 275}, LEFT{75, 175};

// The table name is resolved by scale_of. Angles are in degrees with y growing downwards, so they
// increase clockwise: -90 is straight up, 0 right, 90 down.
struct AngleCase {
    const char* table;
    double value;
    double angle;
};

// The three points lie at -90, 0 and 90 degrees, so 25, halfway between the first two values, must
// give -45.
const NONLINEARITY ASCENDING[] = {{UP, 0, 0}, {RIGHT, 50, 0}, {DOWN, 100, 0}};
// The values fall while the angles still rise clockwise. 25 lies halfway from 50 to 0 and gives
// 45; anything above 100 stays at the first point's -90, anything below 0 at the last point's 90.
const NONLINEARITY DESCENDING[] = {{UP, 100, 0}, {RIGHT, 50, 0}, {DOWN, 0, 0}};
// First and last point coincide: a full clockwise turn.
const NONLINEARITY FULL_TURN[] = {{UP, 0, 0}, {RIGHT, 25, 0}, {DOWN, 50, 0}, {LEFT, 75, 0}, {UP, 100, 0}};

// Any name other than the first two selects the full turn, so a new table needs its own branch
// here. The counts passed must match the array lengths.
velko::NeedleScale scale_of(const std::string& table)
{
    if (table == "ascending") {
        return needle_scale(ASCENDING, 3, PIVOT);
    }
    if (table == "descending") {
        return needle_scale(DESCENDING, 3, PIVOT);
    }
    return needle_scale(FULL_TURN, 5, PIVOT);
}

TEST(HostMapping, NeedleAngles)
{
    // Values beyond either end keep that end's angle, and NaN takes the first point's. In the full
    // turn 87.5 lies halfway between 180 and 270, giving 225: the closing point counts as 270
    // although it is the same pixel as the -90 start.
    const AngleCase cases[] = {
        {"ascending", 0, -90},    {"ascending", 25, -45},    {"ascending", 50, 0},     {"ascending", 100, 90},
        {"ascending", -5, -90},   {"ascending", 500, 90},    {"ascending", NaN, -90},  {"ascending", INF, 90},
        {"ascending", -INF, -90}, {"descending", 100, -90},  {"descending", 25, 45},   {"descending", 0, 90},
        {"descending", 150, -90}, {"descending", -1, 90},    {"descending", NaN, -90}, {"full", 0, -90},
        {"full", 62.5, 135},      {"full", 75, 180},         {"full", 87.5, 225},      {"full", 100, 270},
        {"full", 120, 270},       {"full", -3, -90},
    };
    for (const AngleCase& c : cases) {
        EXPECT_NEAR(needle_angle(scale_of(c.table), c.value), c.angle, 1e-9) << c.table << " at " << c.value;
    }
}

TEST(HostMapping, FullTurnUnwrapsPastTheLeft)
{
    // 0, then 90, then a point whose raw angle is about -170: unwrapped to
    // about 190, on round clockwise, not back through 0.
    const NONLINEARITY table[] = {{RIGHT, 0, 0}, {DOWN, 1, 0}, {{75, 158}, 2, 0}};
    const velko::NeedleScale scale = needle_scale(table, 3, PIVOT);
    // Fatal on a mismatch, because the next lines index the third angle.
    ASSERT_EQ(scale.angles.size(), 3u);
    // The point is 100 left of the pivot and 17 above it: atan2 gives about -170.35, and one added
    // turn makes it 189.65.
    EXPECT_NEAR(scale.angles[2], 360.0 + std::atan2(-17.0, -100.0) * 180.0 / M_PI, 1e-9);
    EXPECT_NEAR(needle_angle(scale, 1.5), (90.0 + scale.angles[2]) / 2, 1e-9);
}

// Stricter than ==: it tells 0.0 from -0.0, and accepts two NaNs when their bits agree.
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The update's search into a table gives needle_angle's angle bit for bit,
// whatever segment the value before left it in.
TEST(HostMapping, TheUpdatesSearchGivesTheAnglesOfNeedleAngle)
{
    // Two points share the value 50, so the middle segment has no width and the table does not
    // count as strict.
    const NONLINEARITY FLAT_STEP[] = {{UP, 0, 0}, {RIGHT, 50, 0}, {DOWN, 50, 0}, {LEFT, 100, 0}};
    // The values rise to 100 and then drop to 40, so they run in no single direction.
    const NONLINEARITY TURNING_BACK[] = {{UP, 0, 0}, {RIGHT, 100, 0}, {DOWN, 40, 0}};
    const NONLINEARITY ONE_POINT[] = {{RIGHT, 10, 0}};
    struct Table {
        const char* name;
        velko::NeedleScale scale;
        // What needle_search must report. It is true here for the tables whose values strictly
        // rise or strictly fall over several points.
        bool strict;
    };
    const Table tables[] = {
        {"ascending", scale_of("ascending"), true},
        {"descending", scale_of("descending"), true},
        {"full turn", scale_of("full"), true},
        // Angles not unwrapped from points: at the point two segments
        // share, each segment's sum gives other bits.
        {"uneven", velko::NeedleScale{{0, 25, 50, 75, 100}, {-87.07927847899963, 2.8912695962205643, 92.8, 187.5, 256.6}},
         true},
        {"flat step", needle_scale(FLAT_STEP, 4, PIVOT), false},
        {"turning back", needle_scale(TURNING_BACK, 3, PIVOT), false},
        {"one point", needle_scale(ONE_POINT, 1, PIVOT), false},
        {"empty", needle_scale(nullptr, 0, PIVOT), false},
    };
    // Besides the table points and their midpoints, this holds the nearest doubles on either side
    // of 50, where a search could pick the wrong one of two adjoining segments.
    const double values[] = {NaN, INF, -INF, 0, 100, 25, 50, 75, -5, 150, 12.5, 62.5, 87.5, 99.999999, 1e-300, -0.0,
                             std::nextafter(50.0, 0.0), std::nextafter(50.0, 100.0)};
    for (const Table& table : tables) {
        EXPECT_EQ(velko::needle_search(table.scale).strict, table.strict) << table.name;
        // Each ordered pair is tried, 18 by 18 for a table, so the search starts from wherever
        // each value can leave it, including NaN and the infinities.
        for (double before : values) {
            for (double value : values) {
                // Made afresh for each pair, so that only the value before can influence the
                // result.
                velko::NeedleSearch search = velko::needle_search(table.scale);
                // The angle is dropped; the call is made for the state it leaves in the search.
                velko::needle_angle(table.scale, search, before);
                const double quick = velko::needle_angle(table.scale, search, value);
                const double plain = needle_angle(table.scale, value);
                EXPECT_TRUE(same_bits(quick, plain))
                    << table.name << ": " << value << " after " << before << " gives " << quick << ", not " << plain;
            }
        }
    }
}

TEST(HostMapping, TheUpdatesIconPicturesAreIconPicture)
{
    // 4095 and 4097 straddle the rounding boundary of a three-picture scaled icon, and 4294967296
    // is the first whole number too large for 32 unsigned bits.
    const double values[] = {NaN, -NaN, INF, -INF, -1, -0.0, 0, 0.5, 0.99, 1, 1.5, 2, 2.7, 3, 4094, 4095, 4097,
                             8192, 16383, 20000, 4294967296.0, 1e300};
    for (SINT32 type = 0; type <= ICON_SWITCH_TYPE_SCALED; ++type) {
        // Zero pictures is included: both functions must agree there too.
        for (UINT32 count : {0u, 1u, 2u, 3u, 9u}) {
            for (double scale : {0.0, 16384.0}) {
                for (double value : values) {
                    EXPECT_EQ(velko::icon_picture_quick(type, count, scale, value),
                              velko::icon_picture(type, count, scale, value))
                        << "type " << type << ", " << count << " pictures, scale " << scale << ", value " << value;
                }
            }
        }
    }
}

TEST(HostMapping, NeedleStep)
{
    struct Case {
        double drawn, target, speed, expected;
    };
    // At speed 6 a step of 1/18 second covers 1/3 degree. A target only 0.2 away is reached, not
    // overshot; speed 0, infinite speed or a NaN drawn angle goes straight to the target.
    const Case cases[] = {
        {0, 10, 6, 1.0 / 3.0}, {10, 0, 6, 10 - 1.0 / 3.0}, {0, 0.2, 6, 0.2}, {0, 100, 0, 100},
        {NaN, 5, 6, 5},        {-90, 270, INF, 270},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(velko::needle_step(c.drawn, c.target, c.speed, 1.0 / 18.0), c.expected, 1e-12)
            << c.drawn << " -> " << c.target << " at " << c.speed;
    }
}

TEST(HostMapping, IconPictures)
{
    struct Case {
        SINT32 type;
        UINT32 count;
        double scale, value;
        UINT32 picture;
    };
    // Unscaled values are truncated and held to the last picture: 2.7 gives 2, and 5 of two
    // pictures gives 1. Scaled ones round to the nearest of count - 1 steps: 4095 * 2 / 16384 is
    // just under 0.5 and gives 0, while 4097 gives 1. NaN gives 0.
    const Case cases[] = {
        {0, 2, 0, 0, 0},           {0, 2, 0, 1, 1},           {0, 2, 0, 0.99, 0},       {0, 2, 0, 5, 1},
        {0, 2, 0, -1, 0},          {0, 2, 0, NaN, 0},         {0, 2, 0, INF, 1},        {0, 2, 0, -INF, 0},
        {3, 3, 0, 2.7, 2},         {4, 3, 16384, 0, 0},       {4, 3, 16384, 8192, 1},   {4, 3, 16384, 16383, 2},
        {4, 3, 16384, 4095, 0},    {4, 3, 16384, 4097, 1},    {4, 3, 16384, 20000, 2},  {4, 3, 16384, -50, 0},
        {4, 3, 16384, NaN, 0},     {4, 3, 0, 1.5, 1},         {0, 1, 0, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velko::icon_picture(c.type, c.count, c.scale, c.value), c.picture)
            << "type " << c.type << " value " << c.value;
    }
}

TEST(HostMapping, StripOffsets)
{
    struct Case {
        double value, min, max;
        int strip, window;
        double offset;
    };
    // The offset is the value's share of the range times strip minus window: 180 of 0..360 is half
    // of 651 - 75, so 288. A reversed range runs backwards; an empty range, a NaN bound or a strip
    // shorter than its window gives 0.
    const Case cases[] = {
        {0, 0, 1, 160, 80, 0},    {1, 0, 1, 160, 80, 80},   {0.5, 0, 1, 160, 80, 40},  {2, 0, 1, 160, 80, 80},
        {-1, 0, 1, 160, 80, 0},   {NaN, 0, 1, 160, 80, 0},  {INF, 0, 1, 160, 80, 80},  {1, 0, 0, 160, 80, 0},
        {1, 0, 1, 80, 85, 0},     {1, 1, 0, 160, 80, 0},    {0, 1, 0, 160, 80, 80},    {180, 0, 360, 651, 75, 288},
        {1, 0, NaN, 160, 80, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(velko::moving_offset(c.value, c.min, c.max, c.strip, c.window), c.offset)
            << c.value << " in " << c.min << ".." << c.max;
    }
}

} // namespace
