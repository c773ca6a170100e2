/*
 * Checks how a LiveFlight carries a source's values onto a Host. Both start and apply set the
 * values that have data and leave the source's other readings marked as having none. Each test
 * builds a flight over a fake source through fly, changes the fake's values or signal through the
 * pointer it kept, calls apply and reads the host back by token.
 */
#include "live/live_flight.h"

#include <gtest/gtest.h>

#include "fake_source.h"
#include "replay/variables.h"

namespace velko {
namespace {

const replay::Variable& named(const char* name) { return *replay::find_variable(name); }

struct Flown {
    testing::FakeSource* source;
    std::unique_ptr<LiveFlight> flight;
};

Flown fly(std::vector<const char*> drives)
{
    auto source = std::make_unique<testing::FakeSource>();
    // Taken before the move below, so that a test can still reach the source; use it only while
    // the flight beside it in Flown lives.
    testing::FakeSource* raw = source.get();
    for (const char* name : drives) {
        raw->drives.push_back(&named(name));
    }
    return {raw, std::make_unique<LiveFlight>(std::move(source))};
}

TEST(LiveFlight, SetsWhatTheSourceGivesAndMarksWhatItDoesNotDrive)
{
    Host host;
    Flown f = fly({"airspeed", "engine_rpm"});
    const replay::Variable& airspeed = named("airspeed");
    const replay::Variable& rpm = named("engine_rpm");
    f.source->values = {{&airspeed, airspeed.token, 110.0, true}, {&rpm, rpm.token, 0.0, false}};
    f.flight->start(host);
    EXPECT_EQ(host.variable(airspeed.token), 110.0);
    EXPECT_TRUE(host.has_data(airspeed.token));
    EXPECT_FALSE(host.has_data(rpm.token)) << "driven, but no value yet";
    EXPECT_FALSE(host.has_data(named("oil_pressure").token)) << "a reading the source does not drive";
    EXPECT_TRUE(host.has_data(named("battery").token)) << "a switch stands as set";

    // Entry 1 is the rpm given above without a value: the same variable now has one.
    f.source->values[1] = {&rpm, rpm.token, 2300.0, true};
    f.flight->apply(host);
    EXPECT_EQ(host.variable(rpm.token), 2300.0);
    EXPECT_TRUE(host.has_data(rpm.token));
}

TEST(LiveFlight, WithoutSignalNothingItDrivesHasData)
{
    Host host;
    Flown f = fly({"airspeed"});
    const replay::Variable& airspeed = named("airspeed");
    f.source->values = {{&airspeed, airspeed.token, 110.0, true}};
    f.flight->start(host);
    ASSERT_TRUE(host.has_data(airspeed.token));

    f.source->state = feed::Signal::lost;
    f.source->values[0].value = 95.0; // a stale value the source still holds
    f.flight->apply(host);
    EXPECT_FALSE(host.has_data(airspeed.token));
    EXPECT_EQ(host.variable(airspeed.token), 110.0) << "nothing set while there is no signal";
    EXPECT_EQ(f.flight->signal(), feed::Signal::lost);

    f.source->state = feed::Signal::live;
    // The signal's return is enough: the 95.0 held back above reaches the host without being given
    // again.
    f.flight->apply(host);
    EXPECT_TRUE(host.has_data(airspeed.token));
    EXPECT_EQ(host.variable(airspeed.token), 95.0);
}

} // namespace
} // namespace velko
