// A recorded live session read back by the replay: the same values at each
// recorded time, no data where the panel had none.
#include "live/flight_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "replay/flight_log.h"
#include "replay/log_mapping.h"
#include "replay/replay.h"

namespace velko {
namespace {

namespace fs = std::filesystem;

// Records made-up sessions with `FlightRecorder` and checks the CSV it leaves, either by reading
// it back through `FlightLog` and `Replay` or by comparing its text. A recording takes rows
// through `add` and puts its file in place at `finish`; one destroyed before that must leave the
// old file alone. `host_value` and `close_enough` belong together: the first makes values with
// many digits, the second allows just the rounding of the text format.
std::string scratch(const std::string& name)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("flight_recorder_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return (dir / name).string();
}

std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Dereferences the lookup directly, so the name must be one that `find_variable` knows.
const replay::Variable& named(const char* name) { return *replay::find_variable(name); }

// A value of each recordable variable that moves within its range, with
// digits that a short format would lose.
double host_value(const replay::Variable& v, int row)
{
    // Switches every 7 rows: 1 for rows 0 to 6, 0 for rows 7 to 13, then 1 again.
    if (v.kind == replay::VariableKind::choice) {
        return (row / 7) % 2 == 0 ? 1.0 : 0.0;
    }
    if (v.kind == replay::VariableKind::clock) {
        return double(row % 60);
    }
    const double span = v.max - v.min;
    // The bracket runs from 0.01 to 0.99, so the dial stays in the middle third of its range: for
    // 0 to 300 it moves between 101 and 199. The token shifts the phase, so that variables mixed
    // up with one another would be noticed.
    const double dial = v.min + span * (0.5 + 0.49 * std::sin(row * 0.1 + v.token * 0.37)) / 3.0 + span / 3.0;
    return replay::to_host(v, dial);
}

struct Recorded {
    double t;
    std::vector<replay::HostValue> values;
};

bool close_enough(const replay::Variable& v, double a, double b)
{
    if (v.kind == replay::VariableKind::angle) {
        // Angles are compared around the circle, so 359.9999999 and 0 count as equal.
        return std::abs(std::remainder(replay::from_host(v, a) - replay::from_host(v, b), 360.0)) < 1e-6;
    }
    // The tolerance is relative above 1 and a fixed 1e-8 below it, which keeps values near zero
    // from needing an exact match.
    return std::abs(a - b) <= 1e-8 * std::max(1.0, std::abs(a)); // 9 significant digits
}

TEST(FlightRecorder, ReplaysToTheSameValuesAtEachRecordedTime)
{
    std::vector<const replay::Variable*> drives;
    for (const replay::Variable& v : replay::variables()) {
        drives.push_back(&v); // the lever and the selector are passed over
    }
    const std::string path = scratch("every.csv");
    FlightRecorder recorder(path, drives);
    const replay::Variable& late = named("oil_pressure"); // no value for its first 2 s
    const replay::Variable& lost = named("manifold_pressure"); // no data from 10 s to 80 s
    const replay::Variable& blink = named("fuel_pressure"); // no data from 20 s to 25 s
    std::vector<Recorded> session;
    // 18 rows a second for 100 seconds; `late`, for one, has no data in rows 0 to 35.
    for (int row = 0; row < 18 * 100; ++row) {
        const double t = row / 18.0;
        Recorded r{t, {}};
        for (const replay::Variable* v : drives) {
            bool data = true;
            data = !(v == &late && t < 2.0) && !(v == &lost && t >= 10.0 && t < 80.0) &&
                   !(v == &blink && t >= 20.0 && t < 25.0);
            r.values.push_back({v, v->token, host_value(*v, row), data});
        }
        recorder.add(t, r.values);
        session.push_back(std::move(r));
    }
    EXPECT_FALSE(fs::exists(path)) << "renamed into place only when finished";
    recorder.finish();
    EXPECT_EQ(recorder.rows(), session.size());

    const std::string text = slurp(path);
    EXPECT_EQ(text.substr(0, text.find('\n')).find("flaps"), std::string::npos);
    EXPECT_EQ(text.substr(0, text.find('\n')).find("fuel_selector"), std::string::npos);

    const replay::FlightLog log = replay::FlightLog::read(path);
    const replay::Replay replay(log, replay::mapping_for(log));
    for (const std::string& warning : replay.warnings()) {
        ADD_FAILURE() << warning;
    }
    // Has to stop the test on a mismatch, because the loop below uses one index for both.
    ASSERT_EQ(log.rows(), session.size());
    for (size_t row = 0; row < session.size(); ++row) {
        const Recorded& r = session[row];
        const double t = log.times()[row];
        // Recorded times are rounded: row 1, at 0.0556 s, may differ by up to half a millisecond.
        // The replay is asked at the log's time so that it answers for the recorded row itself.
        ASSERT_NEAR(t, r.t, 0.0005);
        const std::vector<replay::HostValue> back = replay.values_at(t);
        for (const replay::HostValue& given : r.values) {
            const replay::Variable& v = *given.variable;
            if (!FlightRecorder::recordable(v)) {
                continue;
            }
            const auto found = std::find_if(back.begin(), back.end(),
                                            [&](const replay::HostValue& b) { return b.variable == &v; });
            ASSERT_NE(found, back.end()) << v.name << " is not replayed";
            // True for the two long gaps. The first rows of `lost`'s gap, up to
            // `MAX_HELD_SECONDS`, therefore match no branch below, since the replay may still be
            // holding the last value there.
            const bool stale = !given.data && (&v != &blink); // a short stretch is held as a recorder's gap is
            if (given.data) {
                EXPECT_TRUE(found->data) << v.name << " at " << t;
                EXPECT_PRED3(close_enough, v, found->value, given.value) << v.name << " at " << t;
            } else if (&v == &late || (&v == &lost && t > 10.0 + replay::MAX_HELD_SECONDS)) {
                EXPECT_FALSE(found->data) << v.name << " at " << t;
            } else if (!stale) {
                EXPECT_TRUE(found->data) << v.name << " held at " << t;
            }
        }
        if (HasFailure()) {
            return; // the first row that differs says enough
        }
    }
}

TEST(FlightRecorder, RowsNotAfterTheOneBeforeArePassedOver)
{
    const replay::Variable& rpm = named("engine_rpm");
    const std::string path = scratch("times.csv");
    FlightRecorder recorder(path, {&rpm});
    // 0.0004 rounds to 0, the time already written, and 0.0009 lies before 0.001, so three of the
    // five rows remain.
    for (const double t : {0.0, 0.0004, 0.001, 0.0009, 1.5}) {
        recorder.add(t, {{&rpm, rpm.token, 2000.0 + t, true}});
    }
    recorder.finish();
    EXPECT_EQ(slurp(path), "time,engine_rpm[rpm]\n0,2000\n0.001,2000.001\n1.5,2001.5\n");
}

TEST(FlightRecorder, AnOutputThatCannotBeWrittenSaysWhy)
{
    const replay::Variable& rpm = named("engine_rpm");
    try {
        // `scratch` makes its own folder but not the one inside the name. The constructor itself
        // must throw, before a session is flown for nothing.
        FlightRecorder recorder(scratch("no-such-folder/x.csv"), {&rpm});
        FAIL() << "written";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be written (No such file or directory)"), std::string::npos)
            << e.what();
    }
}

TEST(FlightRecorder, AStoppedRecordingLeavesTheFileThatWasThere)
{
    const replay::Variable& rpm = named("engine_rpm");
    const std::string path = scratch("kept.csv");
    {
        std::ofstream(path) << "before";
    }
    {
        // The recorder goes out of scope without `finish`, as in a stopped session; its destructor
        // has to remove the temporary.
        FlightRecorder recorder(path, {&rpm});
        for (int row = 0; row < 100; ++row) {
            recorder.add(row, {{&rpm, rpm.token, 1000.0, true}});
        }
    }
    EXPECT_EQ(slurp(path), "before");
    // Looks through the whole folder, so the temporary is found whatever its name before ".part".
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        EXPECT_NE(entry.path().extension(), ".part") << "a temporary left: " << entry.path();
    }
}

} // namespace
} // namespace velko
