// The airspeed indicator: its records, the needle's limits, and where the
// calibration table points.
#include "gauges1_support.h"

namespace gauges1_test {
namespace {

// Order matters: expect_chain compares the list entry by entry. Both needles must carry these same
// entries.
const std::vector<Failure> AIRSPEED_FAILURES = {{20, FAIL_ACTION_ZERO}, {6, FAIL_ACTION_FREEZE}};

TEST(Airspeed, Records)
{
    // Positions 1 and 2 are the night layer, 3 and 4 the day layer; the tests below index by them.
    // A needle's last three numbers are its pivot in the bitmap and its speed.
    expect_chain(airspeed_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x1000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_ICON, 0x1009, 26, 26, 0x7, {}},
        {ELEMENT_TYPE_NEEDLE, 0x100C, 175, 175, 0x40000087, AIRSPEED_FAILURES, 51, 10, 6.0},
        {ELEMENT_TYPE_ICON, 0x1003, 26, 26, 0x3, {}},
        {ELEMENT_TYPE_NEEDLE, 0x1006, 175, 175, 0x83, AIRSPEED_FAILURES, 51, 10, 6.0},
    });
    expect_module_elements(airspeed_gauge);
    EXPECT_STREQ(airspeed_gauge.gauge_name, "Velkoairspeed");
    // The end-of-list entry is not written as a row, since the helper stops counting at it.
    expect_mouse_rects(airspeed_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 0, 0, 300, 300, CURSOR_NONE, 0xAB02, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });

    const auto& night = element_as<ELEMENT_NEEDLE>(airspeed_gauge, 2);
    const auto& day = element_as<ELEMENT_NEEDLE>(airspeed_gauge, 4);
    // These compare pointers, so both layers share one callback and one table, and checking the
    // day needle's table covers the night one.
    EXPECT_EQ(night.update_cb, day.update_cb);
    EXPECT_EQ(night.nonlinearity, day.nonlinearity);
    EXPECT_EQ(table_of(day), (std::vector<TablePoint>{
        {175, 3, 0},    {255, 58, 30},  {288, 107, 40}, {292, 177, 50}, {253, 244, 60},  {225, 263, 70}, {195, 273, 80},
        {163, 273, 90}, {128, 269, 100}, {103, 251, 110}, {76, 225, 120}, {59, 186, 130}, {53, 155, 140}, {58, 118, 150},
        {71, 88, 160},  {77, 75, 170},  {86, 67, 180},  {96, 57, 190},  {110, 48, 200},
    }));
}

// The dial as drawn: 0 straight up, 50 at three o'clock, 130 about nine
// o'clock, 200 about 27 degrees short of straight up; wide between 60 and
// 140, close above 160.
TEST(Airspeed, TablePointsAtTheDialFigures)
{
    const auto& needle = element_as<ELEMENT_NEEDLE>(airspeed_gauge, 4);
    EXPECT_NEAR(needle_degrees(needle, 0), -90.0, 1.0);
    EXPECT_NEAR(needle_degrees(needle, 50), 0.0, 1.0);
    EXPECT_NEAR(needle_degrees(needle, 130), 180.0, 6.0);
    // Angles are unwrapped along the table, so straight up is 270 after a full turn, not -90; the
    // last point comes out near 242.9.
    EXPECT_NEAR(needle_degrees(needle, 200), 270.0 - 27.0, 1.5);
    // Eight steps of ten at about 20 degrees each, against four steps of about 6 in the next
    // check.
    EXPECT_NEAR(needle_degrees(needle, 140) - needle_degrees(needle, 60), 8 * 20.0, 16.0);
    EXPECT_NEAR(needle_degrees(needle, 200) - needle_degrees(needle, 160), 4 * 6.0, 4.0);
    expect_clockwise_sweep(needle, 3.0, 60.0);
}

TEST_F(Gauges1Test, AirspeedNeedleHeldWithinTheScale)
{
    struct Case {
        double host_value, shown;
    };
    // In-range values pass through exactly, as 199.99 shows; the rest are held to 0 or 200, and
    // NaN reads as 0.
    const Case cases[] = {
        {0.0, 0.0},     {95.0, 95.0},  {199.99, 199.99}, {200.0, 200.0}, {200.5, 200.0}, {350.0, 200.0},
        {INF, 200.0},   {-0.001, 0.0}, {-1e9, 0.0},      {-INF, 0.0},    {NaN, 0.0},
    };
    auto& night = element_as<ELEMENT_NEEDLE>(airspeed_gauge, 2);
    auto& day = element_as<ELEMENT_NEEDLE>(airspeed_gauge, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "airspeed " << c.host_value);
        host.set(61, c.host_value);
        // The log accumulates, so without this the exact lookup check below would fail from the
        // second case on.
        host.clear_logs();
        EXPECT_EQ(night.update_cb(&night), c.shown);
        EXPECT_EQ(day.update_cb(&day), c.shown);
        // One lookup for each callback: neither needle reuses the other's reading.
        EXPECT_EQ(host.lookups, (std::vector<UINT32>{61, 61}));
    }
}

// Reads the flags as they stand in the module's static data, so a test that changes them must
// restore them, as FlagsGuard does.
TEST(Airspeed, LoadsWithTheDayLayerOnTop)
{
    EXPECT_FALSE(hidden(airspeed_gauge, 1)); // the night face, under the day face
    EXPECT_TRUE(hidden(airspeed_gauge, 2));
    EXPECT_FALSE(hidden(airspeed_gauge, 3));
    EXPECT_FALSE(hidden(airspeed_gauge, 4));
}

} // namespace
} // namespace gauges1_test
