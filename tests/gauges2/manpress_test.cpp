// The manifold pressure gauge.
#include <gtest/gtest.h>

#include "gauges2_support.h"

namespace gauges2_test {
namespace {


// Checks the manifold pressure gauge: its records against literal values, then the needle
// callback's conversion, then the switching of its layers. The chain holds two pairs of icon and
// needle, at positions 1 and 2 and at 3 and 4, and both needles must share one callback and one
// failure list. The needle records carry no source variable, so the tests set the pressure in a
// ModuleHost and the callback looks it up itself.
ELEMENT_NEEDLE& needle(UINT32 position) { return element_as<ELEMENT_NEEDLE>(manpress_gauge, position); }

TEST(ManpressRecords, Header)
{
    expect_common_header(manpress_gauge, "Velkomanpress", 100);
    EXPECT_NE(manpress_gauge.gauge_callback, nullptr);
}

TEST(ManpressRecords, ElementChain)
{
    const std::vector<Failure> failures = {{20, FAIL_ACTION_ZERO}};
    expect_chain(manpress_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x2000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_ICON, 0x2009, 26, 26, 0x7, {}},
        {ELEMENT_TYPE_NEEDLE, 0x200C, 175, 175, 0x40000087, failures, 51, 10, 6.0},
        {ELEMENT_TYPE_ICON, 0x2003, 26, 26, 0x3, {}},
        {ELEMENT_TYPE_NEEDLE, 0x2006, 175, 175, 0x83, failures, 51, 10, 6.0},
    });
    // The faces have no variable, no callback and a single switch position, so no value selects
    // their picture; the gauge callback only shows or hides them.
    for (UINT32 position : {1u, 3u}) {
        const ELEMENT_ICON& face = element_as<ELEMENT_ICON>(manpress_gauge, position);
        EXPECT_EQ(face.source_var.id, 0u);
        EXPECT_EQ(face.update_cb, nullptr);
        EXPECT_EQ(face.switch_type, 0);
        EXPECT_EQ(face.switch_count, 1u);
    }
}

TEST(ManpressRecords, Needles)
{
    // Each point is a gauge pixel and the value shown there: 30 lies at 173,48, almost straight
    // above the needle's position at 175,175. The values run from 10 to 70, the same limits the
    // callback holds to.
    const std::vector<TablePoint> table = {{50, 207, 10},  {76, 95, 20},   {173, 48, 30}, {271, 95, 40},
                                           {297, 207, 50}, {227, 288, 60}, {119, 288, 70}};
    for (UINT32 position : {2u, 4u}) {
        SCOPED_TRACE("position " + std::to_string(position));
        EXPECT_EQ(needle(position).source_var.id, 0u);
        EXPECT_EQ(needle(position).needle_pivot.x, 51);
        EXPECT_EQ(needle(position).needle_pivot.y, 10);
        EXPECT_EQ(needle(position).max_degrees_per_second, 6.0);
        EXPECT_EQ(table_of(needle(position)), table);
    }
    // These compare pointers, not contents: both layers must use the very same callback and list,
    // so day and night needles cannot disagree.
    EXPECT_EQ(needle(2).update_cb, needle(4).update_cb);
    EXPECT_EQ(needle(2).header.failure_systems, needle(4).header.failure_systems);
}

TEST(ManpressRecords, MouseRectangles)
{
    expect_mouse_rects(manpress_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 0, 0, 350, 350, CURSOR_NONE, 0xAB46, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

// The shown value is the host value divided by 75, then held within 10 to 70: 2250 gives 30, while
// 5251 gives just over 70 and is held at 70. Not a number ends at the lower limit, as minus
// infinity does.
TEST(ManpressNeedle, DividedAndHeldWithinTheScale)
{
    struct Case {
        double host_value, shown;
    };
    const std::vector<Case> cases = {
        {2250.0, 30.0}, {3000.0, 40.0}, {1500.0, 20.0}, {4125.0, 55.0},
        {750.0, 10.0}, // exactly the lower limit passes
        {749.0, 10.0}, {0.0, 10.0}, {-0.0, 10.0}, {-3000.0, 10.0}, {-INF, 10.0}, {NaN, 10.0},
        {5250.0, 70.0}, // exactly the upper limit passes
        {5251.0, 70.0}, {1e300, 70.0}, {INF, 70.0},
    };
    ModuleHost host(gauges2_module());
    // No power test: the switches are off and the engine stopped throughout.
    for (const Case& c : cases) {
        for (UINT32 position : {2u, 4u}) {
            SCOPED_TRACE(std::to_string(c.host_value) + " at position " + std::to_string(position));
            host.set(TOKEN_MANIFOLD_PRESSURE, c.host_value);
            // Cleared for each needle, so the log must show exactly one lookup per callback call.
            host.clear_logs();
            const double shown = needle(position).update_cb(&needle(position));
            EXPECT_EQ(shown, c.shown);
            EXPECT_EQ(host.lookups, (std::vector<UINT32>{TOKEN_MANIFOLD_PRESSURE}));
        }
    }
}

TEST(ManpressNeedle, LimitsTestTheQuotient)
{
    // Host values far above 70 lie inside the scale once divided by 75 and
    // pass unchanged.
    ModuleHost host(gauges2_module());
    host.set(TOKEN_MANIFOLD_PRESSURE, 787.5);
    // 787.5 / 75 is 10.5. If the limits were applied before the division, both host values here
    // would be cut to 70 first and give the same result.
    EXPECT_DOUBLE_EQ(needle(4).update_cb(&needle(4)), 10.5);
    host.set(TOKEN_MANIFOLD_PRESSURE, 5212.5);
    EXPECT_DOUBLE_EQ(needle(4).update_cb(&needle(4)), 69.5);
}

// Night is the pair at 1 and 2, day the pair at 3 and 4; the background at 0 must keep its flags.
TEST(ManpressBacklighting, LayersOfTwo) { expect_backlighting(manpress_gauge, 2); }

} // namespace
} // namespace gauges2_test
