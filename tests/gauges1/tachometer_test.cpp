// The tachometer: its records, the needle's limit, the lighting that follows
// the needle one update late, the hour meter over long simulated runs, under
// a hostile engine, and over a thousand hours.
#include <algorithm>
#include <fstream>
#include <ostream>
#include <utility>

#include "gauges1_support.h"

namespace gauges1_test {
namespace {

const std::vector<Failure> TACHOMETER_FAILURES = {{20, FAIL_ACTION_ZERO}};

enum : UINT32 { NEEDLE_NIGHT = 8, NEEDLE_DAY = 16, INDICATOR_NIGHT = 6, INDICATOR_DAY = 14 };

TEST(Tachometer, Records)
{
    std::vector<ElementRow> rows = {{ELEMENT_TYPE_STATIC_IMAGE, 0x4000, 0, 0, 0x1, {}}};
    const UINT32 night_drums[] = {0x4118, 0x4118, 0x4118, 0x4118, 0x411C, 0x4120};
    const UINT32 day_drums[] = {0x4106, 0x4106, 0x4106, 0x4106, 0x410A, 0x410E};
    for (int i = 0; i < 6; ++i) {
        rows.push_back({ELEMENT_TYPE_MOVING_IMAGE, night_drums[i], 94 + 26 * i, 216, 0x7, TACHOMETER_FAILURES});
    }
    rows.push_back({ELEMENT_TYPE_ICON, 0x4112, 26, 26, 0x7, {}});
    rows.push_back({ELEMENT_TYPE_NEEDLE, 0x4115, 175, 175, 0x40000087, TACHOMETER_FAILURES, 51, 10, 6.0});
    for (int i = 0; i < 6; ++i) {
        rows.push_back({ELEMENT_TYPE_MOVING_IMAGE, day_drums[i], 94 + 26 * i, 216, 0x3, TACHOMETER_FAILURES});
    }
    rows.push_back({ELEMENT_TYPE_ICON, 0x4100, 26, 26, 0x3, {}});
    rows.push_back({ELEMENT_TYPE_NEEDLE, 0x4103, 175, 175, 0x83, TACHOMETER_FAILURES, 51, 10, 6.0});
    expect_chain(tachometer_gauge, rows);
    expect_module_elements(tachometer_gauge);
    EXPECT_STREQ(tachometer_gauge.gauge_name, "Velkotachometer");

    // Night and day element of each drum call the same callback; the six differ.
    for (UINT32 drum = 1; drum <= 6; ++drum) {
        const auto& night = element_as<ELEMENT_MOVING_IMAGE>(tachometer_gauge, drum);
        const auto& day = element_as<ELEMENT_MOVING_IMAGE>(tachometer_gauge, drum + 8);
        EXPECT_EQ(night.y.update_cb, day.y.update_cb) << "drum " << drum;
        EXPECT_EQ(night.y.source_var.id, 0u);
        EXPECT_EQ(night.y.min, 0.0);
        EXPECT_EQ(night.y.max, 10.0);
        for (UINT32 other = 1; other < drum; ++other) {
            EXPECT_NE(element_as<ELEMENT_MOVING_IMAGE>(tachometer_gauge, other).y.update_cb, night.y.update_cb);
        }
    }
    EXPECT_EQ(element_as<ELEMENT_NEEDLE>(tachometer_gauge, NEEDLE_NIGHT).update_cb,
              element_as<ELEMENT_NEEDLE>(tachometer_gauge, NEEDLE_DAY).update_cb);
    EXPECT_EQ(table_of(element_as<ELEMENT_NEEDLE>(tachometer_gauge, NEEDLE_DAY)),
              (std::vector<TablePoint>{{111, 270, 0}, {67, 210, 500}, {71, 129, 1000}, {134, 71, 1500}, {215, 63, 2000},
                                       {276, 119, 2500}, {295, 197, 3000}, {243, 270, 3500}}));

    expect_mouse_rects(tachometer_gauge, {
        {MOUSE_RECT_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0xAB68, 0, 0},
        {MOUSE_RECT_END_PARENT, 0, 0, 0, 0, CURSOR_NONE, 0, 0, 0},
    });
}

// 0 just past seven o'clock, 2000 about 20 degrees right of straight up,
// 3500 at five o'clock: about 290 degrees, 38 to 45 per 500 rpm.
TEST(Tachometer, TableSweep)
{
    const auto& needle = element_as<ELEMENT_NEEDLE>(tachometer_gauge, NEEDLE_DAY);
    EXPECT_NEAR(needle_degrees(needle, 0), -90.0 + 214.0, 2.0);
    EXPECT_NEAR(needle_degrees(needle, 2000) - needle_degrees(needle, 0), 360.0 + 20.0 - 214.0, 3.0);
    EXPECT_NEAR(needle_degrees(needle, 3500) - needle_degrees(needle, 0), 290.0, 3.0);
    expect_clockwise_sweep(needle, 37.5, 45.5);
}

class TachometerTest : public Gauges1Test {
protected:
    double call(UINT32 position)
    {
        PELEMENT_HEADER element = find_list_element(gauge_root(&tachometer_gauge), position);
        if (element->element_type == ELEMENT_TYPE_NEEDLE) {
            auto* needle = reinterpret_cast<ELEMENT_NEEDLE*>(element);
            return needle->update_cb(needle);
        }
        auto* drum = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(element);
        return drum->y.update_cb(drum);
    }
};

TEST_F(TachometerTest, NeedleHeldAt3500)
{
    struct Case {
        double host_value, shown;
    };
    const Case cases[] = {{0, 0}, {2400, 2400}, {3499.9, 3499.9}, {3500, 3500}, {3600, 3500}, {INF, 3500}, {-50, -50}, {-INF, -INF}, {NaN, NaN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "engine " << c.host_value);
        host.set(390, c.host_value);
        for (UINT32 position : {NEEDLE_NIGHT, NEEDLE_DAY}) {
            EXPECT_TRUE(same_value(call(position), c.shown));
            EXPECT_TRUE(same_value(tachometer_rpm, c.shown));
        }
    }
}

// The gauge callback runs before the needles: the lights see the engine
// speed of the previous update.
TEST_F(TachometerTest, LightingFollowsTheNeedleOneUpdateLate)
{
    host.set(TOKEN_PANEL_LIGHTS, 1.0);
    host.set(TOKEN_ALTERNATOR, 1.0);
    host.set(TOKEN_ENGINE_RPM, 2000.0);
    host.update();
    EXPECT_FALSE(hidden(tachometer_gauge, 15)) << "first update: the needle had not run, day";
    EXPECT_TRUE(hidden(tachometer_gauge, 7));
    host.update();
    EXPECT_TRUE(hidden(tachometer_gauge, 15)) << "second update: night";
    EXPECT_FALSE(hidden(tachometer_gauge, 7));
    host.set(TOKEN_ENGINE_RPM, 0.0);
    host.update();
    EXPECT_FALSE(hidden(tachometer_gauge, 7)) << "the engine stopped: still night for one update";
    host.update();
    EXPECT_TRUE(hidden(tachometer_gauge, 7));
    EXPECT_FALSE(hidden(tachometer_gauge, 15));
}

// The running indicator alone, call by call: what the clock and the engine
// do to the gathered seconds and the step.
TEST_F(TachometerTest, RunningIndicatorCountsClockSeconds)
{
    struct Call {
        double clock, engine_rpm;
        double step, seconds; // afterwards
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"the first call only records the clock", {{37, 2000, 0, 0}, {38, 2000, 0, 1}, {39, 2000, 0, 2}}},
        {"five seconds is not yet a step, six is",
         {{0, 2000, 0, 0}, {1, 2000, 0, 1}, {5, 2000, 0, 5}, {6, 2000, 1, 0}, {7, 2000, 1, 1}}},
        {"half seconds", {{0, 2000, 0, 0}, {2.5, 2000, 0, 2.5}, {5, 2000, 0, 5}, {5.5, 2000, 1, 0}}},
        {"a jump forward makes one step, the rest dropped", {{0, 2000, 0, 0}, {30, 2000, 1, 0}, {31, 2000, 1, 1}}},
        {"the clock wrapping at 60 counts one second", {{57, 2000, 0, 0}, {58, 2000, 0, 1}, {59, 2000, 0, 2}, {0, 2000, 0, 3}, {1, 2000, 0, 4}}},
        {"any step back counts one second", {{40, 2000, 0, 0}, {41, 2000, 0, 1}, {3, 2000, 0, 2}, {2.5, 2000, 0, 3}}},
        {"below 100 rpm nothing counts", {{0, 2000, 0, 0}, {1, 99.9, 0, 0}, {2, 0, 0, 0}, {3, NaN, 0, 0}, {4, 100, 0, 1}}},
        {"a stop is never caught up", {{0, 2000, 0, 0}, {3, 2000, 0, 3}, {50, 50, 0, 3}, {20, 50, 0, 3}, {21, 2000, 0, 4}}},
        {"a step back while stopped counts nothing", {{0, 2000, 0, 0}, {2, 2000, 0, 2}, {1, 0, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleStateGuard::reset_tachometer();
        for (size_t i = 0; i < c.calls.size(); ++i) {
            const Call& call_row = c.calls[i];
            SCOPED_TRACE(::testing::Message() << "call " << i << ", clock " << call_row.clock);
            host.set(5, call_row.clock);
            host.set(390, call_row.engine_rpm);
            host.clear_logs();
            EXPECT_EQ(call(INDICATOR_NIGHT), call_row.step);
            EXPECT_EQ(host.lookups, (std::vector<UINT32>{5, 390}));
            EXPECT_EQ(hour_meter_seconds, call_row.seconds);
            // The day element calls the same callback in the same update: nothing more counts.
            EXPECT_EQ(call(INDICATOR_DAY), call_row.step);
            EXPECT_EQ(hour_meter_seconds, call_row.seconds);
        }
    }
}

// A clock that is not a number counts one second at every call, the second
// call of an update too (NaN differs from the NaN seen before), and the call
// after it one more.
TEST_F(TachometerTest, ClockNotANumberCountsOneSecondPerCall)
{
    host.set(390, 2000);
    host.set(5, 10);
    call(INDICATOR_NIGHT);
    host.set(5, NaN);
    call(INDICATOR_NIGHT);
    EXPECT_EQ(hour_meter_seconds, 1.0);
    call(INDICATOR_DAY);
    EXPECT_EQ(hour_meter_seconds, 2.0);
    host.set(5, 12);
    call(INDICATOR_NIGHT);
    EXPECT_EQ(hour_meter_seconds, 3.0);
    call(INDICATOR_DAY);
    EXPECT_EQ(hour_meter_seconds, 3.0);
}

// The reading after n indicator steps, worked out from the drum rules: a
// turn is 9 steps, drum 5 moves every 5 turns and shows 0-9, drums 4, 3
// and 2 show 0-8, drum 1 counts on.
struct Reading {
    double drum_1, drum_2, drum_3, drum_4, drum_5, indicator;
    bool operator==(const Reading&) const = default;
};

Reading reading_after(long steps)
{
    const long turns = steps / 9;
    const long drum_5_moves = turns / 5;
    const long drum_4_moves = drum_5_moves / 10;
    const long drum_3_moves = drum_4_moves / 9;
    const long drum_2_moves = drum_3_moves / 9;
    return {double(drum_2_moves / 9), double(drum_2_moves % 9), double(drum_3_moves % 9), double(drum_4_moves % 9),
            double(drum_5_moves % 10), double(steps % 9)};
}

std::ostream& operator<<(std::ostream& out, const Reading& r)
{
    return out << r.drum_1 << r.drum_2 << r.drum_3 << r.drum_4 << r.drum_5 << " indicator " << r.indicator;
}

// The hour meter of the tachometer on a panel of its own.
class HourMeterRun : public ::testing::Test {
protected:
    HourMeterRun() { host.logging = false; }

    // The values of positions 9 to 14, the last calls of the update.
    Reading update()
    {
        host.update();
        auto value = [this](UINT32 position) { return module_test::callback_value(tachometer_, position); };
        for (UINT32 drum = 1; drum <= 6; ++drum) {
            highest_[drum] = std::max({highest_[drum], value(drum), value(drum + 8)});
        }
        host.clear_logs();
        night_ = {value(1), value(2), value(3), value(4), value(5), value(6)};
        return {value(9), value(10), value(11), value(12), value(13), value(14)};
    }
    // Runs the engine for `seconds` of a clock that counts 0 to 59.
    void run(long seconds, int updates_per_second)
    {
        for (long s = 0; s < seconds; ++s) {
            ++clock_;
            host.set(5, double(clock_ % 60));
            for (int u = 0; u < updates_per_second; ++u) {
                update();
            }
        }
    }
    // Two more updates without a new second: every carry has reached its drum.
    Reading settled()
    {
        update();
        const Reading day = update();
        EXPECT_EQ(night_, day) << "the night drums show the day drums' reading";
        return day;
    }
    void start(double engine_rpm)
    {
        host.set(390, engine_rpm);
        host.set(5, double(clock_ % 60));
        update(); // records the clock
    }

    ModuleStateGuard state_;
    ModuleHost host{tachometer_panel()};
    const velko::GaugeState& tachometer_ = host.gauge(tachometer_gauge);
    long clock_ = 42;
    std::map<UINT32, double> highest_; // the highest value each drum returned, either layer
    Reading night_{}; // the night drums in the last update
};

TEST_F(HourMeterRun, SixSecondRhythmAcrossTheClockWrap)
{
    start(2000.0);
    for (long second = 1; second <= 200; ++second) {
        run(1, 18);
        ASSERT_EQ(settled(), reading_after(second / 6)) << "after " << second << " s";
    }
}

TEST_F(HourMeterRun, Drum5AndDrum4)
{
    start(100.0);
    run(45 * 6, 18);
    EXPECT_EQ(settled(), (Reading{0, 0, 0, 0, 1, 0})) << "45 steps: drum 5 shows 1";
    run(405 * 6, 18);
    EXPECT_EQ(settled(), (Reading{0, 0, 0, 1, 0, 0})) << "450 steps: drum 5 shows 0, drum 4 shows 1";
}

// Long enough for every drum to turn over, one update a second.
TEST_F(HourMeterRun, CarriesThroughEveryDrum)
{
    start(2400.0);
    const long seconds_per_drum_1 = 6L * 9 * 5 * 10 * 9 * 9 * 9;
    for (long done = 0; done < seconds_per_drum_1 + 7200;) {
        const long chunk = 3599;
        run(chunk, 1);
        done += chunk;
        ASSERT_EQ(settled(), reading_after(done / 6)) << "after " << done << " s";
    }
    EXPECT_EQ(settled().drum_1, 1.0);
    EXPECT_EQ(highest_[6], 8.0) << "the indicator shows 0 to 8";
    EXPECT_EQ(highest_[5], 9.0) << "drum 5 shows 0 to 9";
    for (UINT32 drum : {2u, 3u, 4u}) {
        EXPECT_EQ(highest_[drum], 8.0) << "drum " << drum << " never shows 9";
    }
}

TEST_F(HourMeterRun, StoppedEngineCountsNothing)
{
    start(2000.0);
    run(60, 18);
    const Reading before = settled();
    host.set(390, 99.9);
    run(600, 18);
    EXPECT_EQ(settled(), before) << "ten minutes below 100 rpm";
    host.set(390, 100.0);
    run(6, 18);
    EXPECT_EQ(settled(), reading_after(60 / 6 + 1)) << "no catch-up at the restart";
}

// From 3 88 9 with the indicator at its last step and the turns at 4, one
// more step carries through every drum.
TEST_F(TachometerTest, OneStepCarriesFromTheIndicatorToDrum1)
{
    hour_meter_started = 1;
    hour_meter_prev_seconds = 10;
    hour_meter_seconds = 5;
    run_indicator_step = 8;
    run_indicator_turns = 4;
    hour_drum_5 = 9;
    hour_drum_4 = 8;
    hour_drum_3 = 8;
    hour_drum_2 = 8;
    hour_drum_1 = 3;
    host.set(390, 2000);
    host.set(5, 11);
    host.update(4);
    const std::map<UINT32, double> values = module_test::callback_values(host.gauge(tachometer_gauge));
    EXPECT_EQ(values.at(9), 4.0);
    for (UINT32 position = 10; position <= 14; ++position) {
        EXPECT_EQ(values.at(position), 0.0) << "position " << position;
    }
    EXPECT_EQ(run_indicator_turns, 0.0);
}

// Whatever carries are pending, the second of two calls in a row returns
// what the first did and changes nothing.
TEST_F(TachometerTest, SecondCallChangesNothing)
{
    struct State {
        SINT32 started;
        double prev, seconds, step, turns, d5, d4, d3, d2, d1;
        bool operator==(const State&) const = default;
    };
    const auto state = [] {
        return State{hour_meter_started, hour_meter_prev_seconds, hour_meter_seconds, run_indicator_step, run_indicator_turns,
                     hour_drum_5, hour_drum_4, hour_drum_3, hour_drum_2, hour_drum_1};
    };
    host.set(390, 2000);
    host.set(5, 20);
    for (UINT32 position = 1; position <= 6; ++position) {
        SCOPED_TRACE(::testing::Message() << "position " << position);
        hour_meter_started = 1;
        hour_meter_prev_seconds = 14;
        hour_meter_seconds = 5;
        run_indicator_step = 8;
        run_indicator_turns = 5;
        hour_drum_5 = 10;
        hour_drum_4 = 9;
        hour_drum_3 = 9;
        hour_drum_2 = 9;
        hour_drum_1 = 2;
        const double first = call(position);
        const State after_first = state();
        EXPECT_EQ(call(position + 8), first);
        EXPECT_EQ(state(), after_first);
    }
}

// A clock that counts normally while every other value is hostile keeps the
// meter running, so that its counters reach their carries under the same
// checks as the module's hostile run.
TEST_F(Gauges1Property, HourMeterStaysWholeWithARunningClockAndHostileEngine)
{
    ModuleHost host(tachometer_panel());
    host.logging = false;
    property::HostileValues values(7);
    property::Watchdog watchdog;
    const std::vector<property::GaugeRules> rules = gauges1_rules();
    const property::GaugeRules& tachometer = rules[3];
    const std::vector<UINT32> tokens = {TOKEN_CLOCK_SECOND, TOKEN_ENGINE_RPM};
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
        watchdog.beat([&host, &tokens] { return property::describe(host, tokens); });
        host.update();
        for (const property::Result& result : property::results(host.gauge(tachometer_gauge))) {
            for (const property::ResultRule& rule : tachometer.rules) {
                if (rule.axis == result.axis &&
                    std::find(rule.positions.begin(), rule.positions.end(), result.position) != rule.positions.end() &&
                    !rule.holds(result.value) && failure.empty()) {
                    failure = std::string(rule.what) + " returned " + property::exact(result.value);
                }
            }
        }
        if (failure.empty()) {
            failure = hour_meter_state();
        }
        if (!failure.empty()) {
            failure = "second " + std::to_string(second) + ": " + failure + ";" + property::describe(host, tokens);
        }
        host.clear_logs();
    }
    EXPECT_EQ(failure, "");
    EXPECT_GT(hour_drum_1, start_drum_1) << "the run carried into drum 1";
}

// ---------------------------------------------------------------------------
// A thousand hours of engine running, fast: the tachometer driven by the
// host on a panel of its own, after which the hour meter reads what its rules give and the process
// has not grown.
//
// How it runs: one panel update per clock second. The host makes 18 updates
// a second, but in 17 of them the clock second has not moved, so the running
// indicator adds nothing; the only other thing they do is let a carry reach
// the drum to its left one update sooner. So each second here is one update
// with the clock one second on (wrapping from 59 to 0 every minute), and
// before each reading two more updates at the same second let every carry
// arrive, as the host's further updates in that second would. In each update
// the host calls the gauge callback at PRE_UPDATE, then every element's
// callbacks in list order: the night drums, the night needle, the day drums,
// the day needle, so the running indicator is called twice, the second time
// with the clock unchanged.
// ---------------------------------------------------------------------------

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
        host.logging = false;
        size_t drums_and_needles = 0;
        for (const velko::ElementState& element : tachometer_.elements) {
            drums_and_needles += element.kind == velko::ElementKind::moving || element.kind == velko::ElementKind::needle;
        }
        ASSERT_EQ(drums_and_needles, 14u) << "six drums and a needle in each layer";
    }

    // One panel update; the day layer's drum values (positions 9 to 14) are the reading.
    Reading update()
    {
        host.update();
        auto value = [this](UINT32 position) { return module_test::callback_value(tachometer_, position); };
        return {value(9), value(10), value(11), value(12), value(13), value(14)};
    }

    ModuleStateGuard state_;
    ModuleHost host{tachometer_panel()};
    const velko::GaugeState& tachometer_ = host.gauge(tachometer_gauge);
};

TEST_F(HourMeterSoak, AThousandHoursReadExactlyWhatTheRulesGive)
{
    constexpr long HOURS = 1000;
    constexpr long SECONDS_PER_HOUR = 3600;
    host.set(TOKEN_ENGINE_RPM, 2300.0);
    long second = 0;
    host.set(TOKEN_CLOCK_SECOND, 0.0);
    update(); // records the clock; nothing counted yet
    const std::pair<long, long> before = process_pages();
    std::vector<long> bad_hours;
    bad_hours.reserve(HOURS);
    Reading last{};
    for (long hour = 1; hour <= HOURS; ++hour) {
        for (long s = 0; s < SECONDS_PER_HOUR; ++s) {
            ++second;
            host.set(TOKEN_CLOCK_SECOND, double(second % 60));
            update();
        }
        update();
        last = update();
        if (!(last == reading_after(second / 6)) && bad_hours.size() < HOURS) {
            bad_hours.push_back(hour);
        }
    }
    const std::pair<long, long> after = process_pages();

    EXPECT_TRUE(bad_hours.empty()) << bad_hours.size() << " hours read wrong, the first after hour " << bad_hours.front();
    EXPECT_EQ(last, reading_after(HOURS * SECONDS_PER_HOUR / 6));
    // Worked out by hand: 600,000 steps; 66,666 cycles; 13,333 steps of
    // drum 5; 1,333 of drum 4; 148 of drum 3; 16 of drum 2; 1 of drum 1.
    EXPECT_EQ(last, (Reading{1, 7, 4, 1, 3, 6}));
    constexpr long TOLERANCE_PAGES = 16; // page-level noise of the test runner
    EXPECT_LE(after.first - before.first, TOLERANCE_PAGES) << "process size grew";
    EXPECT_LE(after.second - before.second, TOLERANCE_PAGES) << "resident memory grew";
}

} // namespace
} // namespace gauges1_test
