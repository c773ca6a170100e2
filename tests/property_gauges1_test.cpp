// The first instrument module against hostile host values: every callback
// returns, within its gauge's range, and the hour meter's counters stay
// whole numbers within theirs, over long seeded runs.
#include <cmath>

#include "gauges1_module.h"
#include "property_support.h"

namespace {

using property::INF;
using property::one_of;
using property::within;

// Every token the module reads.
const std::vector<UINT32> GAUGES1_TOKENS = {5, 10, 61, 74, 76, 147, 363, 364, 390, 418, 425};

const double BELOW_ONE_TURN = std::nextafter(1000.0, 0.0);

std::vector<property::GaugeRules> gauges1_rules()
{
    return {
        {&airspeed_gauge, {{{2, 4}, 0, "airspeed needle", within(0.0, 200.0)}}},
        {&pressures_gauge,
         {
             {{2, 6}, 0, "fuel pressure needle", within(0.0, 40.0)},
             {{3, 7}, 0, "oil pressure needle", within(0.0, 200.0)},
             {{4, 8}, 0, "oil temperature needle", within(0.0, 250.0)},
         }},
        {&altimeter_gauge,
         {
             {{1, 7}, 1, "setting drum", within(28.1, 31.5)},
             // No lower limit on the pointers; NaN passes through them.
             {{3, 9, 4, 10}, 0, "ten-thousand-foot pointer and disc", within(-INF, 100000.0, true)},
             {{5, 11}, 0, "thousand-foot pointer", within(-INF, BELOW_ONE_TURN, true)},
             {{6, 12}, 0, "hundred-foot pointer", within(-INF, BELOW_ONE_TURN, true)},
         }},
        {&tachometer_gauge,
         {
             {{1, 9}, 1, "drum 1", within(0.0, 1e15, false, true)},
             {{2, 10, 3, 11, 4, 12}, 1, "drums 2 to 4", within(0.0, 8.0, false, true)},
             {{5, 13}, 1, "drum 5", within(0.0, 9.0, false, true)},
             {{6, 14}, 1, "running indicator", within(0.0, 8.0, false, true)},
             // No lower limit; NaN passes through.
             {{8, 16}, 0, "tachometer needle", within(-INF, 3500.0, true)},
         }},
    };
}

// The hour meter as the tachometer keeps it, checked after each update. The
// turns may stand at 5 and drum 4 at 9 until the next call of the drum
// callback that sets them back.
std::string hour_meter_state(const FakePanels&)
{
    struct Counter {
        const char* name;
        double value;
        double max;
    };
    const Counter counters[] = {
        {"run_indicator_step", run_indicator_step, 8.0}, {"run_indicator_turns", run_indicator_turns, 5.0},
        {"hour_drum_5", hour_drum_5, 9.0},               {"hour_drum_4", hour_drum_4, 9.0},
        {"hour_drum_3", hour_drum_3, 9.0},               {"hour_drum_2", hour_drum_2, 9.0},
        {"hour_drum_1", hour_drum_1, 1e15},
    };
    for (const Counter& c : counters) {
        if (!(c.value >= 0.0 && c.value <= c.max && c.value == std::trunc(c.value))) {
            return std::string(c.name) + " is " + property::exact(c.value);
        }
    }
    if (!(hour_meter_seconds >= 0.0 && hour_meter_seconds <= 5.0)) {
        return "hour_meter_seconds is " + property::exact(hour_meter_seconds);
    }
    if (hour_meter_started != 1) {
        return "hour_meter_started is " + std::to_string(hour_meter_started);
    }
    if (!(std::isnan(tachometer_rpm) || tachometer_rpm <= 3500.0)) {
        return "tachometer_rpm is " + property::exact(tachometer_rpm);
    }
    return "";
}

class Gauges1Property : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        tachometer_rpm = 0.0;
        hour_meter_started = 0;
        hour_meter_prev_seconds = hour_meter_seconds = 0.0;
        run_indicator_step = run_indicator_turns = 0.0;
        hour_drum_5 = hour_drum_4 = hour_drum_3 = hour_drum_2 = hour_drum_1 = 0.0;
    }
};

TEST_F(Gauges1Property, EveryCallbackStaysInItsRangeUnderHostileValues)
{
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        property::run_hostile(seed, property::property_updates(50000), GAUGES1_TOKENS, gauges1_rules(), hour_meter_state);
        reset();
    }
}

// A clock that counts normally while every other value is hostile keeps the
// meter running, so that its counters reach their carries under the same
// checks.
TEST_F(Gauges1Property, HourMeterStaysWholeWithARunningClockAndHostileEngine)
{
    FakePanels host;
    property::HostileValues values(7);
    property::Watchdog watchdog;
    const std::vector<property::GaugeRules> rules = gauges1_rules();
    const property::GaugeRules& tachometer = rules[3];
    std::string failure;
    // Start the meter high, so that drum 1 is reached within the run.
    hour_drum_2 = 8.0;
    hour_drum_3 = 8.0;
    hour_drum_4 = 8.0;
    const double start_drum_1 = hour_drum_1;
    for (long second = 0; second < property::property_updates(40000) && failure.empty(); ++second) {
        // Running most of the time; now and then a hostile engine speed or clock.
        host.set(390, values.below(5) == 0 ? values.next() : 2000.0);
        host.set(5, values.below(50) == 0 ? values.next() : double(second % 60));
        watchdog.beat([&host] { return property::describe(host); });
        property::panel_update(host, tachometer_gauge, [&](UINT32 position, int axis, double v) {
            for (const property::ResultRule& rule : tachometer.rules) {
                if (rule.axis == axis && std::find(rule.positions.begin(), rule.positions.end(), position) != rule.positions.end() &&
                    !rule.holds(v) && failure.empty()) {
                    failure = std::string(rule.what) + " returned " + property::exact(v);
                }
            }
        });
        if (failure.empty()) {
            failure = hour_meter_state(host);
        }
        if (!failure.empty()) {
            failure = "second " + std::to_string(second) + ": " + failure + ";" + property::describe(host);
        }
        host.clear_logs();
    }
    EXPECT_EQ(failure, "");
    EXPECT_GT(hour_drum_1, start_drum_1) << "the run carried into drum 1";
}

// The pointers' wrap and the ten-thousand-foot limit for the values that
// break a subtraction loop, with the exact results the wrap must give.
TEST_F(Gauges1Property, AltimeterPointersForValuesThatBreakTheWrap)
{
    FakePanels host;
    property::Watchdog watchdog;
    auto& hundreds = *reinterpret_cast<ELEMENT_NEEDLE*>(find_list_element(gauge_root(&altimeter_gauge), 12));
    auto& thousands = *reinterpret_cast<ELEMENT_NEEDLE*>(find_list_element(gauge_root(&altimeter_gauge), 11));
    auto& ten_thousands = *reinterpret_cast<ELEMENT_NEEDLE*>(find_list_element(gauge_root(&altimeter_gauge), 10));
    struct Case {
        double altitude;
        double hundreds, thousands, ten_thousands;
    };
    const double NaN = property::NaN;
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
        watchdog.beat([&host] { return property::describe(host); });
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
