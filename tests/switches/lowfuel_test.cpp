// The low fuel pressure warning light: its records, the lamp following the
// power and the fuel pressure in the host, its gauge callback acting before
// updates alone, and the lamp under hostile host values.
#include <gtest/gtest.h>

#include <cmath>

#include "switches_support.h"

namespace switches_test {
namespace {

// Checks the lamp first as fixed records, then running in a host. The host tests write tokens 364,
// 363, 390 and 425, run an update or a single service, and read back element 1: the hidden bit in
// its image flags and its offset dy. The hidden bit would carry over between tests if the fixture
// did not hold the flags as at load.
class LowFuelTest : public SwitchesTest {};

TEST(LowFuel, Records)
{
    expect_common_header(lowfuel_gauge, "Velkolowfuel", 80);
    EXPECT_NE(lowfuel_gauge.gauge_callback, nullptr);
    expect_chain(lowfuel_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x2000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_MOVING_IMAGE, 0x2100, 20, 0, 0x7, {}},
    });
    // The lamp can move only vertically: x has neither a variable nor a callback, while y takes
    // its value, 0 to 1, from its callback.
    const ELEMENT_MOVING_IMAGE& lamp = element_as<ELEMENT_MOVING_IMAGE>(lowfuel_gauge, 1);
    EXPECT_EQ(lamp.x.source_var.id, 0u);
    EXPECT_EQ(lamp.x.update_cb, nullptr);
    EXPECT_EQ(lamp.y.source_var.id, 0u);
    EXPECT_EQ(lamp.y.min, 0.0);
    EXPECT_EQ(lamp.y.max, 1.0);
    EXPECT_NE(lamp.y.update_cb, nullptr);
    expect_mouse_rects(lowfuel_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

TEST_F(LowFuelTest, NoTooltip) { EXPECT_EQ(host.host.hover(lowfuel, 50, 50).help_id, 0u); }

TEST_F(LowFuelTest, LampFollowsPowerAndPressure)
{
    const double NaN = std::nan("");
    struct Case {
        double battery, alternator, rpm, pressure;
        bool shown, lit;
    };
    // The lamp shows with a nonzero battery, even -1, or with a nonzero alternator and rpm of at
    // least 200; 199.9 hides it. A NaN alternator or rpm counts as off. It is lit unless pressure
    // reaches 1120, so NaN lights it too.
    const Case cases[] = {
        {1, 0, 0, 0, true, true},         {1, 0, 0, 1120, true, false},    {1, 0, 0, 1119.99, true, true},
        {1, 0, 0, -40, true, true},        {1, 0, 0, NaN, true, true},      {2, 0, 0, 5000, true, false},
        {0, 1, 200, 0, true, true},        {0, 1, 199.9, 0, false, true},   {0, 1, NaN, 0, false, true},
        {0, 0, 3000, 0, false, true},      {NaN, 1, 250, 0, true, true},    {0, NaN, 250, 0, false, true},
        {-1, 0, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        host.set(364, c.battery);
        host.set(363, c.alternator);
        host.set(390, c.rpm);
        host.set(425, c.pressure);
        host.update();
        const velko::ElementState& lamp = lowfuel.elements[1];
        EXPECT_EQ((lamp.header->image_flags & IMAGE_HIDDEN) == 0, c.shown)
            << c.battery << " " << c.alternator << " " << c.rpm << " " << c.pressure;
        // Full travel is the strip's 160 rows less the window's 80. Hidden cases are checked as
        // well, so the position must be right even out of sight.
        EXPECT_DOUBLE_EQ(lamp.dy, c.lit ? 80.0 : 0.0) << c.pressure;
    }
}

TEST_F(LowFuelTest, ServicesOtherThanPreUpdateChangeNothing)
{
    host.set(364, 0.0);
    host.host.service(lowfuel, PANEL_SERVICE_PRE_UPDATE);
    FLAGS32& flags = lowfuel.elements[1].header->image_flags;
    ASSERT_NE(flags & IMAGE_HIDDEN, 0u);
    host.set(364, 1.0);
    for (SINT32 id = -1; id <= 14; ++id) {
        if (id != PANEL_SERVICE_PRE_UPDATE) {
            host.host.service(lowfuel, id);
            EXPECT_NE(flags & IMAGE_HIDDEN, 0u) << id;
        }
    }
    // The values are those of the loop, so the bit clearing now shows that the other services had
    // a change to make and left it alone.
    host.host.service(lowfuel, PANEL_SERVICE_PRE_UPDATE);
    EXPECT_EQ(flags & IMAGE_HIDDEN, 0u);
}

// The lamp is dark or lit and nothing else, and the power rule touches only
// the lamp's hidden bit.
TEST(SwitchesProperty, LowFuelLampIsDarkOrLitUnderHostileValues)
{
    for (uint64_t seed : {31u, 32u, 33u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        property::run_hostile(switches_module(), seed, property::property_updates(50000), {363, 364, 390, 425},
                              {
                                  {&switches_gauge, {}},
                                  {&lowfuel_gauge, {{{1}, 1, "lamp", property::one_of({0.0, 1.0})}}},
                              });
    }
}

} // namespace
} // namespace switches_test
