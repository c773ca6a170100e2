// A thousand hours of engine running, fast: the tachometer driven as the
// host drives it, after which the hour meter reads what its rules give and
// the process has not grown.
//
// How it runs: one panel update per clock second. The host makes 18 updates
// a second, but in 17 of them the clock second has not moved, so the running
// indicator adds nothing; the only other thing they do is let a carry reach
// the drum to its left one update sooner. So each second here is one update
// with the clock one second on (wrapping from 59 to 0 every minute), and
// before each reading two more updates at the same second let every carry
// arrive, as the host's further updates in that second would. Each update
// calls the gauge callback at PRE_UPDATE, then every element's callbacks in
// list order: the night drums, the night needle, the day drums, the day
// needle, so the running indicator is called twice, the second time with the
// clock unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include "gauges1_module.h"

namespace {

// A host that only answers lookups: no logging, nothing allocated.
double clock_second = 0.0;
double engine_rpm = 0.0;

void soak_lookup(PMODULE_VAR var)
{
    switch (var->id) {
    case 5:
        var->var_value.n = clock_second;
        break;
    case 390:
        var->var_value.n = engine_rpm;
        break;
    default:
        var->var_value.n = 0.0;
        break;
    }
}
void soak_key_event(UINT32, UINT32) {}
UINT32 soak_list(PELEMENT_HEADER) { return 0; }
UINT32 soak_list_arg(PELEMENT_HEADER, UINT32) { return 0; }

PANELS soak_panels = {soak_lookup, soak_key_event, soak_list, soak_list_arg, soak_list, soak_list, soak_list_arg, soak_list, soak_list};

struct Reading {
    double drum_1, drum_2, drum_3, drum_4, drum_5, indicator;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* out)
{
    *out << r.drum_1 << " " << r.drum_2 << " " << r.drum_3 << " " << r.drum_4 << " " << r.drum_5 << " indicator "
         << r.indicator;
}

// The reading after `seconds` counted seconds, from the rules alone: one
// indicator step per 6 s, 9 steps a cycle, 5 cycles a step of drum 5, which
// shows 0 to 9; drums 4 to 2 turn over after 9 steps; drum 1 counts on.
Reading expected_reading(long seconds)
{
    const long steps = seconds / 6;
    const long cycles = steps / 9;
    const long drum_5_steps = cycles / 5;
    const long drum_4_steps = drum_5_steps / 10;
    const long drum_3_steps = drum_4_steps / 9;
    const long drum_2_steps = drum_3_steps / 9;
    const long drum_1_steps = drum_2_steps / 9;
    return {double(drum_1_steps), double(drum_2_steps % 9), double(drum_3_steps % 9), double(drum_4_steps % 9),
            double(drum_5_steps % 10), double(steps % 9)};
}

// Pages of the process: total and resident (/proc/self/statm).
std::pair<long, long> process_pages()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return {size, resident};
}

class HourMeterSoak : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_panels_ = ImportTable.panels.fnptr;
        ImportTable.panels.fnptr = &soak_panels;
        reset();
        // The callbacks in list order, looked up once.
        PELEMENT_HEADER element = gauge_root(&tachometer_gauge);
        while (element != nullptr) {
            if (element->element_type == ELEMENT_TYPE_MOVING_IMAGE) {
                auto drum = reinterpret_cast<PELEMENT_MOVING_IMAGE>(element);
                drums_.push_back({element, drum->y.update_cb});
            } else if (element->element_type == ELEMENT_TYPE_NEEDLE) {
                drums_.push_back({element, nullptr});
            }
            element = element->next_element == nullptr ? nullptr : element->next_element[0];
        }
        ASSERT_EQ(drums_.size(), 14u) << "six drums and a needle in each layer";
    }
    void TearDown() override
    {
        reset();
        ImportTable.panels.fnptr = saved_panels_;
    }
    static void reset()
    {
        tachometer_rpm = 0.0;
        hour_meter_started = 0;
        hour_meter_prev_seconds = hour_meter_seconds = 0.0;
        run_indicator_step = run_indicator_turns = 0.0;
        hour_drum_5 = hour_drum_4 = hour_drum_3 = hour_drum_2 = hour_drum_1 = 0.0;
    }

    // One panel update; the day layer's drum values are the reading.
    Reading update()
    {
        tachometer_gauge.gauge_callback(&tachometer_gauge, PANEL_SERVICE_PRE_UPDATE, 0);
        double values[14];
        for (size_t i = 0; i < drums_.size(); ++i) {
            auto [element, callback] = drums_[i];
            values[i] = callback != nullptr ? callback(reinterpret_cast<PELEMENT_MOVING_IMAGE>(element))
                                            : reinterpret_cast<PELEMENT_NEEDLE>(element)->update_cb(reinterpret_cast<PELEMENT_NEEDLE>(element));
        }
        // List order: drums 1-5, indicator, needle (night); the same (day).
        return {values[7], values[8], values[9], values[10], values[11], values[12]};
    }

    std::vector<std::pair<PELEMENT_HEADER, MOVING_UPDATE_CALLBACK>> drums_;
    PANELS* saved_panels_ = nullptr;
};

TEST_F(HourMeterSoak, AThousandHoursReadExactlyWhatTheRulesGive)
{
    constexpr long HOURS = 1000;
    constexpr long SECONDS_PER_HOUR = 3600;
    engine_rpm = 2300.0;
    long second = 0;
    clock_second = 0.0;
    update(); // records the clock; nothing counted yet
    const std::pair<long, long> before = process_pages();
    std::vector<long> bad_hours;
    bad_hours.reserve(HOURS);
    Reading last{};
    for (long hour = 1; hour <= HOURS; ++hour) {
        for (long s = 0; s < SECONDS_PER_HOUR; ++s) {
            ++second;
            clock_second = double(second % 60);
            update();
        }
        update();
        last = update();
        if (!(last == expected_reading(second)) && bad_hours.size() < HOURS) {
            bad_hours.push_back(hour);
        }
    }
    const std::pair<long, long> after = process_pages();

    EXPECT_TRUE(bad_hours.empty()) << bad_hours.size() << " hours read wrong, the first after hour " << bad_hours.front();
    EXPECT_EQ(last, expected_reading(HOURS * SECONDS_PER_HOUR));
    // Worked out by hand: 600,000 steps; 66,666 cycles; 13,333 steps of
    // drum 5; 1,333 of drum 4; 148 of drum 3; 16 of drum 2; 1 of drum 1.
    EXPECT_EQ(last, (Reading{1, 7, 4, 1, 3, 6}));
    constexpr long TOLERANCE_PAGES = 16; // page-level noise of the test runner
    EXPECT_LE(after.first - before.first, TOLERANCE_PAGES) << "process size grew";
    EXPECT_LE(after.second - before.second, TOLERANCE_PAGES) << "resident memory grew";
}

} // namespace
