// The engine pressures gauge: its records, each needle's divisor and limits,
// the power test (and how it differs from the backlighting rule), and the
// three tooltip areas.
#include "gauges1_support.h"

namespace gauges1_test {
namespace {

const std::vector<Failure> PRESSURES_FAILURES = {{20, FAIL_ACTION_ZERO}};

enum : UINT32 { FUEL_NIGHT = 2, OIL_NIGHT = 3, TEMPERATURE_NIGHT = 4, FUEL_DAY = 6, OIL_DAY = 7, TEMPERATURE_DAY = 8 };

TEST(Pressures, Records)
{
    expect_chain(pressures_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x2000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_ICON, 0x200F, 26, 26, 0x7, {}},
        {ELEMENT_TYPE_NEEDLE, 0x2018, 200, 230, 0x40000087, PRESSURES_FAILURES, 14, 13, 6.0},
        {ELEMENT_TYPE_NEEDLE, 0x2015, 145, 230, 0x40000087, PRESSURES_FAILURES, 14, 13, 6.0},
        {ELEMENT_TYPE_NEEDLE, 0x2012, 175, 165, 0x40000087, PRESSURES_FAILURES, 10, 13, 6.0},
        {ELEMENT_TYPE_ICON, 0x2003, 26, 26, 0x3, {}},
        {ELEMENT_TYPE_NEEDLE, 0x200C, 200, 230, 0x83, PRESSURES_FAILURES, 14, 13, 6.0},
        {ELEMENT_TYPE_NEEDLE, 0x2009, 145, 230, 0x83, PRESSURES_FAILURES, 14, 13, 6.0},
        {ELEMENT_TYPE_NEEDLE, 0x2006, 175, 165, 0x83, PRESSURES_FAILURES, 10, 13, 6.0},
    });
    expect_module_elements(pressures_gauge);
    EXPECT_STREQ(pressures_gauge.gauge_name, "Velkopressures");

    // The night and day needle of a scale share callback and table.
    for (auto [night, day] : {std::pair{FUEL_NIGHT, FUEL_DAY}, {OIL_NIGHT, OIL_DAY}, {TEMPERATURE_NIGHT, TEMPERATURE_DAY}}) {
        EXPECT_EQ(element_as<ELEMENT_NEEDLE>(pressures_gauge, night).update_cb, element_as<ELEMENT_NEEDLE>(pressures_gauge, day).update_cb);
        EXPECT_EQ(element_as<ELEMENT_NEEDLE>(pressures_gauge, night).nonlinearity, element_as<ELEMENT_NEEDLE>(pressures_gauge, day).nonlinearity);
    }
    EXPECT_EQ(table_of(element_as<ELEMENT_NEEDLE>(pressures_gauge, TEMPERATURE_DAY)),
              (std::vector<TablePoint>{{76, 111, 0}, {108, 80, 50}, {149, 60, 100}, {213, 61, 150}, {269, 101, 200}, {289, 152, 250}}));
    EXPECT_EQ(table_of(element_as<ELEMENT_NEEDLE>(pressures_gauge, OIL_DAY)),
              (std::vector<TablePoint>{{145, 296, 0}, {100, 275, 50}, {81, 229, 100}, {97, 183, 150}, {144, 163, 200}}));
    EXPECT_EQ(table_of(element_as<ELEMENT_NEEDLE>(pressures_gauge, FUEL_DAY)),
              (std::vector<TablePoint>{{203, 163, 40}, {248, 184, 30}, {265, 230, 20}, {247, 275, 10}, {200, 295, 0}}));

    expect_mouse_rects(pressures_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 0, 0, 345, 150, CURSOR_NONE, 0xAB4F, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 0, 151, 175, 194, CURSOR_NONE, 0xAB4E, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 176, 151, 169, 194, CURSOR_NONE, 0xAB2C, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

// Where the tables point: temperature over the top from about ten o'clock
// to three o'clock; oil up the left side from six to twelve o'clock; fuel
// up the right side, 0 at six, 20 at three, 40 at twelve o'clock.
TEST(Pressures, TablesPointAtTheDialFigures)
{
    const auto& temperature = element_as<ELEMENT_NEEDLE>(pressures_gauge, TEMPERATURE_DAY);
    const auto& oil = element_as<ELEMENT_NEEDLE>(pressures_gauge, OIL_DAY);
    const auto& fuel = element_as<ELEMENT_NEEDLE>(pressures_gauge, FUEL_DAY);
    EXPECT_NEAR(needle_degrees(temperature, 250), 0.0, 8.0);
    EXPECT_NEAR(needle_degrees(temperature, 250) - needle_degrees(temperature, 0), 145.0, 5.0);
    EXPECT_NEAR(needle_degrees(oil, 0), 90.0, 2.0);
    EXPECT_NEAR(needle_degrees(oil, 100), 180.0, 2.0);
    EXPECT_NEAR(needle_degrees(oil, 200), 270.0, 2.0);
    EXPECT_NEAR(std::remainder(needle_degrees(fuel, 0), 360.0), 90.0, 2.0);
    EXPECT_NEAR(std::remainder(needle_degrees(fuel, 20), 360.0), 0.0, 2.0);
    EXPECT_NEAR(std::remainder(needle_degrees(fuel, 40), 360.0), -90.0, 3.0);
    EXPECT_LT(needle_degrees(fuel, 40), needle_degrees(fuel, 0)) << "counter-clockwise as the value grows";
    for (const ELEMENT_NEEDLE* needle : {&temperature, &oil, &fuel}) {
        expect_clockwise_sweep(*needle, 15.0, 60.0); // in table order; the fuel table runs from 40 down
    }
}

class PressuresTest : public Gauges1Test {
protected:
    double needle(UINT32 position)
    {
        auto& element = element_as<ELEMENT_NEEDLE>(pressures_gauge, position);
        return element.update_cb(&element);
    }
    void power(double battery, double alternator, double engine_rpm)
    {
        host.set(TOKEN_BATTERY, battery);
        host.set(TOKEN_ALTERNATOR, alternator);
        host.set(TOKEN_ENGINE_RPM, engine_rpm);
    }
};

TEST_F(PressuresTest, ReadingsOverTheirDivisorsWithinTheirScales)
{
    struct Case {
        UINT32 position;
        UINT32 token;
        double host_value, shown;
    };
    const Case cases[] = {
        {TEMPERATURE_DAY, 147, 13750, 250.0}, {TEMPERATURE_DAY, 147, 20000, 250.0}, {TEMPERATURE_DAY, 147, 5500, 100.0},
        {TEMPERATURE_DAY, 147, 0, 0.0},       {TEMPERATURE_DAY, 147, -550, 0.0},    {TEMPERATURE_DAY, 147, NaN, 0.0},
        {TEMPERATURE_DAY, 147, INF, 250.0},   {TEMPERATURE_NIGHT, 147, 2750, 50.0},
        {OIL_DAY, 418, 28000, 200.0},         {OIL_DAY, 418, 14000, 100.0},         {OIL_DAY, 418, 1e9, 200.0},
        {OIL_DAY, 418, -1, 0.0},              {OIL_NIGHT, 418, NaN, 0.0},
        {FUEL_DAY, 425, 5600, 40.0},          {FUEL_DAY, 425, 7000, 40.0},          {FUEL_DAY, 425, 1400, 10.0},
        {FUEL_DAY, 425, -INF, 0.0},           {FUEL_NIGHT, 425, NaN, 0.0},
    };
    power(1.0, 0.0, 0.0);
    needle(TEMPERATURE_DAY); // refreshes the power records for the pressure needles
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "position " << c.position << ", token " << c.token << " = " << c.host_value);
        host.set(c.token, c.host_value);
        EXPECT_EQ(needle(c.position), c.shown);
    }
}

// Power: any battery value but 0, or an alternator value but 0 with the
// engine at 300 rpm or more. Not a number counts as 0 for the switches and
// as too slow for the engine.
TEST_F(PressuresTest, PowerTest)
{
    struct Case {
        double battery, alternator, engine_rpm;
        bool powered;
    };
    const Case cases[] = {
        {1.0, 0.0, 0.0, true},     {0.5, 0.0, 0.0, true},    {-1.0, 0.0, 0.0, true},   {INF, 0.0, 0.0, true},
        {0.0, 1.0, 300.0, true},   {0.0, 1.0, 299.9, false}, {0.0, 0.5, 300.0, true},  {0.0, 1.0, INF, true},
        {0.0, 0.0, 5000.0, false}, {NaN, 0.0, 5000.0, false}, {NaN, 1.0, 300.0, true}, {0.0, NaN, 5000.0, false},
        {0.0, 1.0, NaN, false},    {0.0, 1.0, -INF, false},
    };
    host.set(147, 11000.0); // 200 degrees
    host.set(418, 14000.0); // 100
    host.set(425, 70000.0); // above the fuel scale: 40 with power, 0 without
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "battery " << c.battery << " alternator " << c.alternator << " rpm " << c.engine_rpm);
        power(c.battery, c.alternator, c.engine_rpm);
        host.clear_logs();
        EXPECT_EQ(needle(TEMPERATURE_DAY), c.powered ? 200.0 : 0.0);
        EXPECT_EQ(host.lookups, (std::vector<UINT32>{147, 364, 363, 390}));
        host.clear_logs();
        EXPECT_EQ(needle(OIL_DAY), c.powered ? 100.0 : 0.0);
        EXPECT_EQ(needle(FUEL_DAY), c.powered ? 40.0 : 0.0);
        EXPECT_EQ(host.lookups, (std::vector<UINT32>{418, 425})) << "the pressure needles read the power records as they stand";
    }
}

// The pressure needles see the power values of the last refresh: the gauge
// callback's, or the temperature callback's.
TEST_F(PressuresTest, PressureNeedlesUseTheLastRefresh)
{
    host.set(418, 14000.0);
    power(1.0, 0.0, 0.0);
    pressures_gauge.gauge_callback(&pressures_gauge, PANEL_SERVICE_PRE_UPDATE, 0);
    power(0.0, 0.0, 0.0); // switched off, not yet looked up
    EXPECT_EQ(needle(OIL_DAY), 100.0);
    needle(TEMPERATURE_NIGHT);
    EXPECT_EQ(needle(OIL_DAY), 0.0);
    power(1.0, 0.0, 0.0);
    EXPECT_EQ(needle(OIL_NIGHT), 0.0);
    pressures_gauge.gauge_callback(&pressures_gauge, PANEL_SERVICE_PRE_UPDATE, 0);
    EXPECT_EQ(needle(OIL_NIGHT), 100.0);
}

// The needles and the lights decide on the same switches with different
// boundaries: 300 rpm counts for the needles, only above 300 for the lights;
// any non-zero switch for the needles, exactly 1 for the lights.
TEST_F(PressuresTest, NeedlePowerAgainstBacklighting)
{
    struct Case {
        double battery, alternator, engine_rpm;
        bool needles_powered, night;
    };
    const Case cases[] = {
        {0.0, 1.0, 300.0, true, false}, {0.0, 1.0, 300.001, true, true}, {0.5, 0.0, 0.0, true, false},
        {2.0, 0.0, 0.0, true, false},   {0.0, 2.0, 2000.0, true, false}, {1.0, 0.0, 0.0, true, true},
        {0.0, 1.0, 299.0, false, false}, {0.0, 0.0, 2000.0, false, false},
    };
    host.set(TOKEN_PANEL_LIGHTS, 1.0);
    host.set(425, 2800.0); // 20
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "battery " << c.battery << " alternator " << c.alternator << " rpm " << c.engine_rpm);
        power(c.battery, c.alternator, c.engine_rpm);
        host.update();
        const std::map<UINT32, double> values = module_test::callback_values(host.gauge(pressures_gauge));
        EXPECT_EQ(values.at(FUEL_NIGHT), c.needles_powered ? 20.0 : 0.0);
        EXPECT_EQ(values.at(FUEL_DAY), c.needles_powered ? 20.0 : 0.0);
        EXPECT_EQ(hidden(pressures_gauge, FUEL_NIGHT), !c.night);
        EXPECT_EQ(hidden(pressures_gauge, FUEL_DAY), c.night);
    }
}

// Three tooltip areas with a one-pixel line between them: row 150, and
// column 175 below it; nothing from x 345 or y 345 on.
TEST(Pressures, TooltipAreas)
{
    ModuleHost host(gauges1_module());
    const velko::GaugeState& pressures = host.gauge(pressures_gauge);
    struct Case {
        SINT32 x, y;
        UINT32 help_id; // 0: in no area
    };
    const Case cases[] = {
        {0, 0, 0xAB4F},     {344, 149, 0xAB4F}, {175, 100, 0xAB4F}, {175, 149, 0xAB4F},
        {10, 150, 0},       {175, 150, 0},      {344, 150, 0},
        {0, 151, 0xAB4E},   {174, 344, 0xAB4E}, {100, 340, 0xAB4E},
        {175, 151, 0},      {175, 200, 0},      {175, 344, 0},
        {176, 151, 0xAB2C}, {344, 344, 0xAB2C}, {200, 300, 0xAB2C},
        {345, 100, 0},      {346, 100, 0},      {100, 345, 0},      {348, 348, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.host.hover(pressures, c.x, c.y).help_id, c.help_id) << "at " << c.x << "," << c.y;
        EXPECT_EQ(module_test::in_inner_area(pressures, c.x, c.y), c.help_id != 0) << "at " << c.x << "," << c.y;
    }
}

} // namespace
} // namespace gauges1_test
