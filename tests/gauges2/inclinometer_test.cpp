// The ball inclinometer.
#include <gtest/gtest.h>

#include "gauges2_support.h"

namespace gauges2_test {
namespace {


// Checks the ball gauge in two ways: its static records are compared with literal values, and its
// rotation callback is run on chosen bank angles and engine speeds. The behaviour tests go through
// call_ball, which puts both inputs into a ModuleHost, fills the sprite's own rotation variable
// and calls the callback on that sprite. The sprite is the module's static record, so a filled
// bank angle stays in it until the next fill.
ELEMENT_SPRITE& ball() { return element_as<ELEMENT_SPRITE>(inclinometer_gauge, 1); }

// The bank angle reaches the callback through the rotation record and the engine speed through a
// lookup, so the log afterwards must hold the engine token alone. The log is cleared last, so that
// nothing from the set-up counts as a lookup by the callback.
double call_ball(ModuleHost& host, double bank, double engine_rpm)
{
    host.set(TOKEN_BANK_ANGLE, bank);
    host.set(TOKEN_ENGINE_RPM, engine_rpm);
    host.fill(ball().rotation.source_var); // the host fetches the rotation source variable
    host.clear_logs();
    const double value = ball().rotation.update_cb(&ball());
    EXPECT_EQ(host.lookups, (std::vector<UINT32>{TOKEN_ENGINE_RPM}));
    return value;
}

TEST(InclinometerRecords, Header)
{
    expect_common_header(inclinometer_gauge, "Velkoinclinometer", 100);
    EXPECT_EQ(inclinometer_gauge.gauge_callback, nullptr);
}

TEST(InclinometerRecords, ElementChain)
{
    expect_chain(inclinometer_gauge, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x5000, 0, 0, 0x1, {}},
        {ELEMENT_TYPE_SPRITE, 0x5003, 13, 75, 0x1, {{8, FAIL_ACTION_FREEZE}}},
    });
}

TEST(InclinometerRecords, Sprite)
{
    const ELEMENT_SPRITE& s = ball();
    EXPECT_EQ(s.texture_center.x, 48);
    EXPECT_EQ(s.texture_center.y, 8);
    EXPECT_EQ(s.texture_scale_x, 1.05f);
    EXPECT_EQ(s.texture_scale_y, 1.05f);
    // Neither x nor y has a variable or a callback; rotation alone is driven.
    EXPECT_EQ(s.x.source_var.id, 0u);
    EXPECT_EQ(s.x.update_cb, nullptr);
    EXPECT_EQ(s.x.scale, 0.0);
    EXPECT_EQ(s.y.source_var.id, 0u);
    EXPECT_EQ(s.y.update_cb, nullptr);
    EXPECT_EQ(s.y.scale, 0.0);
    EXPECT_EQ(s.rotation.source_var.id, TOKEN_BANK_ANGLE);
    EXPECT_NE(s.rotation.update_cb, nullptr);
    EXPECT_EQ(s.rotation.scale, 2.0);
}

TEST(InclinometerRecords, MouseRectangles)
{
    // The inner rectangle spans y 55 to 100, the lower part of the 100 x 100 background.
    expect_mouse_rects(inclinometer_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_PARENT, 0, 55, 100, 45, CURSOR_NONE, 0xAB61, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

// Banks within 10 either way pass unchanged, larger ones are held at 10 with their sign, and from
// 170 the sign turns over: 169.999 shows 10, but 170 shows -170. Both engine speeds are at or
// above the threshold, so they must give the same result.
TEST(InclinometerBall, BankTable)
{
    struct Case {
        double bank, shown;
    };
    const std::vector<Case> cases = {
        {0.0, 0.0},       {5.0, 5.0},         {-5.0, -5.0},       {10.0, 10.0},     {-10.0, -10.0},
        {10.5, 10.0},     {90.0, 10.0},       {169.5, 10.0},      {169.999, 10.0},  {-10.5, -10.0},
        {-90.0, -10.0},   {-169.5, -10.0},    {-169.999, -10.0},  {170.0, -170.0},  {175.0, -175.0},
        {180.0, -180.0},  {-170.0, 170.0},    {-175.0, 175.0},
        {-180.0, 0.0}, // upside down the other way: centred, unlike 180
        {200.0, -200.0}, {-200.0, 200.0}, // beyond the host's range, still inverted
    };
    ModuleHost host(gauges2_module());
    for (const Case& c : cases) {
        SCOPED_TRACE("bank " + std::to_string(c.bank));
        EXPECT_EQ(call_ball(host, c.bank, 850.0), c.shown);
        EXPECT_EQ(call_ball(host, c.bank, 2400.0), c.shown);
    }
}

// Each bank used here gives a nonzero value in BankTable, so the 0 can come only from the engine
// speed. The threshold itself counts as running, and -850 shows that the sign matters.
TEST(InclinometerBall, CentredUntilTheEngineTurnsAt850)
{
    ModuleHost host(gauges2_module());
    for (double engine_rpm : {849.9, 0.0, -850.0, NaN, -INF}) {
        for (double bank : {5.0, 90.0, -90.0, 180.0, -175.0}) {
            SCOPED_TRACE("engine " + std::to_string(engine_rpm) + ", bank " + std::to_string(bank));
            EXPECT_EQ(call_ball(host, bank, engine_rpm), 0.0);
        }
    }
    EXPECT_EQ(call_ball(host, 5.0, 850.0), 5.0);
    EXPECT_EQ(call_ball(host, 5.0, INF), 5.0);
}

TEST(InclinometerBall, BankThatIsNotANumberCentresTheBall)
{
    // Not a number passes every limit; the host could not turn the ball by it.
    ModuleHost host(gauges2_module());
    // At 2400 rpm the engine test passes, so the 0 comes from the bank value.
    EXPECT_EQ(call_ball(host, NaN, 2400.0), 0.0);
}

} // namespace
} // namespace gauges2_test
