// The first instrument module as a whole: its gauge table, the values common
// to its gauge headers, the generic routines, the backlighting of each of its
// four lit gauges, and every callback under hostile host values.
#include "gauges1_support.h"

namespace gauges1_test {
namespace {

TEST(Gauges1Module, GaugeTableInOrder)
{
    EXPECT_EQ(Linkage.module_id, UINT32(MODULE_ID_GAUGES));
    const std::vector<std::string> names = {"Velkoairspeed", "Velkopressures", "Velkoaltimeter", "Velkotachometer"};
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(Linkage.gauge_table[i], nullptr);
        EXPECT_EQ(Linkage.gauge_table[i]->gauge_name, names[i]);
    }
    EXPECT_EQ(Linkage.gauge_table[names.size()], nullptr);
}

TEST(Gauges1Module, HeadersShareTheCommonValues)
{
    for (GAUGEHDR* gauge : {&airspeed_gauge, &pressures_gauge, &altimeter_gauge, &tachometer_gauge}) {
        SCOPED_TRACE(gauge->gauge_name);
        expect_common_header(*gauge, gauge->gauge_name, 100);
        EXPECT_NE(gauge->gauge_callback, nullptr);
    }
}

// Whichever header the host calls through, the routines reach the root of
// the airspeed indicator and pass the host's answer on.
TEST_F(Gauges1Test, RoutinesOfEveryHeaderActOnTheAirspeedRoot)
{
    using module_test::ListCall;
    PELEMENT_HEADER airspeed_root = gauge_root(&airspeed_gauge);
    host.list_result = 0x5A5A;
    for (GAUGEHDR* gauge : {&pressures_gauge, &altimeter_gauge, &tachometer_gauge}) {
        SCOPED_TRACE(gauge->gauge_name);
        UINT32 update_result = 0, install_result = 0;
        std::vector<ListCall> calls = module_test::list_calls(host.host.call(host.gauge(*gauge), velko::Routine::update, 0, &update_result));
        const std::vector<ListCall> install_calls =
            module_test::list_calls(host.host.call(host.gauge(*gauge), velko::Routine::install, 0xFFFFFFFFu, &install_result));
        calls.insert(calls.end(), install_calls.begin(), install_calls.end());
        EXPECT_EQ(update_result, 0x5A5Au);
        EXPECT_EQ(install_result, 0x5A5Au);
        EXPECT_EQ(calls, (std::vector<ListCall>{{"element_list_update", airspeed_root, 0},
                                                {"element_list_install", airspeed_root, 0xFFFFFFFFu}}));
    }
}

// Each gauge applies the rule with its own layer size and engine source.
struct LitGauge {
    GAUGEHDR* gauge;
    UINT32 layer_size;
    std::vector<UINT32> lookups;
};

class Gauges1Backlighting : public Gauges1Test, public ::testing::WithParamInterface<LitGauge> {};

TEST_P(Gauges1Backlighting, ShowsOneLayer)
{
    const LitGauge& lit = GetParam();
    GAUGEHDR& gauge = *lit.gauge;
    const UINT32 positions = UINT32(chain_of(gauge).size());
    ASSERT_EQ(positions, 2 * lit.layer_size + 1);

    struct Case {
        double panel_lights, battery, alternator, engine_rpm;
        bool night;
    };
    const Case cases[] = {
        {1.0, 1.0, 0.0, 0.0, true},
        {1.0, 0.0, 1.0, 300.001, true},
        {1.0, 0.0, 1.0, 300.0, false},
        {0.5, 1.0, 1.0, 2000.0, false},
        {1.0, 0.5, 0.0, 2000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lights " << c.panel_lights << " battery " << c.battery << " alternator "
                                          << c.alternator << " rpm " << c.engine_rpm);
        host.set(TOKEN_PANEL_LIGHTS, c.panel_lights);
        host.set(TOKEN_BATTERY, c.battery);
        host.set(TOKEN_ALTERNATOR, c.alternator);
        host.set(TOKEN_ENGINE_RPM, c.engine_rpm);
        tachometer_rpm = c.engine_rpm; // the tachometer's needle has run with this speed
        host.clear_logs();
        gauge.gauge_callback(&gauge, PANEL_SERVICE_PRE_UPDATE, 0);
        EXPECT_EQ(host.lookups, lit.lookups);
        for (UINT32 position = 1; position < positions; ++position) {
            const bool night_element = position <= lit.layer_size;
            EXPECT_EQ(hidden(gauge, position), night_element != c.night) << "position " << position;
        }
        EXPECT_FALSE(hidden(gauge, 0));
    }

    host.clear_logs();
    gauge.gauge_callback(&gauge, PANEL_SERVICE_POST_UPDATE, 0);
    EXPECT_TRUE(host.lookups.empty());
}

INSTANTIATE_TEST_SUITE_P(, Gauges1Backlighting,
                         ::testing::Values(LitGauge{&airspeed_gauge, 2, {10, 364, 363, 390}},
                                           LitGauge{&pressures_gauge, 4, {10, 364, 363, 390}},
                                           LitGauge{&altimeter_gauge, 6, {10, 364, 363, 390}},
                                           LitGauge{&tachometer_gauge, 8, {10, 364, 363}}),
                         [](const auto& info) { return std::string(info.param.gauge->gauge_name); });

// Every callback returns, within its gauge's range, and the hour meter's
// counters stay whole numbers within theirs, over long seeded runs.
TEST_F(Gauges1Property, EveryCallbackStaysInItsRangeUnderHostileValues)
{
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        property::run_hostile(gauges1_module(), seed, property::property_updates(50000), GAUGES1_TOKENS, gauges1_rules(),
                              [](const ModuleHost&) { return hour_meter_state(); });
        ModuleStateGuard::reset_tachometer();
    }
}

} // namespace
} // namespace gauges1_test
