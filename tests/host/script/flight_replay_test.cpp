// The script's flight log commands: `replay LOG [MAP]` sets what the log
// says at its start, `play SECONDS` runs 18 updates a second of log time
// with the values between rows interpolated, `seek SECONDS` jumps; a file
// that is not a flight log refuses the script (status 2).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host_fixture.h"
#include "replay/variables.h"
#include "common/error.h"
#include "script/flight_replay.h"
#include "script/simulation.h"

namespace {

namespace fs = std::filesystem;

std::string write_fixture(const std::string& name, const std::string& text)
{
    const fs::path dir = fs::path(host_fixture::private_dir(::testing::TempDir(), "flight_replay"));
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    host_fixture::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
}

// A plain log as a spreadsheet writes one: units in the header, CR LF.
std::string fixture_log()
{
    static const std::string path = write_fixture("climb.csv",
                                                  "time,airspeed,oil_temperature[degC],rpm,battery\r\n"
                                                  "0,0,20,0,off\r\n"
                                                  "4,40,40,2000,on\r\n"
                                                  "8,40,40,2400,on\r\n");
    return path;
}

// A mapping file that drives the oil pressure from the engine's speed column.
std::string fixture_mapping()
{
    static const std::string path = write_fixture("climb.toml", "[variables]\n"
                                                                "oil_pressure = { column = \"rpm\", unit = \"psi\" }\n"
                                                                "engine_rpm = false\n"
                                                                "[initial]\n"
                                                                "flaps = \"half\"\n");
    return path;
}

double dial(const velko::Host& host, const char* name)
{
    const velko::replay::Variable* variable = velko::replay::find_variable(name);
    return velko::replay::from_host(*variable, host.variable(variable->token));
}

struct PlayCase {
    std::string script; // after `replay LOG`
    std::map<std::string, double> dial; // what the variables then read, in their dials' units
    uint64_t updates;
};

TEST(ScriptReplay, PlayAndSeekSetWhatTheLogSaysAtThatTime)
{
    const PlayCase cases[] = {
        {"", {{"airspeed", 0}, {"oil_temperature", 68}, {"engine_rpm", 0}, {"battery", 0}}, 0},
        {"play 2\n", {{"airspeed", 20}, {"oil_temperature", 86}, {"engine_rpm", 1000}, {"battery", 0}}, 36},
        {"play 2\nplay 2\n", {{"airspeed", 40}, {"oil_temperature", 104}, {"battery", 1}}, 72},
        {"play 0.5\n", {{"engine_rpm", 250}}, 9},
        {"seek 6\n", {{"engine_rpm", 2200}, {"battery", 1}}, 0},
        {"seek 6\nplay 1\n", {{"engine_rpm", 2300}}, 18},
        {"seek 5\nseek 1\n", {{"engine_rpm", 500}, {"battery", 0}}, 0},
        {"seek 50\n", {{"engine_rpm", 2400}, {"airspeed", 40}}, 0}, // held at the last row
        {"seek 7\nplay 3\n", {{"engine_rpm", 2400}}, 54},
        {"set airspeed 30\nupdate\n", {{"airspeed", 30}}, 1}, // a set holds until the next play or seek
        {"set airspeed 30\nplay 1\n", {{"airspeed", 10}}, 18},
    };
    for (const PlayCase& c : cases) {
        const std::string script = "replay " + fixture_log() + "\n" + c.script;
        velko::Simulation simulation;
        std::string out;
        simulation.run(simulation.read(script), out);
        const velko::Host& host = simulation.host();
        for (const auto& [name, value] : c.dial) {
            EXPECT_NEAR(dial(host, name.c_str()), value, 1e-9) << script << name;
        }
        EXPECT_EQ(host.updates_done(), c.updates) << script;
    }
}

TEST(ScriptReplay, AMappingFileDrivesOtherVariables)
{
    velko::Simulation simulation;
    std::string out;
    simulation.run(simulation.read("replay " + fixture_log() + " " + fixture_mapping() + "\nset rpm 123\nseek 6\n"), out);
    const velko::Host& host = simulation.host();
    EXPECT_DOUBLE_EQ(dial(host, "oil_pressure"), 2200);
    EXPECT_DOUBLE_EQ(dial(host, "engine_rpm"), 123); // not driven by this mapping
    EXPECT_EQ(host.variable(328), 8192); // flaps half, from [initial]
    EXPECT_DOUBLE_EQ(dial(host, "airspeed"), 40); // the built-in entries the file keeps
}

// `show variables` never gives a made-up value: a variable the log has no
// column for says "no data" until a value is set by hand, one before its
// first value until the log reaches it.
TEST(ScriptReplay, ShowVariablesSaysNoDataWhereTheLogGivesNone)
{
    const std::string log = write_fixture("late.csv", "time,rpm,airspeed\n0,,0\n2,1000,50\n4,1200,60\n");
    const auto value_of = [](const std::string& out, const std::string& name) {
        const std::size_t at = out.rfind("{\"name\":\"" + name + "\"");
        const std::size_t value = out.find("\"value\":", at);
        return out.substr(value + 8, out.find(',', value) - value - 8);
    };
    const struct {
        std::string script;
        std::map<std::string, std::string> values;
    } cases[] = {
        {"", {{"engine_rpm", "\"no data\""}, {"manifold_pressure", "\"no data\""}, {"airspeed", "0"}}},
        {"seek 3\n", {{"engine_rpm", "1100"}, {"manifold_pressure", "\"no data\""}, {"battery", "\"on\""}}},
        {"set manifold_pressure 20\n", {{"manifold_pressure", "20"}, {"engine_rpm", "\"no data\""}}},
        {"set manifold_pressure 20\nplay 3\n", {{"manifold_pressure", "20"}, {"engine_rpm", "1100"}}},
        {"seek 3\nseek 1\n", {{"engine_rpm", "\"no data\""}}},
    };
    for (const auto& c : cases) {
        velko::Simulation simulation;
        std::string out;
        simulation.run(simulation.read("replay " + log + "\n" + c.script + "show variables\n"), out);
        for (const auto& [name, value] : c.values) {
            EXPECT_EQ(value_of(out, name), value) << c.script << name;
        }
    }
}

// A Simulation's later scripts (one line at a time) play the log an
// earlier one loaded.
TEST(ScriptReplay, LaterScriptsPlayTheLogAReplayLoaded)
{
    velko::Simulation simulation;
    EXPECT_EQ(simulation.flight(), nullptr);
    simulation.run("replay " + fixture_log());
    ASSERT_NE(simulation.flight(), nullptr);
    EXPECT_EQ(simulation.run("play 2"), "{\"play\":2,\"time\":2,\"clock\":\"00:00:02\"}\n");
    EXPECT_EQ(simulation.run("seek 6"), "{\"seek\":6,\"time\":6,\"clock\":\"00:00:06\"}\n");
    EXPECT_DOUBLE_EQ(dial(simulation.host(), "engine_rpm"), 2200);
}

// Lines that replay one file, however they spell it, share one copy of its
// log, and each starts it anew; another mapping is another replay.
TEST(ScriptReplay, LinesThatReplayOneLogShareOneCopy)
{
    const fs::path log = fixture_log();
    const std::string other_spelling = (log.parent_path() / "." / log.filename()).string();
    velko::Simulation simulation;
    const velko::Script script = simulation.read("replay " + log.string() + "\nplay 2\nreplay " + other_spelling +
                                                 "\nreplay " + log.string() + " " + fixture_mapping() + "\n");
    ASSERT_EQ(script.commands.size(), 4u);
    EXPECT_EQ(script.commands[0].flight.get(), script.commands[2].flight.get());
    EXPECT_NE(script.commands[0].flight.get(), script.commands[3].flight.get());
    std::string out;
    simulation.run(script, out);
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, "{\"play\":2,\"time\":2,\"clock\":\"00:00:02\"}");
    std::getline(lines, line);
    EXPECT_NE(line.find("\"time\":0,\"clock\":\"00:00:00\""), std::string::npos) << line;
}

TEST(ScriptReplay, MalformedLinesAndFilesThatAreNotLogs)
{
    const std::string not_a_log = write_fixture("notes.csv", "Date,Speed,Height\n2024-05-18,3,4\n");
    struct Case {
        std::string script;
        int line;
        std::string message; // a part of it
    };
    const Case cases[] = {
        {"play 1\n", 1, "no flight log yet"},
        {"update\nseek 0\n", 2, "no flight log yet"},
        {"replay\n", 1, "missing argument"},
        {"replay " + fixture_log() + " " + fixture_mapping() + " extra\n", 1, "extra argument"},
        {"replay " + fixture_log() + "\nplay -1\n", 2, "bad number '-1' for SECONDS"},
        {"replay " + fixture_log() + "\nseek soon\n", 2, "bad number 'soon' for SECONDS"},
        {"replay " + fixture_log() + "\nplay 1 2\n", 2, "extra argument"},
        {"replay " + not_a_log + "\n", 1, not_a_log + ": not a flight log"},
        {"replay /nowhere/log.csv\n", 1, "/nowhere/log.csv: no such file"},
        {"replay " + fixture_log() + " " + not_a_log + "\n", 1, not_a_log + ":"},
    };
    for (const Case& c : cases) {
        velko::ModuleCache modules;
        try {
            velko::parse_script(c.script, modules);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const velko::Error& e) {
            EXPECT_EQ(e.line(), c.line) << c.script << " -> " << e.what();
            EXPECT_NE(e.message().find(c.message), std::string::npos) << c.script << " -> " << e.what();
            EXPECT_EQ(e.exit_status(), velko::Error::BAD_INPUT);
        }
    }
}

std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Two hours without rows, between the rows at 1 s and 7201 s: `play` passes
// over them as a replay's frames do, an update in a frame's place. The
// update that reaches the gap shows the row after it (the clock jumping
// two hours); a seek into the gap plays on from that row; gaps kept, the
// two hours play, the values held.
TEST(ScriptReplay, PlayPassesOverAGapOfTwoHours)
{
    const std::string log = write_fixture("two-hours.csv", "time,airspeed\n0,0\n1,10\n7201,20\n7202,30\n");
    struct Case {
        std::string script; // after `replay LOG`
        double time;
        const char* clock;
        double airspeed;
        uint64_t updates;
    };
    const double step = 1.0 / 18.0;
    const Case cases[] = {
        {"play 1\n", 1, "00:00:01", 10, 18}, // up to the gap's start
        {"play 1\nplay 0.05\n", 7201, "02:00:01", 20, 19}, // the next update: the row after it
        {"play 2\n", 2 + 7200 - step, "02:00:01", 20 + (1 - step) * 10, 36},
        {"seek 3600\nplay 0.05\n", 7201, "02:00:01", 20, 1},
        // Less than a step of the gap left: played.
        {"seek 7200.99\nplay 0.05\n", 7200.99 + step, "02:00:01", 20 + (0.99 + step - 1) * 10, 1},
        {"play 0.5\nseek 0.5\nplay 1\n", 1.5 + 7200 - step, "02:00:01", 20 + (0.5 - step) * 10, 27},
    };
    for (const Case& c : cases) {
        velko::Simulation simulation;
        std::string out;
        simulation.run(simulation.read("replay " + log + "\n" + c.script), out);
        const std::string last = out.substr(out.rfind('{'));
        EXPECT_NE(last.find("\"clock\":\"" + std::string(c.clock) + "\""), std::string::npos) << c.script << last;
        EXPECT_NEAR(dial(simulation.host(), "airspeed"), c.airspeed, 1e-6) << c.script;
        EXPECT_EQ(simulation.host().updates_done(), c.updates) << c.script;
        velko::FlightReplay flight(log);
        velko::Host host;
        flight.start(host);
        std::istringstream lines(c.script);
        for (std::string word; lines >> word;) {
            double seconds = 0;
            lines >> seconds;
            if (word == "seek") {
                flight.seek(host, seconds);
            } else {
                flight.play(host, uint64_t(std::llround(seconds * 18)));
            }
        }
        EXPECT_NEAR(flight.time(), c.time, 1e-9) << c.script;
    }

    velko::FlightReplay kept(log);
    velko::Host host;
    kept.keep_gaps(true);
    kept.start(host);
    kept.play(host, 36);
    EXPECT_NEAR(kept.time(), 2, 1e-12);
    EXPECT_EQ(kept.clock_text(), "00:00:02");
    EXPECT_NEAR(dial(host, "airspeed"), 10, 1e-9); // held
}

// panelhost run end to end: the answers of the three commands, the log's
// warnings on stderr, and one message with status 2 for a file that is
// not a flight log.
TEST(ScriptReplay, RunAnswersAndRefusals)
{
    const std::string gap_log = write_fixture("gap.csv", "time,airspeed\n0,0\n1,10\n20,10\n");
    auto run = [](const std::string& name, const std::string& script, std::string& out, std::string& err) {
        const std::string path = write_fixture(name, script);
        const std::string command = host_fixture::bin_dir() + "panelhost run " + path + " >" + path + ".out 2>" + path + ".err";
        const int status = std::system(command.c_str());
        out = slurp(path + ".out");
        err = slurp(path + ".err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out, err;
    EXPECT_EQ(run("play.txt", "replay " + gap_log + "\nplay 0.5\nseek 30\n", out, err), 0) << err;
    EXPECT_EQ(out, "{\"replay\":" + ("\"" + gap_log + "\"") + ",\"duration\":20,\"time\":0,\"clock\":\"00:00:00\"}\n"
                   "{\"play\":0.5,\"time\":0.5,\"clock\":\"00:00:00\"}\n"
                   "{\"seek\":30,\"time\":20,\"clock\":\"00:00:20\"}\n");
    EXPECT_EQ(err, gap_log + ":4: warning: no rows for 19 s, from 00:00:01 to 00:00:20; the values before the gap are "
                             "held\n" +
                       gap_log + ":1: warning: no electrical column (bus voltage, battery or alternator switch): the "
                                 "battery and alternator are taken as on while the log has rows\n" +
                       gap_log + ":1: warning: no data: altitude, bank, heading, engine rpm, manifold pressure, "
                                 "cylinder head temperature, oil temperature, oil pressure, fuel pressure, left tank, "
                                 "right tank, center tank\n");

    const std::string not_a_log = write_fixture("empty.csv", "");
    EXPECT_EQ(run("bad.txt", "update\nreplay " + not_a_log + "\n", out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("bad.txt:2: " + not_a_log + ": not a flight log"), std::string::npos) << err;
}

} // namespace
