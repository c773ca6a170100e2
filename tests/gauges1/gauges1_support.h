// What the tests of the first instrument module add to gauge_records.h: the
// checks of its needles, faces and drums, the needle angles as the host maps
// them, and keeping the tests apart (element flags and the hour meter are
// module state).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gauge_records.h"
#include "gauges1_module.h"
#include "mapping.h"

namespace gauges1_test {

using namespace gauge_records;

// Equal as the module must give them: the same double, or both not a number.
inline bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// ---------------------------------------------------------------------------
// Reading the records
// ---------------------------------------------------------------------------

// The chain is exactly the rows (gauge_records::expect_chain_rows), and each
// needle, face and drum is as this module builds them.
inline void expect_chain(GAUGEHDR& gauge, const std::vector<ElementRow>& rows)
{
    expect_chain_rows(gauge, rows, [](const ELEMENT_HEADER& element, const ElementRow& row) {
        if (row.type == ELEMENT_TYPE_NEEDLE) {
            const auto& needle = reinterpret_cast<const ELEMENT_NEEDLE&>(element);
            EXPECT_EQ(needle.needle_pivot.x, row.pivot_x);
            EXPECT_EQ(needle.needle_pivot.y, row.pivot_y);
            EXPECT_EQ(needle.max_degrees_per_second, row.max_degrees_per_second);
            EXPECT_EQ(needle.source_var.id, 0u);
            EXPECT_NE(needle.update_cb, nullptr);
        }
        if (row.type == ELEMENT_TYPE_ICON) { // the faces: one fixed picture
            const auto& icon = reinterpret_cast<const ELEMENT_ICON&>(element);
            EXPECT_EQ(icon.source_var.id, 0u);
            EXPECT_EQ(icon.update_cb, nullptr);
            EXPECT_EQ(icon.switch_type, ICON_SWITCH_TYPE_SET_CUR_ICON);
            EXPECT_EQ(icon.switch_count, 1u);
            EXPECT_EQ(icon.scale, 0.0);
            EXPECT_EQ(icon.offset, 0.0);
        }
        if (row.type == ELEMENT_TYPE_MOVING_IMAGE) { // the drums: a fixed horizontal axis
            const auto& drum = reinterpret_cast<const ELEMENT_MOVING_IMAGE&>(element);
            EXPECT_EQ(drum.x.source_var.id, 0u);
            EXPECT_EQ(drum.x.min, 0.0);
            EXPECT_EQ(drum.x.max, 0.0);
            EXPECT_EQ(drum.x.update_cb, nullptr);
            EXPECT_NE(drum.y.update_cb, nullptr);
        }
    });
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

// A test with the fake host installed and the module as at load.
class Gauges1Test : public ::testing::Test {
protected:
    ModuleStateGuard state;
    FakePanels host;
};

} // namespace gauges1_test
