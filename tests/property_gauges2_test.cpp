// The second instrument module against hostile host values: every callback
// returns within its gauge's range, the fuel percentage is always the last
// selected tank's quantity (or 0 without power), the selector sends only its
// own events, over long seeded runs.
#include <cmath>

#include "gauges2_module.h"
#include "property_support.h"

namespace {

using property::INF;
using property::one_of;
using property::within;

// Every token the module reads; 307 as a whole number.
const std::vector<UINT32> GAUGES2_TOKENS = {10, 80, 83, 146, 303, 304, 305, 307, 363, 364, 390, 391};

// The ball: held at ±10 within the normal swing, or the negated bank angle
// beyond ±170 (the infinities included).
bool ball_value(double v)
{
    return (v >= -10.0 && v <= 10.0) || std::fabs(v) >= 170.0;
}

bool powered(const FakePanels& host)
{
    auto on = [](double v) { return !std::isnan(v) && v != 0.0; };
    return on(host.get(364)) || (on(host.get(363)) && host.get(390) >= 300.0);
}

class Gauges2Property : public ::testing::Test {
protected:
    void SetUp() override { fuel_percent = 0.0; }
    void TearDown() override { fuel_percent = 0.0; }
};

TEST_F(Gauges2Property, EveryCallbackStaysInItsRangeUnderHostileValues)
{
    // fuel_percent after each update, worked out from the inputs: the needles
    // (positions 2 and 4) forget it without power, then the placard
    // (position 5) takes the quantity of the tank the selector reads.
    double expected_percent = 0.0;
    auto fuel_state = [&expected_percent](const FakePanels& host) -> std::string {
        if (!powered(host)) {
            expected_percent = 0.0;
        }
        switch (SINT32(host.get(307))) {
        case 1:
        case 2:
            expected_percent = host.get(304) / 80.0 * 100.0;
            break;
        case 3:
            expected_percent = host.get(303) / 80.0 * 100.0;
            break;
        case 6:
            expected_percent = host.get(305) / 20.0 * 100.0;
            break;
        default:
            break;
        }
        const bool same = (std::isnan(expected_percent) && std::isnan(fuel_percent)) || expected_percent == fuel_percent;
        if (!same) {
            return "fuel_percent is " + property::exact(fuel_percent) + ", not " + property::exact(expected_percent);
        }
        // The selector sends 0x101A9 at 1, and nothing else.
        const size_t expected_events = SINT32(host.get(307)) == 1 ? 1 : 0;
        if (host.key_events.size() != expected_events ||
            (expected_events == 1 && !(host.key_events[0] == FakePanels::KeyEvent{0x101A9, 0}))) {
            return "selector sent " + std::to_string(host.key_events.size()) + " events";
        }
        return "";
    };
    const std::vector<property::GaugeRules> rules = {
        {&fuel_gauge,
         {
             // Unclamped: whatever the tank's quantity makes of it, NaN included.
             {{2, 4}, 0, "quantity needle", [](double v) { return std::isnan(v) || v == fuel_percent || v == 0.0; }},
             {{5}, 0, "selector placard", one_of({0.0, 1.0, 2.0})},
         }},
        {&manpress_gauge, {{{2, 4}, 0, "manifold pressure needle", within(10.0, 70.0)}}},
        {&cht_gauge, {{{2, 4}, 0, "cylinder head temperature needle", within(100.0, 700.0)}}},
        {&wiskey_gauge,
         {
             {{1, 2}, 0, "compass card x", within(0.0, 360.0)},
             {{1, 2}, 1, "compass card y", one_of({1.0})},
         }},
        {&inclinometer_gauge, {{{1}, 2, "ball rotation", ball_value}}},
    };
    for (uint64_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expected_percent = fuel_percent = 0.0;
        property::run_hostile(seed, property::property_updates(50000), GAUGES2_TOKENS, rules, fuel_state);
    }
}

// The knob's mouse function reads the selector as a whole number: at any
// value it returns 1 and sends at most the one event of a lettered position.
TEST_F(Gauges2Property, SelectorKnobAtEveryWholeNumber)
{
    MOUSE_FUNCTION knob = nullptr;
    for (const MOUSERECT* rect = fuel_gauge.mouse_rect; rect->rect_type != MOUSE_RECT_EOL; ++rect) {
        if (rect->rect_type == MOUSE_RECT_CHILD_FUNC) {
            knob = rect->mouse_function;
        }
    }
    ASSERT_NE(knob, nullptr);
    FakePanels host;
    property::HostileValues values(21);
    for (int i = 0; i < 20000; ++i) {
        const SINT32 selector = values.next_selector();
        host.set(307, double(selector));
        host.clear_logs();
        PIXPOINT point = {SINT32(values.bits()), SINT32(values.bits())};
        ASSERT_EQ(knob(&point, FLAGS32(values.bits())), 1) << "selector " << selector;
        const UINT32 expected = selector == 2 ? 0x101A9 : selector == 3 ? 0x101A5 : selector == 6 ? 0x101A6 : 0;
        if (expected == 0) {
            ASSERT_TRUE(host.key_events.empty()) << "selector " << selector;
        } else {
            ASSERT_EQ(host.key_events, (std::vector<FakePanels::KeyEvent>{{expected, 0}})) << "selector " << selector;
        }
    }
}

} // namespace
