/*
 * Checks how ChannelValues turns the newest number of each channel into host values for the
 * variables a mapping names. The mapping from builtin() stands for a simulator's; the conversion
 * tests use it alone, with a mapping file laid over it, or with units the source names. They hand
 * a few channel readings to expect_values, which puts them into cells by channel index, leaves the
 * other cells NaN, converts, and compares variable by variable. Two further tests cover the error
 * for a tank without a capacity and the reading of mapping files from disk.
 */
#include "feed/channel_values.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/error.h"

namespace velko::feed {
namespace {

using replay::find_unit;
using replay::find_variable;
using replay::HostValue;
using replay::LogMapping;
using replay::MappingEntry;
using replay::Source;

// As an input cell it is a channel that has given nothing, as an expected value a variable without
// data. It compares unequal even to itself, hence std::isnan below.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

MappingEntry entry(const char* variable, Source source, std::vector<std::string> columns, const char* unit = nullptr)
{
    MappingEntry e;
    e.variable = find_variable(std::string_view(variable));
    e.source = source;
    e.columns = std::move(columns);
    e.default_unit = unit == nullptr ? nullptr : find_unit(unit);
    return e;
}

// A source's built-in mapping as a simulator's would read: property paths
// in the simulator's units.
LogMapping builtin()
{
    // The first test expects the channels in the order of these entries, with the two columns of
    // the max entry side by side, so a change here changes that list too.
    std::vector<MappingEntry> entries;
    entries.push_back(entry("airspeed", Source::column, {"/ias-kt"}, "kt"));
    entries.push_back(entry("bank", Source::column, {"/roll-deg"}, "deg"));
    entries.push_back(entry("oil_temperature", Source::column, {"/oil-degc"}, "degC"));
    entries.push_back(entry("cylinder_head_temperature", Source::max, {"/cht1", "/cht2"}, "degF"));
    MappingEntry tank = entry("left_tank", Source::column, {"/tank-gal"}, "gal");
    // The capacity turns gallons into a share of the tank: a full 20 gal is 100 percent, which is
    // 80 on the host.
    tank.capacity = 20.0;
    tank.capacity_unit = find_unit("gal");
    entries.push_back(tank);
    MappingEntry battery = entry("battery", Source::column, {"/bus-volts"}, "V");
    // A level makes a switch of a voltage: 12 V gives 1.0, 5 V gives 0.0.
    battery.above = 8.0;
    entries.push_back(battery);
    return LogMapping::of(std::move(entries));
}

// The pointer goes into the given vector and holds only while that vector lives unchanged.
const HostValue* value_of(const std::vector<HostValue>& values, const char* name)
{
    for (const HostValue& v : values) {
        if (v.variable->name == name) {
            return &v;
        }
    }
    return nullptr;
}

struct Expect {
    const char* variable;
    double host; // NaN: without data
};

// Only the variables listed in `expected` are looked at; others in the output pass unchecked. A
// failed ASSERT leaves this helper, not the test that called it.
void expect_values(const ChannelValues& values, const std::vector<std::pair<const char*, double>>& newest,
                   const std::vector<Expect>& expected)
{
    std::vector<double> cells(values.channels().size(), NaN);
    for (const auto& [channel, value] : newest) {
        // An unknown channel has a negative index, which the cast below would turn into a huge
        // one, so this must stop first.
        ASSERT_GE(values.index(channel), 0) << channel;
        cells[static_cast<std::size_t>(values.index(channel))] = value;
    }
    std::vector<HostValue> out;
    values.convert(cells, out);
    for (const Expect& e : expected) {
        const HostValue* v = value_of(out, e.variable);
        ASSERT_NE(v, nullptr) << e.variable;
        EXPECT_EQ(v->token, v->variable->token);
        if (std::isnan(e.host)) {
            EXPECT_FALSE(v->data) << e.variable;
        } else {
            EXPECT_TRUE(v->data) << e.variable;
            EXPECT_NEAR(v->value, e.host, 1e-9) << e.variable;
        }
    }
}

TEST(ChannelValues, ConvertsTheNewestValuesByTheReplaysRule)
{
    const ChannelValues values(builtin());
    EXPECT_EQ(values.channels(), (std::vector<std::string>{"/ias-kt", "/roll-deg", "/oil-degc", "/cht1", "/cht2",
                                                           "/tank-gal", "/bus-volts"}));
    // Seven channels drive six variables, since both cylinder head columns feed one.
    EXPECT_EQ(values.driven().size(), 6u);
    // 100 kt = 115.0779 mph; a right bank of 30 reads -30 on the host's
    // left-down-positive bank; 100 degC = 212 degF, 55 host units a degree;
    // 15 of 20 gal is 75 percent, 0.8 host a percent; 12 V is above 8.
    expect_values(values,
                  {{"/ias-kt", 100.0},
                   {"/roll-deg", 30.0},
                   {"/oil-degc", 100.0},
                   {"/cht1", 350.0},
                   {"/cht2", 380.0},
                   {"/tank-gal", 15.0},
                   {"/bus-volts", 12.0}},
                  {{"airspeed", 100.0 * 1852.0 / 1609.344},
                   {"bank", -30.0},
                   {"oil_temperature", 212.0 * 55.0},
                   {"cylinder_head_temperature", 380.0},
                   {"left_tank", 75.0 * 0.8},
                   {"battery", 1.0}});
}

TEST(ChannelValues, WhatNoChannelGivesHasNoData)
{
    // For the bank, 190 to the right changes sign to -190, the same attitude as 170.
    const ChannelValues values(builtin());
    // The largest of two takes the one that has a value; a switch below
    // its level is off; a bank past 180 comes round the short way.
    expect_values(values, {{"/cht2", 300.0}, {"/bus-volts", 5.0}, {"/roll-deg", 190.0}},
                  {{"airspeed", NaN},
                   {"oil_temperature", NaN},
                   {"left_tank", NaN},
                   {"cylinder_head_temperature", 300.0},
                   {"battery", 0.0},
                   {"bank", 170.0}});
    // Without any reading the switch is unknown, not off, and a maximum of nothing is no value.
    expect_values(values, {}, {{"cylinder_head_temperature", NaN}, {"battery", NaN}});
}

TEST(ChannelValues, AMappingFileIsLaidOverTheBuiltInOne)
{
    // The text holds one case of each kind: a channel and unit replaced, a variable taken out with
    // false, two variables added, and an initial value that needs no channel.
    const LogMapping file = LogMapping::parse(R"(
[variables]
airspeed = { column = "/ias-mph", unit = "mph" }
oil_temperature = false
engine_rpm = { sum = ["/a", "/b"] }
alternator = { column = "/amps", above = 2 }
[initial]
fuel_selector = "right"
)",
                                              "map.toml");
    const ChannelValues values(file.over(builtin()));
    // A replaced or removed entry must not leave its old channel behind in the list.
    EXPECT_LT(values.index("/ias-kt"), 0);
    EXPECT_LT(values.index("/oil-degc"), 0);
    const std::vector<const replay::Variable*> driven = values.driven();
    EXPECT_EQ(std::count(driven.begin(), driven.end(), find_variable("oil_temperature")), 0);
    // The initial value counts as driven, after those with channels, and converts to 3.0 below
    // although no cell belongs to it.
    EXPECT_EQ(driven.back(), find_variable("fuel_selector"));
    expect_values(values, {{"/ias-mph", 120.0}, {"/a", 1000.0}, {"/amps", 3.0}, {"/tank-gal", 20.0}},
                  {{"airspeed", 120.0},
                   {"engine_rpm", NaN}, // a sum waits for all its channels
                   {"alternator", 1.0},
                   {"left_tank", 80.0},
                   {"fuel_selector", 3.0}});
    expect_values(values, {{"/a", 1000.0}, {"/b", 1200.5}}, {{"engine_rpm", 2200.5}});
}

TEST(ChannelValues, AUnitTheSourceNamesIsTakenWhenItFitsAndWarnedOfWhenNot)
{
    // An empty answer means the source names no unit, and the mapping's own unit stays.
    const auto unit_of = [](std::string_view channel) -> std::string {
        return channel == "/ias-kt" ? "km/h" : channel == "/oil-degc" ? "psi" : "";
    };
    const ChannelValues values(builtin(), unit_of);
    ASSERT_EQ(values.warnings().size(), 1u);
    EXPECT_EQ(values.warnings()[0], "warning: column `/oil-degc` is in `psi`, not a unit of "
                                    "oil_temperature; taken as degC");
    // 160.9344 km/h is 100 mph. The psi was refused, so 0 is read as degC: 32 degF, at 55 host
    // units a degree.
    expect_values(values, {{"/ias-kt", 160.9344}, {"/oil-degc", 0.0}},
                  {{"airspeed", 100.0}, {"oil_temperature", 32.0 * 55.0}});
}

TEST(ChannelValues, ATankInAVolumeNeedsItsCapacity)
{
    std::vector<MappingEntry> entries{entry("right_tank", Source::column, {"/tank-l"}, "l")};
    try {
        // The error must come from the constructor, before any value is converted.
        ChannelValues values(LogMapping::of(entries), [](std::string_view) { return std::string("l"); });
        ADD_FAILURE() << "taken without a capacity";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("give the tank's `capacity`"), std::string::npos) << e.what();
        EXPECT_EQ(e.exit_status(), Error::BAD_INPUT);
    }
}

TEST(MappingOver, ReadsTheFileAsReplayDoes)
{
    // The process id keeps test runs going on at the same time out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("channel_values_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path good = dir / "good.toml", bad = dir / "bad.toml";
    // The unnamed stream is destroyed at the end of the statement, so the file is written out and
    // closed before it is read.
    std::ofstream(good) << "builtin = false\n[variables]\nheading = \"/hdg\"\n";
    std::ofstream(bad) << "[variables]\nflaps = \"/flaps\"\n";
    EXPECT_EQ(mapping_over(builtin(), "").entries().size(), builtin().entries().size());
    const LogMapping only = mapping_over(builtin(), good.string());
    // With `builtin = false` nothing of the built-in mapping remains, and a bare string stands for
    // a single column.
    ASSERT_EQ(only.entries().size(), 1u);
    EXPECT_EQ(only.entries()[0].columns, std::vector<std::string>{"/hdg"});
    try {
        mapping_over(builtin(), bad.string());
        ADD_FAILURE() << "a flap lever taken from a channel";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(bad.string() + ":2: flaps does not follow a log"), std::string::npos)
            << e.what();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace velko::feed
