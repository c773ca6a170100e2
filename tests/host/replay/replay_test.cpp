// The replay timeline: interpolation between rows, angles across north and
// across 180, holds over gaps and bad cells, switches that step, the clock;
// and the built-in mappings on the sample flight and the fixtures.
#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "replay/replay.h"

namespace {

using namespace velko::replay;

constexpr const char* AVIONICS = "tests/host/replay/fixtures/avionics-short.csv";
constexpr const char* PLAIN = "tests/host/replay/fixtures/plain.csv";
constexpr const char* SAMPLE = "panel/sample-flight.csv";
// An engine monitor's export: upper-case names, padding, dates and clock
// times across midnight, empty cells where the EGT probes drop out.
constexpr const char* MONITOR = "tests/host/replay/fixtures/monitor.csv";
constexpr double UPDATES_PER_SECOND = 18.0;

Replay builtin_replay(const char* path)
{
    const FlightLog log = FlightLog::read(path);
    return Replay(log, mapping_for(log));
}

// The host values at t, by variable name.
std::map<std::string, double> at(const Replay& replay, double t)
{
    std::map<std::string, double> out;
    for (const HostValue& v : replay.values_at(t)) {
        EXPECT_EQ(v.token, v.variable->token);
        out[std::string(v.variable->name)] = v.value;
    }
    return out;
}

// The warnings of gaps between rows.
std::vector<std::string> gap_warnings(const Replay& replay)
{
    std::vector<std::string> out;
    for (const std::string& warning : replay.warnings()) {
        if (warning.find(": warning: no rows for ") != std::string::npos) {
            out.push_back(warning);
        }
    }
    return out;
}

double dial(const std::map<std::string, double>& values, const char* name)
{
    const auto it = values.find(name);
    EXPECT_NE(it, values.end()) << name << " is not driven";
    return it == values.end() ? NAN : from_host(*find_variable(name), it->second);
}

struct Expected {
    double t;
    const char* variable;
    double dial; // in the dial's unit
};

void check(const Replay& replay, std::initializer_list<Expected> cases, double tolerance)
{
    for (const Expected& c : cases) {
        EXPECT_NEAR(dial(at(replay, c.t), c.variable), c.dial, tolerance) << c.variable << " at " << c.t;
    }
}

TEST(Replay, AvionicsLogWithTheBuiltInMapping)
{
    const Replay replay = builtin_replay(AVIONICS);
    EXPECT_EQ(replay.duration(), 14);
    check(replay,
          {
              // Headings the short way across north; bank across 180.
              {2.25, "heading", 359.5},
              {2.5, "heading", 0},
              {2.75, "heading", 0.5},
              {3.5, "heading", 2},
              {12.25, "bank", 175},
              {12.75, "bank", -175},
              {3.5, "bank", 0},
              // Readings between rows; before the engine monitor reports, its first values.
              {0, "engine_rpm", 1000},
              {2.5, "engine_rpm", 1050},
              {3.5, "oil_pressure", 61}, // over the bad cell: its value before, then on to 62
              {3, "oil_pressure", 60},
              {3, "airspeed", 10 * 1852 / 1609.344},
              {2, "manifold_pressure", 14},
              {2, "cylinder_head_temperature", 210}, // the hottest cylinder
              {12, "cylinder_head_temperature", 250},
              {2, "oil_temperature", 100},
              {2, "left_tank", 50}, // 14 of 28 gal
              {2, "right_tank", 75},
              {2, "altimeter_setting", 30.02},
              // The gap from 4 s to 12 s holds the values before it.
              {4, "engine_rpm", 1200},
              {8, "engine_rpm", 1200},
              {11.9, "heading", 3},
              {12, "engine_rpm", 2400},
              {13, "engine_rpm", 2400}, // a NaN cell: held
              {13.5, "engine_rpm", 2450},
              // Beyond the ends.
              {-5, "heading", 358},
              {1e9, "engine_rpm", 2500},
          },
          1e-9);
    // Exact host values where the dials letter them.
    const std::map<std::string, double> row2 = at(replay, 2);
    EXPECT_EQ(row2.at("oil_pressure"), 8400);
    EXPECT_EQ(row2.at("oil_temperature"), 5500);
    EXPECT_EQ(row2.at("manifold_pressure"), 1050);
    EXPECT_EQ(row2.at("left_tank"), 40);
    EXPECT_EQ(row2.at("right_tank"), 60);
    // Switches step at their row: the alternator charges from 10:00:02.
    const struct {
        double t;
        double battery, alternator, clock;
    } switches[] = {{0, 1, 0, 0}, {1.99, 1, 0, 1}, {2, 1, 1, 2}, {8.4, 1, 1, 8}, {13.7, 1, 1, 13}};
    for (const auto& s : switches) {
        const std::map<std::string, double> v = at(replay, s.t);
        EXPECT_EQ(v.at("battery"), s.battery) << s.t;
        EXPECT_EQ(v.at("alternator"), s.alternator) << s.t;
        EXPECT_EQ(v.at("clock_second"), s.clock) << s.t; // runs on through the gap
    }
    EXPECT_EQ(at(replay, 0).count("fuel_pressure"), 0u);

    // Set once at the start: the selector on the left tank, a standard setting.
    ASSERT_EQ(replay.initial().size(), 2u);
    EXPECT_EQ(replay.initial()[0].token, 307u);
    EXPECT_EQ(replay.initial()[0].value, 2);
    EXPECT_EQ(replay.initial()[1].token, 76u);

    const std::string file = AVIONICS;
    const std::vector<std::string> expected = {
        file + ":12: warning: a row without a time is skipped",
        file + ":7: warning: column `E1 OilP`: `----` is not a number; the value before it is held",
        file + ":10: warning: column `E1 RPM`: `NaN` is not a number; the value before it is held",
        file + ":3: warning: no data: fuel pressure, center tank",
        file + ":3: warning: no tank capacity in the log: the left tank and right tank taken as 28 gal full (a "
               "mapping file's `capacity` gives the real one)",
        file + ":9: warning: no rows for 8 s, from 10:00:04 to 10:00:12; the values before the gap are held",
    };
    std::vector<std::string> warnings = replay.warnings();
    std::vector<std::string> sorted = expected;
    std::sort(warnings.begin(), warnings.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(warnings, sorted);
}

TEST(Replay, PlainLogWithTheBuiltInMapping)
{
    const Replay replay = builtin_replay(PLAIN);
    EXPECT_EQ(replay.duration(), 3);
    check(replay,
          {
              {3, "airspeed", 100 * 1852 / 1609.344},
              {2, "airspeed", 0}, // an empty cell holds the value before it
              {2.5, "airspeed", 50 * 1852 / 1609.344},
              {0, "oil_temperature", 68},
              {2, "oil_temperature", 212},
              {2.5, "engine_rpm", 900},
              {3, "left_tank", 49},
          },
          1e-9);
    EXPECT_EQ(at(replay, 2).at("oil_temperature"), 212 * 55);
    EXPECT_EQ(at(replay, 0.5).at("battery"), 0);
    EXPECT_EQ(at(replay, 1).at("battery"), 1);
    EXPECT_EQ(at(replay, 2.5).at("clock_second"), 2);
    const std::vector<std::string> expected = {
        std::string(PLAIN) + ":1: warning: column `egt` drives no variable; it is not replayed",
        std::string(PLAIN) + ":1: warning: no data: altitude, bank, heading, manifold pressure, cylinder head "
                             "temperature, oil pressure, fuel pressure, right tank, center tank"};
    EXPECT_EQ(replay.warnings(), expected);
}

TEST(Replay, AnEngineMonitorsExportPlaysItsColumnsNamedInAnyCase)
{
    const Replay replay = builtin_replay(MONITOR);
    EXPECT_EQ(replay.duration(), 3);
    check(replay,
          {
              {0, "engine_rpm", 2350},
              {2.5, "engine_rpm", 2375},
              {3, "manifold_pressure", 23.9},
              {1, "cylinder_head_temperature", 351},
          },
          1e-9);
    EXPECT_EQ(replay.clock_text(2), "00:00:00");
    // The date and time give the rows' times; the columns no variable has are named.
    std::vector<std::string> expected;
    for (const char* column : {"INDEX", "E1", "E2", "OAT", "OILT"}) {
        expected.push_back(std::string(MONITOR) + ":1: warning: column `" + column +
                           "` drives no variable; it is not replayed");
    }
    expected.push_back(std::string(MONITOR) + ":1: warning: " + replay.assumptions().at(0));
    expected.push_back(std::string(MONITOR) + ":1: warning: no data: airspeed, altitude, bank, heading, oil "
                                              "temperature, oil pressure, fuel pressure, left tank, right tank, "
                                              "center tank");
    EXPECT_EQ(replay.warnings(), expected);
}

// Each recorder's log plays with no mapping: its columns' names from the
// names table, in the units the log gives (a units cell, a long-names line)
// or, where it gives none, its recorder's; the conversions to the dials exact.
TEST(Replay, EachRecordersLogPlaysByTheNamesTable)
{
    constexpr double L_PER_GAL = 3.785411784;
    constexpr double TANK = BUILTIN_TANK_CAPACITY_GAL;
    const Replay monitor = builtin_replay("tests/host/replay/fixtures/engine-monitor.csv");
    check(monitor,
          {
              {0, "engine_rpm", 2400},
              {0.3, "engine_rpm", 2410},
              {0, "manifold_pressure", 24.0},
              {0, "oil_pressure", 60},
              {0, "oil_temperature", 180},
              {0, "cylinder_head_temperature", 352}, // the hottest of CHT1 to CHT4
              {0, "left_tank", 20.0 / TANK * 100},
              {0, "right_tank", 21.0 / TANK * 100},
              {0, "battery", 1},
              {0, "alternator", 1},
          },
          1e-9);
    // `RPM;***`: a unit nobody knows is named, not taken silently.
    const std::vector<std::string>& warnings = monitor.warnings();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "tests/host/replay/fixtures/engine-monitor.csv:15: warning: column `RPM` is in `***`, a "
                        "unit the replay does not know; taken as rpm"),
              warnings.end());

    // Already in units, whatever the descriptor rows say of the raw record:
    // 29,875 psi is 29.875 on the dial, not divided again.
    const Replay efis = builtin_replay("tests/host/replay/fixtures/efis-export.csv");
    check(efis,
          {
              {0, "oil_pressure", 62.5},
              {0, "manifold_pressure", 24.8},
              {3, "manifold_pressure", 25.0},
              {0, "oil_temperature", 185},
              {0, "fuel_pressure", 29.875},
              {0, "engine_rpm", 2410},
              {0, "left_tank", 19.5 / TANK * 100},
              {0, "battery", 1},
              {0, "alternator", 1},
          },
          1e-9);

    // The experimental display's short names, in the long names' units: °C, litres, inches of mercury.
    const Replay display = builtin_replay("tests/host/replay/fixtures/experimental-display.csv");
    check(display,
          {
              {0, "oil_temperature", 176}, // 80 °C
              {2, "oil_temperature", 212}, // 100 °C
              {0, "cylinder_head_temperature", 320}, // the hotter of 150 and 160 °C
              {0, "left_tank", 75.7 / L_PER_GAL / TANK * 100},
              {0, "right_tank", 75.7 / L_PER_GAL / TANK * 100},
              {0, "altitude", 3500},
              {0, "altimeter_setting", 29.92},
              {0, "fuel_pressure", 28.5},
          },
          1e-9);

    // A plain CSV with the avionics' names, in any case: `IAS` is knots
    // unless the column says otherwise.
    const struct {
        const char* name;
        const char* header;
        double airspeed;
    } plain[] = {
        {"the avionics' names", "time,IAS,AltB,BaroA,Roll,HDG,E1 RPM,E1 MAP", 100 * 1852 / 1609.344},
        {"in other cases", "TIME,ias,ALTB,baroa,roll,Hdg,e1 rpm,E1 map", 100 * 1852 / 1609.344},
        {"a unit of its own", "time,IAS[mph],AltB,BaroA,Roll,HDG,E1 RPM,E1 MAP", 100},
    };
    for (const auto& c : plain) {
        const FlightLog log = FlightLog::parse(std::string(c.header) + "\n0,100,1000,30.01,10,90,2400,24\n"
                                                                       "1,110,1100,30.01,10,90,2400,24\n",
                                               "sim.csv");
        const Replay replay(log, mapping_for(log));
        // Every column drives its variable: only what the log lacks is said
        // (power taken from the rows, the readings without data).
        ASSERT_EQ(replay.warnings().size(), 2u) << c.name << ": " << replay.warnings().front();
        EXPECT_EQ(replay.warnings()[0], "sim.csv:1: warning: " + replay.assumptions().at(0)) << c.name;
        EXPECT_EQ(replay.warnings()[1].rfind("sim.csv:1: warning: no data: ", 0), 0u) << c.name;
        const std::map<std::string, double> values = at(replay, 0);
        EXPECT_NEAR(dial(values, "airspeed"), c.airspeed, 1e-9) << c.name;
        EXPECT_NEAR(dial(values, "altitude"), 1000, 1e-9) << c.name;
        EXPECT_NEAR(dial(values, "altimeter_setting"), 30.01, 1e-9) << c.name;
        EXPECT_NEAR(dial(values, "engine_rpm"), 2400, 1e-9) << c.name;
        EXPECT_NEAR(dial(values, "manifold_pressure"), 24, 1e-9) << c.name;
        EXPECT_NEAR(dial(values, "heading"), 90, 1e-9) << c.name;
    }
    // One table: every name in it drives a variable there is, in a unit of its quantity.
    for (const KnownColumn& row : known_columns()) {
        const Variable* variable = find_variable(row.variable);
        ASSERT_NE(variable, nullptr) << row.name;
        const Unit* unit = find_unit(row.unit);
        ASSERT_NE(unit, nullptr) << row.name;
        if (const Unit* dial_of = dial_unit(*variable); dial_of != nullptr && dial_of->quantity != Quantity::fraction) {
            EXPECT_EQ(unit->quantity, dial_of->quantity) << row.name;
        }
    }
}

// Whether the log gives a variable at t: not before its column's first
// value, nor more than MAX_HELD_SECONDS after its last; never for a reading
// it has no column for, or only an empty one.
TEST(Replay, EachValueSaysWhetherTheLogGivesIt)
{
    const FlightLog log = FlightLog::parse("time,rpm,oil_pressure,map\n"
                                           "0,,50,\n"
                                           "10,1000,,\n"
                                           "20,1100,,\n"
                                           "100,1200,,\n",
                                           "d.csv");
    const Replay replay(log, mapping_for(log));
    const struct {
        double t;
        bool rpm, oil_pressure;
    } cases[] = {
        {0, false, true}, // rpm before its first value (it reads that value)
        {9.9, false, true},
        {10, true, true},
        {60, true, true}, // rpm's 20 s row stands for 60 s; oil pressure's 0 s row too
        {60.5, true, false},
        {80, true, false},
        {80.5, false, false}, // 80 s of rows without oil pressure, 60.5 s since rpm's row at 20 s
        {100, true, false},
        {1e9, true, false}, // held past the end as at the last row
    };
    for (const auto& c : cases) {
        std::map<std::string, bool> data;
        for (const HostValue& v : replay.values_at(c.t)) {
            data[std::string(v.variable->name)] = v.data;
        }
        EXPECT_EQ(data.at("engine_rpm"), c.rpm) << c.t;
        EXPECT_EQ(data.at("oil_pressure"), c.oil_pressure) << c.t;
        EXPECT_EQ(data.count("manifold_pressure"), 0u) << c.t; // an empty column drives nothing
        EXPECT_TRUE(data.at("battery")) << c.t; // power from rows
        EXPECT_TRUE(data.at("clock_second")) << c.t;
    }
    std::vector<std::string> absent;
    for (const Variable* v : replay.absent()) {
        absent.emplace_back(v->name);
    }
    const std::vector<std::string> expected = {"airspeed",         "altitude",    "bank",     "heading",
                                               "manifold_pressure", "cylinder_head_temperature", "oil_temperature",
                                               "fuel_pressure",    "left_tank",   "right_tank", "center_tank"};
    EXPECT_EQ(absent, expected);
    // Named once, together.
    EXPECT_EQ(std::count_if(replay.warnings().begin(), replay.warnings().end(),
                            [](const std::string& w) { return w.find("no data") != std::string::npos; }),
              1);
}

// A row means the recorder had power: with nothing electrical in the log or
// the mapping file, the battery and alternator are on while there are rows.
TEST(Replay, PowerIsTakenFromTheRowsWhenTheLogHasNoElectricalColumn)
{
    const struct {
        const char* log;
        const char* mapping; // nullptr: the built-in one alone
        bool assumed;
    } cases[] = {
        {MONITOR, nullptr, true}, // no bus voltage, no switch
        {AVIONICS, nullptr, false}, // volt1 says
        {PLAIN, nullptr, false}, // a battery column says
        {MONITOR, "[variables]\nbattery = false\n", false}, // the file leaves it alone
        {MONITOR, "[initial]\nalternator = \"off\"\n", false}, // the file sets it
    };
    for (const auto& c : cases) {
        const FlightLog log = FlightLog::read(c.log);
        const std::optional<LogMapping> file =
            c.mapping != nullptr ? std::optional<LogMapping>(LogMapping::parse(c.mapping, "map.toml")) : std::nullopt;
        const Replay replay(log, file ? mapping_for(log, &*file) : mapping_for(log));
        const auto power = std::find_if(
            replay.assumptions().begin(), replay.assumptions().end(), [](const std::string& a) {
                return a.find("the battery and alternator are taken as on while the log has rows") != std::string::npos;
            });
        EXPECT_EQ(power != replay.assumptions().end(), c.assumed) << c.log << " " << (c.mapping ? c.mapping : "");
        if (!c.assumed) {
            continue;
        }
        for (const double t : {0.0, 1.5, replay.duration(), replay.duration() + 10}) {
            EXPECT_EQ(at(replay, t).at("battery"), 1) << t;
            EXPECT_EQ(at(replay, t).at("alternator"), 1) << t;
        }
    }
}

// A tank logged as a volume needs the volume that reads full: with none in
// the log nor a mapping file the built-in one is taken, and said to be.
TEST(Replay, TheBuiltInTankCapacityIsAnAssumption)
{
    const struct {
        const char* log;
        const char* mapping; // nullptr: the built-in one alone
        const char* tanks; // the assumption's tanks; nullptr: none assumed
    } cases[] = {
        {AVIONICS, nullptr, "the left tank and right tank"}, // FQtyL, FQtyR in gals
        {PLAIN, nullptr, nullptr}, // left_tank[%]: a share, no capacity needed
        {AVIONICS, "[variables]\nleft_tank = { column = \"FQtyL\", capacity = 24 }\n", "the right tank"},
        {AVIONICS, "[variables]\nleft_tank = { column = \"FQtyL\", capacity = 24 }\nright_tank = false\n", nullptr},
    };
    for (const auto& c : cases) {
        const FlightLog log = FlightLog::read(c.log);
        const std::optional<LogMapping> file =
            c.mapping != nullptr ? std::optional<LogMapping>(LogMapping::parse(c.mapping, "map.toml")) : std::nullopt;
        const Replay replay(log, file ? mapping_for(log, &*file) : mapping_for(log));
        std::vector<std::string> capacity;
        std::copy_if(replay.assumptions().begin(), replay.assumptions().end(), std::back_inserter(capacity),
                     [](const std::string& a) { return a.find("tank capacity") != std::string::npos; });
        const std::string where = std::string(c.log) + " " + (c.mapping ? c.mapping : "");
        if (c.tanks == nullptr) {
            EXPECT_TRUE(capacity.empty()) << where;
            continue;
        }
        ASSERT_EQ(capacity.size(), 1u) << where;
        EXPECT_EQ(capacity[0], "no tank capacity in the log: " + std::string(c.tanks) +
                                   " taken as 28 gal full (a mapping file's `capacity` gives the real one)")
            << where;
        // Among the warnings too, at the header.
        EXPECT_NE(std::find(replay.warnings().begin(), replay.warnings().end(),
                            std::string(c.log) + ":3: warning: " + capacity[0]),
                  replay.warnings().end())
            << where;
    }
}

TEST(Replay, MappingFileOverTheBuiltInOne)
{
    const FlightLog log = FlightLog::read(AVIONICS);
    const LogMapping file = LogMapping::parse("[variables]\n"
                                              "left_tank = { column = \"FQtyL\", capacity = 20 }\n"
                                              "cylinder_head_temperature = { sum = [\"E1 CHT1\", \"E1 CHT4\"] }\n"
                                              "battery = { column = \"amp1\", below = 0 }\n"
                                              "heading = false\n",
                                              "map.toml");
    const Replay replay(log, mapping_for(log, &file));
    const std::map<std::string, double> v = at(replay, 2);
    EXPECT_EQ(v.at("left_tank"), 56); // 14 of 20 gal: 70 percent
    EXPECT_EQ(v.at("cylinder_head_temperature"), 390);
    EXPECT_EQ(v.at("battery"), 0); // charging
    EXPECT_EQ(at(replay, 0).at("battery"), 1);
    EXPECT_EQ(v.count("heading"), 0u);
    EXPECT_EQ(v.count("airspeed"), 1u);
}

// A capacity is in the columns' unit; with no unit in the file or the log, gallons.
TEST(Replay, TankCapacityWithoutAUnit)
{
    const FlightLog log = FlightLog::parse("time,left_tank,fuel_l\n0,14,\n1,7,1\n", "t.csv");
    const LogMapping file = LogMapping::parse("[variables]\nleft_tank = { column = \"left_tank\", capacity = 28 }\n"
                                              "right_tank = { column = \"fuel_l\", unit = \"l\", capacity = 2 }\n",
                                              "map.toml");
    const Replay replay(log, mapping_for(log, &file));
    EXPECT_EQ(at(replay, 0).at("left_tank"), 40); // half of 28 gal
    EXPECT_EQ(at(replay, 1).at("left_tank"), 20);
    EXPECT_EQ(at(replay, 1).at("right_tank"), 40); // 1 l of 2 l: the capacity is in the column's unit
}

// A gap is held and told once; a short pause between rows is interpolated.
TEST(Replay, GapsLongerThanTheLimitAreHeld)
{
    const FlightLog log = FlightLog::parse("time,heading,rpm\n0,350,1000\n5,10,1500\n11,20,2100\n12,30,2200\n", "g.csv");
    const Replay replay(log, mapping_for(log));
    check(replay,
          {{2.5, "heading", 0}, {2.5, "engine_rpm", 1250}, {8, "engine_rpm", 1500}, {10.99, "heading", 10},
           {11.5, "engine_rpm", 2150}},
          1e-9);
    const std::vector<std::string> gaps = gap_warnings(replay);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0], "g.csv:4: warning: no rows for 6 s, from 00:00:05 to 00:00:11; the values before the gap are held");
}

// Each gap is warned of, the first and the last pair of rows too; a pause of
// exactly MAX_INTERPOLATION_GAP is interpolated, one just over it held.
TEST(Replay, EveryGapIsWarnedTheFirstAndTheLastToo)
{
    const struct {
        const char* rows;
        std::vector<std::string> lines; // of the warnings
    } cases[] = {
        {"0,1000\n6,1500\n7,1600\n8,1700\n", {"g.csv:3"}}, // between the first two rows
        {"0,1000\n1,1500\n2,1600\n8,1700\n", {"g.csv:5"}}, // between the last two
        {"0,1000\n6,1500\n7,1600\n13,1700\n", {"g.csv:3", "g.csv:5"}},
        {"0,1000\n5,1500\n6,1600\n11,1700\n", {}},
        {"0,1000\n5.001,1500\n6,1600\n11.001,1700\n", {"g.csv:3", "g.csv:5"}},
    };
    for (const auto& c : cases) {
        const FlightLog log = FlightLog::parse(std::string("time,rpm\n") + c.rows, "g.csv");
        const Replay replay(log, mapping_for(log));
        std::vector<std::string> lines;
        for (const std::string& warning : gap_warnings(replay)) {
            lines.push_back(warning.substr(0, warning.find(": ")));
        }
        EXPECT_EQ(lines, c.lines) << c.rows;
    }
}

// Nothing to replay from a column without a single number.
// A gap past midnight says so: the clock alone would make a year look like a second.
TEST(Replay, AGapPastMidnightSaysHowManyDaysOn)
{
    const struct {
        const char* rows;
        const char* warning;
    } cases[] = {
        {"2024-05-18,09:46:01\n2024-05-18,09:46:02\n2025-05-18,09:46:03\n2025-05-18,09:46:04\n",
         "y.csv:4: warning: no rows for 31536001 s, from 09:46:02 to 09:46:03 365 days later; the values before the gap are held"},
        {"2024-05-18,23:59:50\n2024-05-18,23:59:51\n2024-05-19,00:00:01\n2024-05-19,00:00:02\n",
         "y.csv:4: warning: no rows for 10 s, from 23:59:51 to 00:00:01 the next day; the values before the gap are held"},
        {"2024-05-18,09:00:00\n2024-05-18,09:00:01\n2024-05-18,23:59:59\n2024-05-19,00:00:00\n",
         "y.csv:4: warning: no rows for 53998 s, from 09:00:01 to 23:59:59; the values before the gap are held"},
    };
    for (const auto& c : cases) {
        const FlightLog log = FlightLog::parse(std::string("Lcl Date,Lcl Time\n") + c.rows, "y.csv");
        const Replay replay(log, mapping_for(log));
        ASSERT_FALSE(gap_warnings(replay).empty()) << c.rows;
        EXPECT_EQ(gap_warnings(replay).back(), c.warning);
    }
}

// Frames pass over a gap of more than a minute (one frame at its start, the
// next a step on at the row after it) and play one of a minute; kept, every
// gap plays.
TEST(Replay, FramesPassOverGapsLongerThanAMinute)
{
    const FlightLog log = FlightLog::parse("time,rpm\n0,1000\n10,1100\n70,1200\n80,1300\n140.5,1400\n150,1500\n", "p.csv");
    const Replay replay(log, mapping_for(log));
    struct Case {
        double from, to;
        bool keep;
        double length;
        std::vector<std::array<double, 3>> at; // played time, log time, the stretch's start
    };
    // Frames half a second apart: 10 to 70 is a minute, played; 80 to 140.5
    // is more, passed over but for the step to the row after it.
    const std::vector<Case> cases = {
        {0, 150, false, 90, {{0, 0, 0}, {70, 70, 0}, {80, 80, 0}, {80.5, 140.5, 140}, {90, 150, 140}}},
        {0, 150, true, 150, {{80, 80, 0}, {80.5, 80.5, 0}, {100, 100, 0}, {150, 150, 0}}},
        // From inside the gap: the first frame there, the next at the row after it.
        {100, 150, false, 10, {{0, 100, 100}, {0.5, 140.5, 140}, {10, 150, 140}}},
        // To inside the gap: the last frame at its start.
        {75, 120, false, 5, {{4, 79, 75}, {5, 80, 75}}},
    };
    for (const Case& c : cases) {
        const PlayedTime played(replay, c.from, c.to, 0.5, c.keep);
        EXPECT_DOUBLE_EQ(played.length(), c.length) << c.from << " to " << c.to;
        for (const auto& [p, t, stretch] : c.at) {
            double start = -1;
            EXPECT_DOUBLE_EQ(played.at(p, start), t) << c.from << " +" << p;
            EXPECT_DOUBLE_EQ(start, stretch) << c.from << " +" << p;
        }
    }
}

TEST(Replay, ColumnWithoutValues)
{
    const FlightLog log = FlightLog::parse("time,rpm,airspeed\n0,,50\n1,x,60\n", "e.csv");
    const Replay replay(log, mapping_for(log));
    const std::vector<const Variable*> driven = replay.driven();
    EXPECT_EQ(std::count(driven.begin(), driven.end(), find_variable("engine_rpm")), 0);
    EXPECT_EQ(std::count(driven.begin(), driven.end(), find_variable("airspeed")), 1);
    const std::vector<std::string> expected = {
        "e.csv:3: warning: column `rpm`: `x` is not a number; the value before it is held",
        "e.csv:1: warning: `rpm` has no values; engine_rpm is not replayed",
        "e.csv:1: warning: " + replay.assumptions().at(0),
        "e.csv:1: warning: no data: altitude, bank, heading, engine rpm, manifold pressure, cylinder head "
        "temperature, oil temperature, oil pressure, fuel pressure, left tank, right tank, center tank",
    };
    EXPECT_EQ(replay.warnings(), expected);
}

// The sample flight with no mapping file: what a pilot would see on the panel.
TEST(Replay, SampleFlight)
{
    const FlightLog log = FlightLog::read(SAMPLE);
    EXPECT_EQ(log.format(), LogFormat::avionics);
    const Replay replay(log, mapping_for(log));
    EXPECT_EQ(replay.duration(), 600);
    EXPECT_EQ(replay.clock_text(0), "09:41:07");
    // The tanks' capacity taken as built in, one gap, and the one tank it has no column for.
    ASSERT_EQ(replay.warnings().size(), 3u) << replay.warnings()[0];
    EXPECT_NE(replay.warnings()[0].find("warning: no tank capacity in the log: the left tank and right tank taken as "
                                        "28 gal full"),
              std::string::npos);
    EXPECT_NE(replay.warnings()[1].find("warning: no rows for 10 s"), std::string::npos);
    EXPECT_EQ(replay.warnings()[2], std::string(SAMPLE) + ":3: warning: no data: center tank");

    const struct {
        const char* phase;
        double t;
        const char* variable;
        double low, high; // dial units
    } cases[] = {
        {"before the start", 10, "engine_rpm", 0, 0},
        {"before the start", 10, "battery", 1, 1},
        {"before the start", 10, "alternator", 0, 0},
        {"before the start", 2, "oil_pressure", 0, 0},
        {"taxi", 90, "engine_rpm", 950, 1150},
        {"taxi", 90, "alternator", 1, 1},
        {"taxi", 90, "oil_pressure", 60, 85},
        {"take-off", 185, "engine_rpm", 2650, 2710},
        {"take-off", 185, "manifold_pressure", 28, 29.5},
        {"climb", 350, "engine_rpm", 2450, 2550},
        {"climb", 350, "cylinder_head_temperature", 300, 400},
        {"climb", 350, "airspeed", 90, 105},
        {"cruise", 520, "engine_rpm", 2300, 2500},
        {"cruise", 520, "manifold_pressure", 21, 25},
        {"cruise", 520, "cylinder_head_temperature", 300, 400},
        {"cruise", 520, "oil_temperature", 180, 200},
        {"cruise", 520, "oil_pressure", 60, 80},
        {"cruise", 520, "fuel_pressure", 20, 35},
        {"cruise", 520, "altitude", 3400, 3600},
        {"cruise", 520, "airspeed", 125, 135},
        {"left turn", 450, "bank", -30, -12},
        {"left turn", 450, "heading", 355, 360},
        {"descent", 590, "engine_rpm", 2150, 2250},
        {"descent", 590, "altitude", 3000, 3400},
    };
    for (const auto& c : cases) {
        const double v = dial(at(replay, c.t), c.variable);
        EXPECT_GE(v, c.low) << c.phase << ": " << c.variable << " at " << c.t;
        EXPECT_LE(v, c.high) << c.phase << ": " << c.variable << " at " << c.t;
    }
    // Fuel goes down, within the tanks.
    EXPECT_LT(dial(at(replay, 600), "left_tank") + 2, dial(at(replay, 30), "left_tank"));
    EXPECT_GT(dial(at(replay, 600), "left_tank"), 75);

    // Update by update over the whole flight: the heading never swings the
    // long way round (across north on the runway and in the turn), the
    // clock never stops for more than a second.
    double heading = dial(at(replay, 0), "heading");
    double clock_changes = 0;
    double clock = at(replay, 0).at("clock_second");
    const int updates = static_cast<int>(replay.duration() * UPDATES_PER_SECOND);
    for (int u = 1; u <= updates; ++u) {
        const std::map<std::string, double> v = at(replay, u / UPDATES_PER_SECOND);
        const double h = dial(v, "heading");
        ASSERT_GE(h, 0.0);
        ASSERT_LT(h, 360.0);
        ASSERT_LT(std::abs(std::remainder(h - heading, 360.0)), 1.5) << "at " << u / UPDATES_PER_SECOND;
        heading = h;
        clock_changes += v.at("clock_second") != clock ? 1 : 0;
        clock = v.at("clock_second");
    }
    EXPECT_EQ(clock_changes, 600);
}

} // namespace

namespace {

// One frame at the start, one every speed / fps seconds of log after it, up
// to MAX_REPLAY_FRAMES; counted without overflow however small the speed.
TEST(Replay, FrameCountsUpToTheLimit)
{
    struct Case {
        double from, to, fps, speed;
        std::optional<std::uint64_t> frames;
    };
    const Case cases[] = {
        {100, 110, 2, 1, 21},
        {0, 10, 2, 0.1, 201}, // 200 steps, not 199.99999999999997
        {100, 100, 2, 1e-300, 1},
        {0, 499999.5, 2, 1, 1'000'000}, // the most
        {0, 500000, 2, 1, std::nullopt},
        {0, 55555.5, 18, 1, 1'000'000},
        {0, 55555.5 + 1.0 / 18.0, 18, 1, std::nullopt},
        {0, 600, 2, 1e-5, std::nullopt}, // 120 million
        {0, 600, 2, 1e-17, std::nullopt}, // more than 2^64
        {0, 1, 2, 5e-324, std::nullopt}, // infinitely many
    };
    ASSERT_EQ(MAX_REPLAY_FRAMES, 1'000'000u);
    for (const Case& c : cases) {
        EXPECT_EQ(frame_count(c.from, c.to, c.fps, c.speed), c.frames) << c.from << " to " << c.to << " at " << c.speed;
    }
}

} // namespace
