// The altimeter: its records, the three pointers' values (and their wrap,
// which must end for every altitude), the setting drum's limits and the
// knob's click areas.
#include <cstdint>
#include <cstring>

#include "altimeter.h"
#include "gauges1_support.h"

namespace gauges1_test {
namespace {

const std::vector<Failure> ALTIMETER_FAILURES = {{20, FAIL_ACTION_ZERO}, {7, FAIL_ACTION_FREEZE}};

enum : UINT32 {
    DRUM_NIGHT = 1, DISC_NIGHT = 3, TEN_THOUSANDS_NIGHT = 4, THOUSANDS_NIGHT = 5, HUNDREDS_NIGHT = 6,
    DRUM_DAY = 7, DISC_DAY = 9, TEN_THOUSANDS_DAY = 10, THOUSANDS_DAY = 11, HUNDREDS_DAY = 12,
};

TEST(Altimeter, Records)
{
    expect_chain(altimeter_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x3000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_MOVING_IMAGE, 0x3200, 266, 161, 0x7, ALTIMETER_FAILURES},
        {ELEMENT_TYPE_ICON, 0x3207, 6, 26, 0x7, {}},
        {ELEMENT_TYPE_NEEDLE, 0x3204, 175, 175, 0x40000087, ALTIMETER_FAILURES, 86, 86, 0.0},
        {ELEMENT_TYPE_NEEDLE, 0x3210, 175, 175, 0x40000087, ALTIMETER_FAILURES, 19, 17, 0.0},
        {ELEMENT_TYPE_NEEDLE, 0x320D, 175, 175, 0x40000087, ALTIMETER_FAILURES, 46, 14, 0.0},
        {ELEMENT_TYPE_NEEDLE, 0x320A, 175, 175, 0x40000087, ALTIMETER_FAILURES, 42, 12, 0.0},
        {ELEMENT_TYPE_MOVING_IMAGE, 0x3100, 266, 161, 0x3, ALTIMETER_FAILURES},
        {ELEMENT_TYPE_ICON, 0x3107, 6, 26, 0x3, {}},
        {ELEMENT_TYPE_NEEDLE, 0x3104, 175, 175, 0x83, ALTIMETER_FAILURES, 86, 86, 0.0},
        {ELEMENT_TYPE_NEEDLE, 0x3110, 175, 175, 0x83, ALTIMETER_FAILURES, 19, 17, 0.0},
        {ELEMENT_TYPE_NEEDLE, 0x310D, 175, 175, 0x83, ALTIMETER_FAILURES, 46, 14, 0.0},
        {ELEMENT_TYPE_NEEDLE, 0x310A, 175, 175, 0x83, ALTIMETER_FAILURES, 42, 12, 0.0},
    });
    expect_module_elements(altimeter_gauge);
    EXPECT_STREQ(altimeter_gauge.gauge_name, "Velkoaltimeter");

    for (UINT32 position : {DRUM_NIGHT, DRUM_DAY}) {
        const auto& drum = element_as<ELEMENT_MOVING_IMAGE>(altimeter_gauge, position);
        EXPECT_EQ(drum.y.source_var.id, 76u);
        EXPECT_EQ(drum.y.min, 28.1);
        EXPECT_EQ(drum.y.max, 31.5);
    }
    EXPECT_EQ(element_as<ELEMENT_MOVING_IMAGE>(altimeter_gauge, DRUM_NIGHT).y.update_cb,
              element_as<ELEMENT_MOVING_IMAGE>(altimeter_gauge, DRUM_DAY).y.update_cb);
    EXPECT_EQ(altimeter_setting_min, 28.1);
    EXPECT_EQ(altimeter_setting_max, 31.5);

    // One table for all eight needles; the disc turns with the ten-thousand-foot pointer.
    const auto& hundreds = element_as<ELEMENT_NEEDLE>(altimeter_gauge, HUNDREDS_DAY);
    EXPECT_EQ(table_of(hundreds), (std::vector<TablePoint>{{173, 61, 0}, {237, 85, 100}, {275, 140, 200}, {275, 207, 300},
                                                          {235, 260, 400}, {172, 281, 500}, {109, 260, 600}, {70, 206, 700},
                                                          {69, 139, 800}, {109, 85, 900}, {173, 61, 999}}));
    for (UINT32 position : {DISC_NIGHT, TEN_THOUSANDS_NIGHT, THOUSANDS_NIGHT, HUNDREDS_NIGHT, DISC_DAY, TEN_THOUSANDS_DAY, THOUSANDS_DAY}) {
        EXPECT_EQ(element_as<ELEMENT_NEEDLE>(altimeter_gauge, position).nonlinearity, hundreds.nonlinearity) << "position " << position;
    }
    const auto callback = [](UINT32 position) { return element_as<ELEMENT_NEEDLE>(altimeter_gauge, position).update_cb; };
    EXPECT_EQ(callback(DISC_NIGHT), callback(TEN_THOUSANDS_NIGHT));
    EXPECT_EQ(callback(DISC_DAY), callback(TEN_THOUSANDS_DAY));
    EXPECT_EQ(callback(TEN_THOUSANDS_NIGHT), callback(TEN_THOUSANDS_DAY));
    EXPECT_EQ(callback(THOUSANDS_NIGHT), callback(THOUSANDS_DAY));
    EXPECT_EQ(callback(HUNDREDS_NIGHT), callback(HUNDREDS_DAY));
    EXPECT_NE(callback(HUNDREDS_DAY), callback(THOUSANDS_DAY));

    expect_mouse_rects(altimeter_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 0, 0, 345, 276, CURSOR_NONE, 0xAB07, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 79, 277, 266, 68, CURSOR_NONE, 0xAB07, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 23, 277, 78, 68, CURSOR_NONE, 0xAB3A, 0, 0},
        {MOUSE_RECT_CHILD_EVENT, 0, 0, 27, 68, CURSOR_DOWNARROW, 0, 0x20200000, 0x1015C},
        {MOUSE_RECT_CHILD_EVENT, 28, 0, 27, 68, CURSOR_UPARROW, 0, 0x20200000, 0x1015B},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

// 0 to 999 is one clockwise turn from straight up, 35 to 37 degrees per 100.
TEST(Altimeter, TableMakesOneTurn)
{
    const auto& hundreds = element_as<ELEMENT_NEEDLE>(altimeter_gauge, HUNDREDS_DAY);
    EXPECT_NEAR(needle_degrees(hundreds, 0), -90.0, 1.5);
    EXPECT_NEAR(needle_degrees(hundreds, 999) - needle_degrees(hundreds, 0), 360.0, 1e-9);
    EXPECT_NEAR(needle_degrees(hundreds, 500), 90.0, 2.5);
    expect_clockwise_sweep(hundreds, 34.5, 37.5);
}

// The wrap exactly as "while v >= 1000, subtract 1000", for reference.
template <typename Real>
Real subtract_turns_loop(Real v, Real turn)
{
    while (v >= turn) {
        v -= turn;
    }
    return v;
}

template <typename Real>
bool same_bits(Real a, Real b)
{
    return std::memcmp(&a, &b, sizeof(Real)) == 0;
}

class AltimeterTest : public Gauges1Test {
protected:
    double pointer(UINT32 position)
    {
        auto& element = element_as<ELEMENT_NEEDLE>(altimeter_gauge, position);
        return element.update_cb(&element);
    }
    double drum(UINT32 position, double setting)
    {
        auto& element = element_as<ELEMENT_MOVING_IMAGE>(altimeter_gauge, position);
        element.y.source_var.var_value.n = setting; // as the host fills it
        return element.y.update_cb(&element);
    }
};

TEST_F(AltimeterTest, PointerValues)
{
    struct Case {
        double altitude, hundreds, thousands, ten_thousands;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {999, 999, 99.9, 9.99},
        {1000, 0, 100, 10},
        {12345, 345, 234.5, 123.45},
        {9999, 999, 999.9, 99.99},
        {10000, 0, 0, 100},
        {20000, 0, 0, 200},
        {-200, -200, -20, -2},
        {9999999, 999, 999.9, 99999.99},
        {1e7, 0, 0, 100000},
        {1e9, 0, 0, 100000},
        {NaN, NaN, NaN, NaN},
        {-INF, -INF, -INF, -INF},
        {INF, 0, 0, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "altitude " << c.altitude);
        host.set(74, c.altitude);
        for (UINT32 layer : {0u, 6u}) {
            host.clear_logs();
            const double hundreds = pointer(HUNDREDS_NIGHT + layer);
            const double thousands = pointer(THOUSANDS_NIGHT + layer);
            const double ten_thousands = pointer(TEN_THOUSANDS_NIGHT + layer);
            const double disc = pointer(DISC_NIGHT + layer);
            EXPECT_EQ(host.lookups, (std::vector<UINT32>{74, 74, 74, 74}));
            if (std::isnan(c.altitude)) {
                EXPECT_TRUE(std::isnan(hundreds) && std::isnan(thousands) && std::isnan(ten_thousands) && std::isnan(disc));
                continue;
            }
            EXPECT_DOUBLE_EQ(hundreds, c.hundreds);
            if (std::isinf(c.altitude)) {
                EXPECT_EQ(thousands, c.thousands);
                EXPECT_EQ(ten_thousands, c.ten_thousands);
            } else {
                EXPECT_NEAR(thousands, c.thousands, 1e-9);
                EXPECT_NEAR(ten_thousands, c.ten_thousands, 1e-9);
            }
            EXPECT_EQ(disc, ten_thousands);
        }
    }
}

// Where the plain loop ends, the wrap gives its result bit for bit; the
// values cover many magnitudes, fractions, and the neighbours of whole turns.
TEST(AltimeterWrap, AgreesWithTheLoop)
{
    std::vector<double> values = {0.0, -0.0, 999.9999999999999, 1000.0, 1000.0000000000001, 1999.9999999999998, 2000.0,
                                  -1000.0, 1e-300, 123456.789, 99999.99};
    for (double whole : {1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 12345000.0, 987654000.0}) {
        values.push_back(whole);
        values.push_back(std::nextafter(whole, 0.0));
        values.push_back(std::nextafter(whole, INF));
    }
    uint64_t state = 0x9E3779B97F4A7C15u; // a fixed sequence, the same on every platform
    for (int i = 0; i < 400; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double fraction = double(state >> 11) / double(uint64_t(1) << 53); // [0, 1)
        values.push_back(std::pow(10.0, 9.0 * fraction)); // 1 to 1e9 feet
    }
    for (double v : values) {
        EXPECT_TRUE(same_bits(remove_whole_turns(v, 1000.0), subtract_turns_loop(v, 1000.0))) << std::hexfloat << v;
    }
}

// In float, rounding makes the loop take off more or less than one turn per
// step long before it takes too long to run (from 2^27; above 2^34 a step
// no longer changes the value at all): so the binade arithmetic of the wrap is
// checked against the loop itself, in every binade, at its ends, at ties,
// and at odd and even last bits.
TEST(AltimeterWrap, AgreesWithTheLoopWhereRoundingChangesTheStep)
{
    for (int exponent = 9; exponent < 34; ++exponent) {
        const float base = std::ldexp(1.0f, exponent);
        const float unit = std::ldexp(1.0f, exponent - 23);
        for (float v : {base, base + unit, base + 2 * unit, base + 3 * unit, 1.5f * base, 1.5f * base + unit,
                        1.3f * base, 1.7f * base + unit, std::nextafter(2 * base, 0.0f), std::nextafter(2 * base, 0.0f) - unit}) {
            const float expected = subtract_turns_loop(v, 1000.0f);
            EXPECT_TRUE(same_bits(remove_whole_turns(v, 1000.0f), expected))
                << std::hexfloat << v << " gives " << remove_whole_turns(v, 1000.0f) << ", the loop " << expected;
        }
    }
}

// Below 2^23 in float every subtraction of a whole turn is exact, and the
// wrap takes the remainder in one step: checked against the loop across the
// whole of that range (every 4099th float, so every binade), at its upper
// end, and next to every whole number of turns a binade starts with.
TEST(AltimeterWrap, OneStepRemainderAgreesWithTheLoop)
{
    std::vector<float> values;
    const float top = std::ldexp(1.0f, 23);
    for (uint32_t bits = 0x447A0000u; bits < 0x4B000000u; bits += 4099) { // 1000 up to 2^23
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    for (float v = 1000.0f; v < top; v *= 2.0f) {
        const float turns = std::floor(v / 1000.0f) * 1000.0f;
        for (float near : {turns, turns + 1000.0f}) {
            values.push_back(near);
            values.push_back(std::nextafter(near, 0.0f));
            values.push_back(std::nextafter(near, top));
        }
    }
    values.push_back(std::nextafter(top, 0.0f));
    values.push_back(top);
    for (float v : values) {
        EXPECT_TRUE(same_bits(remove_whole_turns(v, 1000.0f), subtract_turns_loop(v, 1000.0f))) << std::hexfloat << v;
    }
    // A turn that is not a whole number keeps to the stepwise wrap.
    for (float v : {1.0f, 7.3f, 1234.5f, 99999.9f}) {
        EXPECT_TRUE(same_bits(remove_whole_turns(v, 0.7f), subtract_turns_loop(v, 0.7f))) << std::hexfloat << v;
    }
}

// Where the loop would never end, the wrap ends: +infinity gives 0, a finite
// value the exact remainder.
TEST(AltimeterWrap, EndsWhereTheLoopNeverWould)
{
    EXPECT_EQ(remove_whole_turns(INF, 1000.0), 0.0);
    for (double v : {std::nextafter(std::ldexp(1.0, 63), INF), std::ldexp(1.0, 64), 1e20, 1e300, std::numeric_limits<double>::max()}) {
        EXPECT_EQ(v - 1000.0, v) << "the loop would not end for " << v;
        EXPECT_EQ(remove_whole_turns(v, 1000.0), std::fmod(v, 1000.0)) << v;
    }
    EXPECT_TRUE(std::isnan(remove_whole_turns(NaN, 1000.0)));
    EXPECT_EQ(remove_whole_turns(-INF, 1000.0), -INF);
    // In float the loop stops moving just above 2^34; at 2^34 it still ends.
    const float stuck = std::nextafter(std::ldexp(1.0f, 34), INFINITY);
    EXPECT_EQ(stuck - 1000.0f, stuck);
    EXPECT_EQ(remove_whole_turns(stuck, 1000.0f), std::fmod(stuck, 1000.0f));
    const float last = std::ldexp(1.0f, 34);
    EXPECT_TRUE(same_bits(remove_whole_turns(last, 1000.0f), subtract_turns_loop(last, 1000.0f)));
    EXPECT_EQ(remove_whole_turns(INFINITY, 1000.0f), 0.0f);
}

TEST_F(AltimeterTest, PointersEndForHugeAltitudes)
{
    for (double altitude : {1e17, 1e20, 1e300, std::numeric_limits<double>::max(), INF}) {
        SCOPED_TRACE(::testing::Message() << "altitude " << altitude);
        host.set(74, altitude);
        const double hundreds = pointer(HUNDREDS_DAY);
        const double thousands = pointer(THOUSANDS_DAY);
        EXPECT_GE(hundreds, 0.0);
        EXPECT_LT(hundreds, 1000.0);
        EXPECT_GE(thousands, 0.0);
        EXPECT_LT(thousands, 1000.0);
        EXPECT_EQ(pointer(TEN_THOUSANDS_DAY), 100000.0);
    }
}

TEST_F(AltimeterTest, SettingDrumWithinItsRange)
{
    struct Case {
        double setting, shown;
    };
    const Case cases[] = {
        {29.92, 29.92}, {28.1, 28.1}, {31.5, 31.5}, {27.5, 28.1}, {32.0, 31.5}, {std::nextafter(28.1, 0.0), 28.1},
        {std::nextafter(31.5, 40.0), 31.5}, {0.0, 28.1}, {-INF, 28.1}, {INF, 31.5}, {NaN, 28.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "setting " << c.setting);
        EXPECT_EQ(drum(DRUM_NIGHT, c.setting), c.shown);
        EXPECT_EQ(drum(DRUM_DAY, c.setting), c.shown);
    }
    EXPECT_TRUE(host.lookups.empty()) << "the drum reads what the host placed in its element";
}

// The knob: the left half turns the setting down, the right half up, while
// the button is held; column 50 between them belongs to neither.
TEST(Altimeter, KnobClickAreas)
{
    ModuleHost host(gauges1_module());
    const velko::GaugeState& altimeter = host.gauge(altimeter_gauge);
    struct Case {
        SINT32 x, y;
        UINT32 event_id; // 0: no click area
        SINT32 cursor;
        UINT32 help_id;
    };
    const Case cases[] = {
        {23, 277, 0x1015C, CURSOR_DOWNARROW, 0xAB3A}, {49, 344, 0x1015C, CURSOR_DOWNARROW, 0xAB3A},
        {30, 300, 0x1015C, CURSOR_DOWNARROW, 0xAB3A}, {50, 300, 0, CURSOR_NONE, 0xAB3A},
        {51, 277, 0x1015B, CURSOR_UPARROW, 0xAB3A},   {77, 344, 0x1015B, CURSOR_UPARROW, 0xAB3A},
        {78, 300, 0, CURSOR_NONE, 0xAB3A},            {22, 300, 0, CURSOR_NONE, 0},
        {30, 275, 0, CURSOR_NONE, 0xAB07},            {30, 276, 0, CURSOR_NONE, 0},
        {100, 276, 0, CURSOR_NONE, 0},                {100, 277, 0, CURSOR_NONE, 0xAB07},            {30, 345, 0, CURSOR_NONE, 0},
        {200, 300, 0, CURSOR_NONE, 0xAB07},           {200, 100, 0, CURSOR_NONE, 0xAB07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y);
        EXPECT_EQ(host.host.hover(altimeter, c.x, c.y).help_id, c.help_id);
        const velko::MouseArea* area = host.host.click_area(altimeter, c.x, c.y);
        if (c.event_id == 0) {
            EXPECT_EQ(area, nullptr);
            continue;
        }
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->rect->rect_type, UINT32(MOUSE_RECT_CHILD_EVENT));
        EXPECT_EQ(area->rect->event_id, c.event_id);
        EXPECT_EQ(area->rect->cursor, c.cursor);
        EXPECT_EQ(area->rect->mouse_flags, MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT);
    }
}

// The pointers' wrap and the ten-thousand-foot limit for the values that
// break a subtraction loop, with the exact results the wrap must give.
TEST_F(Gauges1Property, AltimeterPointersForValuesThatBreakTheWrap)
{
    ModuleHost host(gauges1_module());
    property::Watchdog watchdog;
    auto& hundreds = element_as<ELEMENT_NEEDLE>(altimeter_gauge, HUNDREDS_DAY);
    auto& thousands = element_as<ELEMENT_NEEDLE>(altimeter_gauge, THOUSANDS_DAY);
    auto& ten_thousands = element_as<ELEMENT_NEEDLE>(altimeter_gauge, TEN_THOUSANDS_DAY);
    struct Case {
        double altitude;
        double hundreds, thousands, ten_thousands;
    };
    const Case cases[] = {
        {INF, 0.0, 0.0, 100000.0},
        {-INF, -INF, -INF, -INF},
        {1e308, std::fmod(1e308, 1000.0), std::fmod(1e308 * 0.1, 1000.0), 100000.0},
        {-1e308, -1e308, -1e308 * 0.1, -1e308 * 0.01},
        {std::numeric_limits<double>::max(), std::fmod(std::numeric_limits<double>::max(), 1000.0),
         std::fmod(std::numeric_limits<double>::max() * 0.1, 1000.0), 100000.0},
        {-0.0, -0.0, -0.0, -0.0},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min(), 0.0, 0.0},
        {1e20, std::fmod(1e20, 1000.0), std::fmod(1e20 * 0.1, 1000.0), 100000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("altitude " + property::exact(c.altitude));
        host.set(74, c.altitude);
        watchdog.beat([&host] { return property::describe(host, {TOKEN_ALTITUDE}); });
        const double h = hundreds.update_cb(&hundreds);
        const double t = thousands.update_cb(&thousands);
        const double tt = ten_thousands.update_cb(&ten_thousands);
        EXPECT_EQ(h, c.hundreds);
        EXPECT_EQ(std::signbit(h), std::signbit(c.hundreds));
        EXPECT_EQ(t, c.thousands);
        EXPECT_EQ(tt, c.ten_thousands);
    }
    host.set(74, NaN);
    EXPECT_TRUE(std::isnan(hundreds.update_cb(&hundreds)));
    EXPECT_TRUE(std::isnan(thousands.update_cb(&thousands)));
    EXPECT_TRUE(std::isnan(ten_thousands.update_cb(&ten_thousands)));
}

} // namespace
} // namespace gauges1_test
