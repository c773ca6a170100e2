// The cylinder head temperature gauge.
#include <gtest/gtest.h>

#include "gauges2_support.h"

namespace gauges2_test {
namespace {


// Positions count from 0 along the chain that ElementChain lists, so only 2 and 4 hold needles; 1
// and 3 are the icons below them.
ELEMENT_NEEDLE& needle(UINT32 position) { return element_as<ELEMENT_NEEDLE>(cht_gauge, position); }

// The engine speed the needle reads is the one the gauge callback last fetched.
void fetch_engine_speed(ModuleHost& host, double engine_rpm)
{
    FlagsGuard guard(cht_gauge);
    host.set(390, engine_rpm);
    // Setting 390 on the host is not enough: the needle sees a new speed only after this callback
    // has run with the pre-update service.
    cht_gauge.gauge_callback(&cht_gauge, PANEL_SERVICE_PRE_UPDATE, 0);
}

TEST(ChtRecords, Header)
{
    expect_common_header(cht_gauge, "Velkocht", 100);
    EXPECT_NE(cht_gauge.gauge_callback, nullptr);
}

TEST(ChtRecords, ElementChain)
{
    const std::vector<Failure> failures = {{20, FAIL_ACTION_ZERO}};
    expect_chain(cht_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x3000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_ICON, 0x3009, 10, 10, 0x7, {}},
        {ELEMENT_TYPE_NEEDLE, 0x300C, 75, 108, 0x40000087, failures, 12, 7, 6.0},
        {ELEMENT_TYPE_ICON, 0x3003, 10, 10, 0x3, {}},
        {ELEMENT_TYPE_NEEDLE, 0x3006, 75, 108, 0x83, failures, 12, 7, 6.0},
    });
    // Each icon has one picture and neither a source variable nor a callback, so nothing in its
    // record selects another picture.
    for (UINT32 position : {1u, 3u}) {
        const ELEMENT_ICON& face = element_as<ELEMENT_ICON>(cht_gauge, position);
        EXPECT_EQ(face.source_var.id, 0u);
        EXPECT_EQ(face.update_cb, nullptr);
        EXPECT_EQ(face.switch_type, 0);
        EXPECT_EQ(face.switch_count, 1u);
    }
}

TEST(ChtRecords, Needles)
{
    // The last number of each point is the scale value. Its ends, 100 and 700, are also the limits
    // that the callback keeps to in LimitsThenPower, so table and callback must change together.
    const std::vector<TablePoint> table = {{20, 53, 100}, {37, 39, 200},  {56, 30, 300},  {76, 27, 400},
                                           {95, 30, 500}, {115, 38, 600}, {130, 52, 700}};
    for (UINT32 position : {2u, 4u}) {
        SCOPED_TRACE("position " + std::to_string(position));
        EXPECT_EQ(needle(position).source_var.id, 0u);
        EXPECT_EQ(needle(position).needle_pivot.x, 12);
        EXPECT_EQ(needle(position).needle_pivot.y, 7);
        EXPECT_EQ(needle(position).max_degrees_per_second, 6.0);
        EXPECT_EQ(table_of(needle(position)), table);
    }
    // These compare addresses, not contents: both needles must use the same function and the same
    // failure list.
    EXPECT_EQ(needle(2).update_cb, needle(4).update_cb);
    EXPECT_EQ(needle(2).header.failure_systems, needle(4).header.failure_systems);
}

TEST(ChtRecords, MouseRectangles)
{
    // No rectangle carries a mouse function, so this gauge has nothing to click. The two end
    // entries close the two parents.
    expect_mouse_rects(cht_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 0, 0, 150, 150, CURSOR_NONE, 0xAB15, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

// The inputs go to the host as battery 364, alternator 363 and engine speed 390; shown is the
// exact value the needle callback must return.
struct TemperatureCase {
    const char* name;
    double temperature, battery, alternator, engine_rpm;
    double shown;
};

TEST(ChtNeedle, LimitsThenPower)
{
    // With power, the temperature is held between 100 and 700, so 50 gives 100, 800 gives 700 and
    // not a number gives 100. Power comes from a battery value that is neither zero nor NaN, or
    // from the alternator with the engine at 300 rpm or more. Without power the result is 100, the
    // low end of the scale.
    const std::vector<TemperatureCase> cases = {
        {"powered, inside the scale", 350.0, 1.0, 0.0, 0.0, 350.0},
        {"powered, below", 50.0, 1.0, 0.0, 0.0, 100.0},
        {"powered, above", 800.0, 1.0, 0.0, 0.0, 700.0},
        {"powered, exactly 100", 100.0, 1.0, 0.0, 0.0, 100.0},
        {"powered, exactly 700", 700.0, 1.0, 0.0, 0.0, 700.0},
        {"powered, not a number", NaN, 1.0, 0.0, 0.0, 100.0},
        {"powered, minus infinity", -INF, 1.0, 0.0, 0.0, 100.0},
        {"battery 0.5 counts as on", 350.0, 0.5, 0.0, 0.0, 350.0},
        {"battery -1 counts as on", 350.0, -1.0, 0.0, 0.0, 350.0},
        {"battery not a number counts as off", 350.0, NaN, 0.0, 3000.0, 100.0},
        {"alternator at exactly 300 rpm", 350.0, 0.0, 1.0, 300.0, 350.0},
        {"alternator at 299.9 rpm", 350.0, 0.0, 1.0, 299.9, 100.0},
        {"alternator, engine not a number", 350.0, 0.0, 1.0, NaN, 100.0},
        {"alternator not a number", 350.0, 0.0, NaN, 3000.0, 100.0},
        {"both switches off", 350.0, 0.0, 0.0, 3000.0, 100.0},
        {"unpowered rests at 100 even above the scale", 800.0, 0.0, 0.0, 0.0, 100.0},
    };
    ModuleHost host(gauges2_module());
    for (const TemperatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fetch comes before clear_logs, so that the gauge callback's own lookups stay out of
        // the list checked below.
        fetch_engine_speed(host, c.engine_rpm);
        host.set(TOKEN_CYLINDER_HEAD_TEMPERATURE, c.temperature);
        host.set(364, c.battery);
        host.set(363, c.alternator);
        host.clear_logs();
        for (UINT32 position : {2u, 4u}) {
            EXPECT_EQ(needle(position).update_cb(&needle(position)), c.shown) << "position " << position;
        }
        // Each of the two needle calls makes the same three lookups, even when the battery alone
        // decides the result. 390 must not appear, because the engine speed comes from the gauge
        // callback.
        EXPECT_EQ(host.lookups, (std::vector<UINT32>{TOKEN_CYLINDER_HEAD_TEMPERATURE, 364, 363, TOKEN_CYLINDER_HEAD_TEMPERATURE, 364, 363}));
    }
}

TEST(ChtNeedle, EngineSpeedIsTheGaugeCallbacksLastFetch)
{
    ModuleHost host(gauges2_module());
    host.set(TOKEN_CYLINDER_HEAD_TEMPERATURE, 450.0);
    host.set(364, 0.0);
    // With the battery off and the alternator on, the engine speed alone decides between 100 (no
    // power) and 450.
    host.set(363, 1.0);

    // The record says 0 (engine stopped at the last fetch); the host now says
    // 3000, but the needle makes no lookup of its own.
    fetch_engine_speed(host, 0.0);
    host.set(390, 3000.0);
    host.clear_logs();
    EXPECT_EQ(needle(4).update_cb(&needle(4)), 100.0);
    EXPECT_EQ(host.lookups, (std::vector<UINT32>{TOKEN_CYLINDER_HEAD_TEMPERATURE, 364, 363}));

    // The next gauge callback fetches it: the needle follows.
    fetch_engine_speed(host, 3000.0);
    EXPECT_EQ(needle(4).update_cb(&needle(4)), 450.0);

    // And the other way round: the host says 0 after a fetch of 3000.
    host.set(390, 0.0);
    // A build that looked up 390 here would find 0, lose power and return 100.
    EXPECT_EQ(needle(4).update_cb(&needle(4)), 450.0);
}

TEST(ChtBacklighting, LayersOfTwo) { expect_backlighting(cht_gauge, 2); }

} // namespace
} // namespace gauges2_test
