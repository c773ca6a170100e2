// What the tests of the first instrument module add to gauge_records.h and
// module_host.h: the module as the host loads it, the checks of its faces,
// needles and drums, the needle angles as the host maps them, the rules of
// its callbacks' results, and keeping the tests apart (element flags and
// the hour meter are module state).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "gauges1_module.h"
#include "common/mapping.h"
#include "module_host.h"
#include "property_support.h"

namespace gauges1_test {

using namespace gauge_records;
using module_test::ModuleHost;

// The module built from its records: each background at its size, so that
// the whole-gauge mouse areas cover the gauge; every other bitmap 1 x 1.
inline const velko::LoadedModule& gauges1_module()
{
    return module_test::linked_module({{0x1000, {349, 349}}, {0x2000, {349, 349}}, {0x3000, {349, 349}}, {0x4000, {349, 349}}});
}

// A panel of the tachometer alone, for the long runs of the hour meter.
inline const velko::LoadedModule& tachometer_panel() { return module_test::linked_gauge(tachometer_gauge, {{0x4000, {349, 349}}}); }

// Equal as the module must give them: the same double, or both not a number.
inline bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// ---------------------------------------------------------------------------
// Reading the records
// ---------------------------------------------------------------------------

// Every needle, face and drum of the gauge is as this module builds them:
// needles with a callback and no source; faces of one fixed picture; drums
// with a fixed horizontal axis and a vertical callback.
inline void expect_module_elements(GAUGEHDR& gauge)
{
    const std::vector<PELEMENT_HEADER> chain = chain_of(gauge);
    for (size_t position = 0; position < chain.size(); ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        const ELEMENT_HEADER& element = *chain[position];
        if (element.element_type == ELEMENT_TYPE_NEEDLE) {
            const auto& needle = reinterpret_cast<const ELEMENT_NEEDLE&>(element);
            EXPECT_EQ(needle.source_var.id, 0u);
            EXPECT_NE(needle.update_cb, nullptr);
        }
        if (element.element_type == ELEMENT_TYPE_ICON) {
            const auto& icon = reinterpret_cast<const ELEMENT_ICON&>(element);
            EXPECT_EQ(icon.source_var.id, 0u);
            EXPECT_EQ(icon.update_cb, nullptr);
            EXPECT_EQ(icon.switch_type, ICON_SWITCH_TYPE_SET_CUR_ICON);
            EXPECT_EQ(icon.switch_count, 1u);
            EXPECT_EQ(icon.scale, 0.0);
            EXPECT_EQ(icon.offset, 0.0);
        }
        if (element.element_type == ELEMENT_TYPE_MOVING_IMAGE) {
            const auto& drum = reinterpret_cast<const ELEMENT_MOVING_IMAGE&>(element);
            EXPECT_EQ(drum.x.source_var.id, 0u);
            EXPECT_EQ(drum.x.min, 0.0);
            EXPECT_EQ(drum.x.max, 0.0);
            EXPECT_EQ(drum.x.update_cb, nullptr);
            EXPECT_NE(drum.y.update_cb, nullptr);
        }
    }
}

// The needle's angle for a value, as the host maps it: degrees clockwise from
// three o'clock, unwrapped along the table.
inline double needle_degrees(const ELEMENT_NEEDLE& needle, double value)
{
    const velko::NeedleScale scale = velko::needle_scale(needle.nonlinearity, needle.nonlinearity_count, needle.header.position);
    return velko::needle_angle(scale, value);
}

// The table's points turn clockwise (seen from the pivot) in table order,
// each step between the given bounds in degrees.
inline void expect_clockwise_sweep(const ELEMENT_NEEDLE& needle, double min_step, double max_step)
{
    const velko::NeedleScale scale = velko::needle_scale(needle.nonlinearity, needle.nonlinearity_count, needle.header.position);
    for (size_t i = 1; i < scale.angles.size(); ++i) {
        const double step = scale.angles[i] - scale.angles[i - 1];
        EXPECT_GE(step, min_step) << "entry " << i;
        EXPECT_LE(step, max_step) << "entry " << i;
    }
}

// ---------------------------------------------------------------------------
// What the callbacks may return whatever the host's values, and the hour
// meter as the tachometer keeps it (the property runs)
// ---------------------------------------------------------------------------

// Every token the module reads.
inline const std::vector<UINT32> GAUGES1_TOKENS = {5, 10, 61, 74, 76, 147, 363, 364, 390, 418, 425};

inline std::vector<property::GaugeRules> gauges1_rules()
{
    using property::INF;
    using property::within;
    const double below_one_turn = std::nextafter(1000.0, 0.0);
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
             {{5, 11}, 0, "thousand-foot pointer", within(-INF, below_one_turn, true)},
             {{6, 12}, 0, "hundred-foot pointer", within(-INF, below_one_turn, true)},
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
// callback that sets them back. Empty when it holds.
inline std::string hour_meter_state()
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

// ---------------------------------------------------------------------------
// Keeping tests apart: the records and the hour meter are module state.
// ---------------------------------------------------------------------------

// Restores the image flags of the module's elements and zeroes the hour
// meter and tachometer state (as at load), before and after each test.
class ModuleStateGuard {
public:
    ModuleStateGuard() { reset_tachometer(); }
    ~ModuleStateGuard() { reset_tachometer(); }
    ModuleStateGuard(const ModuleStateGuard&) = delete;
    ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;

    static void reset_tachometer()
    {
        tachometer_rpm = 0.0;
        hour_meter_started = 0;
        hour_meter_prev_seconds = 0.0;
        hour_meter_seconds = 0.0;
        run_indicator_step = 0.0;
        run_indicator_turns = 0.0;
        hour_drum_5 = hour_drum_4 = hour_drum_3 = hour_drum_2 = hour_drum_1 = 0.0;
    }

private:
    FlagsGuard flags_{&airspeed_gauge, &pressures_gauge, &altimeter_gauge, &tachometer_gauge};
};

// The property runs: the module as at load before and after each.
class Gauges1Property : public ::testing::Test {
protected:
    ModuleStateGuard state;
};

// A test with the module loaded into the host, as at load.
class Gauges1Test : public ::testing::Test {
protected:
    ModuleStateGuard state;
    ModuleHost host{gauges1_module()};
};

} // namespace gauges1_test
