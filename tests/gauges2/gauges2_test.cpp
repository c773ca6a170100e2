// The second instrument module as a whole: its gauge table, the generic
// routines (the fuel gauge comes first and serves them), and every callback
// under hostile host values: each returns within its gauge's range, the fuel
// percentage is always the last selected tank's quantity (or 0 without
// power), the selector sends only its own events, over long seeded runs.
#include <gtest/gtest.h>

#include <cmath>

#include "gauges2_support.h"

namespace gauges2_test {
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

bool powered(const ModuleHost& host)
{
    auto on = [](double v) { return !std::isnan(v) && v != 0.0; };
    return on(host.get(364)) || (on(host.get(363)) && host.get(390) >= 300.0);
}

TEST(Gauges2Module, GaugeTableInOrder)
{
    EXPECT_EQ(Linkage.module_id, 0x13u);
    EXPECT_EQ(Linkage.flags, 0u);
    EXPECT_EQ(Linkage.module_priority, 0u);
    EXPECT_EQ(Linkage.module_version, 0u);
    const std::vector<std::string> names = {"Velkofuel", "Velkomanpress", "Velkocht", "Velkowiskey", "Velkoinclinometer"};
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(Linkage.gauge_table[i], nullptr);
        EXPECT_STREQ(Linkage.gauge_table[i]->gauge_name, names[i].c_str());
        // Each gauge's background sits at the base of its block of ids.
        EXPECT_EQ(gauge_root(Linkage.gauge_table[i])->resource_id, 0x1000u * UINT32(i + 1));
    }
    EXPECT_EQ(Linkage.gauge_table[names.size()], nullptr);
}

TEST(Gauges2Module, GenericRoutinesServeTheFuelGauge)
{
    using module_test::ListCall;
    ModuleHost host(gauges2_module());
    host.list_result = 77;
    // The routines take no gauge: whichever header they are reached through,
    // they act on the first gauge's root.
    UINT32 install_result = 0, draw_result = 0;
    std::vector<ListCall> calls =
        module_test::list_calls(host.host.call(host.gauge(inclinometer_gauge), velko::Routine::install, 0xFFFFFFFF, &install_result));
    const std::vector<ListCall> draw_calls = module_test::list_calls(host.host.call(host.gauge(wiskey_gauge), velko::Routine::draw, 0, &draw_result));
    calls.insert(calls.end(), draw_calls.begin(), draw_calls.end());
    EXPECT_EQ(install_result, 77u);
    EXPECT_EQ(draw_result, 77u);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (ListCall{"element_list_install", gauge_root(&fuel_gauge), 0xFFFFFFFF}));
    EXPECT_EQ(calls[1], (ListCall{"element_list_plot", gauge_root(&fuel_gauge), 0}));
}

TEST_F(Gauges2Property, EveryCallbackStaysInItsRangeUnderHostileValues)
{
    // fuel_percent after each update, worked out from the inputs: the needles
    // (positions 2 and 4) forget it without power, then the placard
    // (position 5) takes the quantity of the tank the selector reads.
    double expected_percent = 0.0;
    auto fuel_state = [&expected_percent](const ModuleHost& host) -> std::string {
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
            (expected_events == 1 && !(host.key_events[0] == ModuleHost::KeyEvent{0x101A9, 0}))) {
            return "selector sent " + std::to_string(host.key_events.size()) + " events";
        }
        return "";
    };
    const std::vector<property::GaugeRules> rules = {
        {&fuel_gauge,
         {
             // Unclamped: whatever the tank's quantity makes of it, NaN
             // included; the needles run before the placard, so they show
             // the percentage of the update before, or 0.
             {{2, 4}, 0, "quantity needle",
              [&expected_percent](double v) { return std::isnan(v) || v == expected_percent || v == 0.0; }},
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
        property::run_hostile(gauges2_module(), seed, property::property_updates(50000), GAUGES2_TOKENS, rules, fuel_state);
    }
}

} // namespace
} // namespace gauges2_test
