// Mapping files: what they say, laid over the built-in mappings, and each
// kind of mistake reported at its file and line with status 2.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/error.h"
#include "replay/log_mapping.h"
#include "replay/replay.h"

namespace {

using namespace velko::replay;

// Exercises the path from TOML text to a usable mapping. LogMapping::parse turns the text into
// entries and initial settings, over() or mapping_for() lays them on the built-in ones, and the
// Replay constructor checks the result against a log. Mistakes the text alone reveals are expected
// from parse, those that need the log's columns or units only once a log is supplied; both arrive
// as velko::Error. The failing inputs sit in tables whose loops go on after a mismatch, so one run
// shows each wrong message. The tests share constants and helpers but no changing state, so they
// can run in any order.
constexpr const char* AVIONICS = "tests/host/replay/fixtures/avionics-short.csv";

// Entries are looked up by Variable, not by name, so the tests go through this helper. The name
// must be one find_variable knows, since the result is dereferenced to give the reference.
const Variable& variable(const char* name)
{
    const Variable* v = find_variable(name);
    EXPECT_NE(v, nullptr) << name;
    return *v;
}

// Covers the forms an entry can take: a bare column name, an inline table, a list under `max`,
// false, the word "time", and a table with its own header.
TEST(ReplayMapping, FileEntries)
{
    const LogMapping mapping = LogMapping::parse(R"(# My aircraft: 2 x 20 gal, a 28 V system.
builtin = false

[variables]
airspeed = "IAS"
oil_temperature = { column = "E1 OilT", unit = "degC" }
cylinder_head_temperature = { max = ["E1 CHT1", "E1 CHT2"] }
left_tank = { column = "FQtyL", unit = "gal", capacity = 20 }
alternator = { column = "volt1", above = 26.5 }
fuel_pressure = false
clock_second = "time"

[variables.engine_rpm]
column = "E1 RPM"

[initial]
panel_lights = "on"
altimeter_setting = 29.92
fuel_selector = "right"
)",
                                                 "map.toml");
    EXPECT_FALSE(mapping.keeps_builtin());
    // `fuel_pressure = false` counts among the eight: leaving a variable alone is an entry of its
    // own, not a missing one.
    ASSERT_EQ(mapping.entries().size(), 8u);
    const MappingEntry* airspeed = mapping.find(variable("airspeed"));
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(airspeed, nullptr);
    EXPECT_EQ(airspeed->source, Source::column);
    EXPECT_EQ(airspeed->columns, std::vector<std::string>{"IAS"});
    EXPECT_EQ(airspeed->unit, nullptr); // the log's
    EXPECT_EQ(airspeed->line, 5);
    // Units are compared by address, which relies on find_unit giving the same object for the same
    // name as the parser got.
    EXPECT_EQ(mapping.find(variable("oil_temperature"))->unit, find_unit("degC"));
    const MappingEntry* cht = mapping.find(variable("cylinder_head_temperature"));
    EXPECT_EQ(cht->source, Source::max);
    EXPECT_EQ(cht->columns.size(), 2u);
    EXPECT_EQ(mapping.find(variable("left_tank"))->capacity, 20);
    EXPECT_EQ(*mapping.find(variable("alternator"))->above, 26.5);
    // An explicit `none` differs from having no entry: laid over the built-in mapping, it is what
    // switches the built-in column off.
    EXPECT_EQ(mapping.find(variable("fuel_pressure"))->source, Source::none);
    // "time" is not taken as a column name here; it selects the log's clock as the source.
    EXPECT_EQ(mapping.find(variable("clock_second"))->source, Source::clock);
    EXPECT_EQ(mapping.find(variable("engine_rpm"))->line, 13);
    ASSERT_EQ(mapping.initial().size(), 3u);
    // Initial settings keep the file's order here, so the selector, written third, is at index 2.
    EXPECT_EQ(mapping.initial()[2].variable->token, 307u);
    // The word is already turned into its host value at parse: "right" is 3 here, and "center" is
    // 6 in the next test.
    EXPECT_EQ(mapping.initial()[2].host, 3);
}

TEST(ReplayMapping, LaidOverTheBuiltInOne)
{
    const FlightLog log = FlightLog::read(AVIONICS);
    // FQtyR is the right tank's column, chosen so that finding it under left_tank can only mean
    // that the file's entry won.
    const LogMapping file = LogMapping::parse("[variables]\nleft_tank = { column = \"FQtyR\", capacity = 42 }\n"
                                              "heading = false\n[initial]\nfuel_selector = \"center\"\n",
                                              "map.toml");
    const LogMapping merged = mapping_for(log, &file);
    EXPECT_EQ(merged.find(variable("left_tank"))->columns, std::vector<std::string>{"FQtyR"});
    // The merged mapping still holds an entry for heading, with source none, so the variable is
    // not merely dropped from the list.
    EXPECT_EQ(merged.find(variable("heading"))->source, Source::none);
    EXPECT_EQ(merged.find(variable("airspeed"))->columns, std::vector<std::string>{"IAS"}); // built in
    // Settings are merged by variable, not appended: the built-in selector and altimeter setting
    // plus the file's selector make two, not three.
    EXPECT_EQ(merged.initial().size(), 2u); // the file's selector, the built-in altimeter setting
    // Searches by token, so the test does not depend on the order of the merged settings.
    for (const InitialSetting& s : merged.initial()) {
        if (s.variable->token == 307) {
            EXPECT_EQ(s.host, 6);
        }
    }
    // With `builtin = false` nothing is laid underneath: one entry remains, and the built-in
    // initial settings go too.
    const LogMapping alone = LogMapping::parse("builtin = false\n[variables]\nairspeed = \"IAS\"\n", "map.toml");
    EXPECT_EQ(mapping_for(log, &alone).entries().size(), 1u);
    EXPECT_TRUE(mapping_for(log, &alone).initial().empty());
}

// The inputs are parsed under the name map.toml, so the messages start with that name and a line.
// In MistakesInTheFile a message ending in a space is only the beginning of the expected text;
// others must match in full.
struct ErrorCase {
    const char* toml;
    const char* message; // the whole what()
};

// Lines that carry no header (UDP lines) take their columns' order from
// [columns]; a file without one keeps the built-in order with the built-in entries.
TEST(ReplayMapping, ColumnOrderOfLinesWithoutAHeader)
{
    // An order set by hand stands in for the built-in one, so the test needs no log. Its names and
    // comma differ from the file's, which shows whose values survive.
    LogMapping builtin;
    builtin.set_column_order({"a", "b"}, ',');
    const LogMapping file =
        LogMapping::parse("[columns]\norder = [\"IAS\", \"E1 RPM\"]\nseparator = \"tab\"\n", "map.toml");
    EXPECT_EQ(file.column_order(), (std::vector<std::string>{"IAS", "E1 RPM"}));
    // The file writes the word "tab"; the mapping holds the character itself.
    EXPECT_EQ(file.separator(), '\t');
    // The object over() is called on wins, and its argument fills in what it leaves out.
    EXPECT_EQ(file.over(builtin).column_order(), file.column_order());
    EXPECT_EQ(file.over(builtin).separator(), '\t');
    const LogMapping kept = LogMapping::parse("[variables]\nairspeed = \"IAS\"\n", "map.toml");
    // An empty order means that the file gave none, and over() then takes the one underneath.
    EXPECT_TRUE(kept.column_order().empty());
    EXPECT_EQ(kept.over(builtin).column_order(), builtin.column_order());
    const LogMapping alone = LogMapping::parse("builtin = false\n[variables]\nairspeed = \"IAS\"\n", "map.toml");
    // `builtin = false` shuts out the built-in order as well as the built-in entries, so the order
    // stays empty.
    EXPECT_TRUE(alone.over(builtin).column_order().empty());
}

// Each input is refused at parse, before a log is involved. The line named is the offending key's,
// or the table header's when the fault lies in the table as a whole: a missing `order` is reported
// at `[columns]`, a bad `separator` at its own line.
TEST(ReplayMapping, MistakesInTheFile)
{
    // Some cases pin less obvious rules. Column names in `order` are compared without regard to
    // case, so "ias" repeats "IAS". `rpm` is another name for engine_rpm, so giving both maps one
    // variable twice. A capacity of 1e-300 is positive yet below the 0.001 minimum. The integer
    // 9007199254740993 would round to 9007199254740992 as a double, so it has to be caught while
    // still an integer; a hexadecimal one is reported in decimal.
    const ErrorCase cases[] = {
        {"[variables\nairspeed = \"IAS\"\n", "map.toml:1: "}, // toml++'s own words follow
        {"colour = \"red\"\n", "map.toml:1: unknown key `colour` (builtin, variables, initial, columns)"},
        {"[columns]\nseparator = \",\"\n",
         "map.toml:1: [columns] needs its `order`, the columns' names as the lines give them"},
        {"[columns]\norder = []\n", "map.toml:2: `order` is a list of column names, [\"IAS\", \"AltB\"]"},
        {"[columns]\norder = [\"IAS\", 3]\n", "map.toml:2: `order` names a column, a string"},
        {"[columns]\norder = [\"IAS\", \"ias\"]\n", "map.toml:2: column `ias` is in `order` twice"},
        {"[columns]\norder = [\"IAS\"]\nseparator = \"|\"\n",
         "map.toml:3: the separator is \",\", \";\", \" \" or \"tab\""},
        {"[columns]\norder = [\"E1 RPM\"]\nseparator = \" \"\n", "map.toml:1: column `E1 RPM` holds the separator"},
        {"[columns]\norder = [\"IAS\"]\nsep = \",\"\n", "map.toml:3: unknown key `sep` (order, separator)"},
        {"builtin = \"yes\"\n", "map.toml:1: `builtin` is true or false"},
        {"variables = 3\n", "map.toml:1: `variables` is a table ([variables])"},
        {"[variables]\noil_temp = \"E1 OilT\"\n",
         "map.toml:2: unknown variable `oil_temp`; did you mean `oil_temperature`? (variables: oil_temperature, "
         "fuel_pump, airspeed, battery, altitude and 19 more)"},
        {"[variables]\nairspeed = { column = \"IAS\", unit = \"furlongs\" }\n", "map.toml:2: unknown unit `furlongs`"},
        {"# oil\n\n[variables]\n\noil_pressure = { column = \"E1 OilP\", unit = \"kt\" }\n",
         "map.toml:5: `kt` is a unit of speed, not of oil_pressure (psi)"},
        {"[variables]\nairspeed = { column = \"IAS\", colum = \"x\" }\n",
         "map.toml:2: unknown key `colum` (column, sum, max, unit, capacity, above, below)"},
        {"[variables]\ncylinder_head_temperature = { column = \"E1 CHT1\", max = [\"E1 CHT2\"] }\n",
         "map.toml:2: cylinder_head_temperature needs one of `column`, `sum` and `max`"},
        {"[variables]\nairspeed = { unit = \"kt\" }\n", "map.toml:2: airspeed needs one of `column`, `sum` and `max`"},
        {"[variables]\ncylinder_head_temperature = { max = [] }\n",
         "map.toml:2: `max` is a list of columns, [\"A\", \"B\"]"},
        {"[variables]\ncylinder_head_temperature = { max = [\"E1 CHT1\", 2] }\n", "map.toml:2: `max` names a column, a string"},
        {"[variables]\nairspeed = 3\n", "map.toml:2: airspeed is a column name, a table { column = ... } or false"},
        {"[variables]\nairspeed = true\n", "map.toml:2: airspeed = true: name its column, or false to leave it alone"},
        {"[variables]\nairspeed = { column = \"IAS\", capacity = 20 }\n", "map.toml:2: only the tanks have a capacity, not airspeed"},
        {"[variables]\nleft_tank = { column = \"FQtyL\", unit = \"gal\", capacity = 0 }\n",
         "map.toml:2: the capacity is the volume that reads full, 0.001 to 1000000"},
        {"[variables]\nleft_tank = { column = \"FQtyL\", unit = \"gal\", capacity = 1e-300 }\n",
         "map.toml:2: the capacity is the volume that reads full, 0.001 to 1000000"},
        {"[variables]\nleft_tank = { column = \"FQtyL\", unit = \"gal\" }\n",
         "map.toml:2: left_tank in gal needs its `capacity`, the volume that reads full"},
        {"[variables]\nairspeed = { column = \"IAS\", above = 20 }\n", "map.toml:2: `above` is for the switches, not airspeed"},
        {"[variables]\nbattery = { column = \"volt1\", above = 8, below = 2 }\n",
         "map.toml:2: battery takes `above` or `below`, not both"},
        {"[variables]\nbattery = { column = \"volt1\", above = \"8\" }\n", "map.toml:2: `above` is a number"},
        {"[variables]\nflaps = \"Flaps\"\n", "map.toml:2: flaps does not follow a log; set it in [initial]"},
        {"[variables]\nairspeed = \"time\"\n", "map.toml:2: `time` is the log's clock; only clock_second follows it"},
        {"[variables]\nengine_rpm = \"E1 RPM\"\nrpm = \"E1 RPM\"\n", "map.toml:3: engine_rpm is mapped twice (also on line 2)"},
        {"[initial]\nbattery = \"maybe\"\n", "map.toml:2: `battery` is off or on, not `maybe`"},
        {"[initial]\noil_pressure = 500\n", "map.toml:2: oil_pressure 500 is beyond its range, 0 to 200 psi"},
        {"[initial]\noil_pressure = [1]\n", "map.toml:2: an initial value is a number or a word (\"on\", \"left\")"},
        {"[initial]\nsmoke = \"on\"\n",
         "map.toml:2: unknown variable `smoke` (variables: bank, flaps, battery, airspeed, altitude and 19 more)"},
        // Integers past 2^53 have no double of their own; 2^53 itself reads exactly (then is out of range).
        {"[initial]\naltitude = 9007199254740993\n",
         "map.toml:2: `altitude` 9007199254740993 is beyond 2^53 (9007199254740992), past which integers are not read "
         "exactly"},
        {"[initial]\naltitude = -9007199254740993\n",
         "map.toml:2: `altitude` -9007199254740993 is beyond -2^53 (-9007199254740992), past which integers are not "
         "read exactly"},
        {"[initial]\naltitude = 9007199254740992\n",
         "map.toml:2: altitude 9007199254740992 is beyond its range, -1000 to 20000 ft"},
        {"[variables]\nbattery = { column = \"volt1\", above = 9007199254740993 }\n",
         "map.toml:2: `above` 9007199254740993 is beyond 2^53 (9007199254740992), past which integers are not read "
         "exactly"},
        {"[variables]\nleft_tank = { column = \"FQtyL\", capacity = 0x7fffffffffffffff }\n",
         "map.toml:2: `capacity` 9223372036854775807 is beyond 2^53 (9007199254740992), past which integers are not "
         "read exactly"},
    };
    for (const ErrorCase& c : cases) {
        try {
            LogMapping::parse(c.toml, "map.toml");
            // Reached only when parse throws nothing. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const velko::Error& e) {
            const std::string what = e.what();
            if (std::string(c.message).back() == ' ') {
                // rfind with position 0 can match only at the start, so this is a prefix test. It
                // is used where the rest of the message is the TOML library's wording, which may
                // change with the library.
                EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
            } else {
                EXPECT_EQ(what, c.message);
            }
            EXPECT_EQ(e.exit_status(), 2) << c.toml;
            EXPECT_EQ(e.file(), "map.toml");
        }
    }
}

// Integers up to 2^53 are read as the very number written.
TEST(ReplayMapping, IntegersReadExactly)
{
    // The limit is inclusive on both sides: 2^53 and -2^53 are accepted, where one step further is
    // refused in MistakesInTheFile. `above` and `below` have no range check that stops them,
    // unlike the initial altitude.
    const LogMapping mapping = LogMapping::parse(R"([variables]
battery = { column = "volt1", above = 9007199254740992 }
alternator = { column = "volt1", below = -9007199254740992 }
[initial]
altitude = 19999
)",
                                                 "map.toml");
    // Exact equality is right here, since 2^53 has an exact double and a rounded reading would be
    // a fault.
    EXPECT_EQ(*mapping.find(variable("battery"))->above, 9007199254740992.0);
    EXPECT_EQ(*mapping.find(variable("alternator"))->below, -9007199254740992.0);
    ASSERT_EQ(mapping.initial().size(), 1u);
    // Compares with parse_setting instead of a literal, so a setting in a file and the same
    // setting as text must give one host value, whatever the scaling.
    EXPECT_EQ(mapping.initial()[0].host, parse_setting("altitude 19999").host);
}

// A value nested deeper than MAX_MAPPING_DEPTH (counting header parts, key
// parts, inline tables and arrays) is refused at its line before toml++
// reads the file: the library recurses once a step, and 35,000 parts of a
// header or dotted key (a 70 KB file) overflowed the stack.
TEST(ReplayMapping, NestingBeyondTheDepthIsRefusedAtItsLine)
{
    // Joins n copies of `part` with `between` in the gaps: repeat("a", 3, ".") gives "a.a.a", and
    // n = 0 gives an empty string. With an empty `between` the copies simply run together, as the
    // brackets need.
    const auto repeat = [](const std::string& part, int n, const std::string& between) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += (i == 0 ? "" : between) + part;
        }
        return out;
    };
    struct Form {
        const char* name;
        // The builders subtract what their fixed text already nests. In "arrays" the key `x` is
        // one step, so n - 1 brackets follow; "header and key" spends two steps on `[a.a]` and
        // leaves n - 2 key parts.
        std::function<std::string(int)> text; // nested n deep, the deepest value on `line`
        int line;
    };
    const Form forms[] = {
        {"table header", [&](int n) { return "# a mapping\n\n[" + repeat("a", n, ".") + "]\n"; }, 3},
        {"array of tables", [&](int n) { return "\n[[" + repeat("a", n - 1, " . ") + "]]\n"; }, 2},
        {"dotted key", [&](int n) { return repeat("a", n, ".") + " = 1\n"; }, 1},
        {"quoted dotted key", [&](int n) { return repeat("\"a\"", n - 1, ".") + ".'b' = 1\n"; }, 1},
        {"header and key", [&](int n) { return "[a.a]\nb = 1\n" + repeat("a", n - 2, ".") + " = 1\n"; }, 3},
        {"inline tables", [&](int n) { return "x = " + repeat("{ a = ", n - 1, "") + "1" + repeat(" }", n - 1, "") + "\n"; }, 1},
        {"arrays", [&](int n) { return "x = " + repeat("[", n - 1, "") + "1" + repeat("]", n - 1, "") + "\n"; }, 1},
        {"arrays over lines",
         [&](int n) { return "x = [\n" + repeat("[", n - 2, "\n") + "\n1" + repeat("]", n - 1, "") + "\n"; },
         MAX_MAPPING_DEPTH + 1},
        {"arrays of inline tables",
         [&](int n) {
             // The key `x` and the outer bracket take two steps, hence n - 2. For n = 16 that is 7
             // pairs, 2 + 14 = 16. For n = 17 the division still gives 7, and the extra `[1]`
             // supplies the missing step.
             const int pairs = (n - 2) / 2; // each `{ a = [` two steps
             return "x = [" + repeat("{ a = [", pairs, "") + (n % 2 == 1 ? "[1]" : "1") + repeat("] }", pairs, "") + "]\n";
         },
         1},
    };
    const std::string refusal = ": nested more than 16 deep (table headers, dotted keys, inline tables and arrays)";
    // The refusal text spells out 16, so a changed limit stops the test here, before a run of
    // confusing message mismatches.
    ASSERT_EQ(MAX_MAPPING_DEPTH, 16);
    for (const Form& form : forms) {
        // Takes the deepest accepted nesting, the first refused, one more so that the paired form
        // is refused with both an odd and an even depth, and a depth that would exhaust the stack
        // if it reached the library.
        for (const int depth : {MAX_MAPPING_DEPTH, MAX_MAPPING_DEPTH + 1, MAX_MAPPING_DEPTH + 2, 35000}) {
            const std::string text = form.text(depth);
            try {
                LogMapping::parse(text, "map.toml");
                // Not even the accepted depths should get here: their keys are unknown to the
                // mapping, so parse throws in all the cases and the message tells the two refusals
                // apart.
                ADD_FAILURE() << form.name << " " << depth << ": accepted";
            } catch (const velko::Error& e) {
                const std::string what = e.what();
                if (depth <= MAX_MAPPING_DEPTH) {
                    // Read by the library; the reader refuses the key as unknown.
                    EXPECT_EQ(what.find("nested"), std::string::npos) << form.name << " " << depth << ": " << what;
                    EXPECT_NE(what.find("unknown key"), std::string::npos) << form.name << " " << depth << ": " << what;
                } else {
                    // The line must not depend on how far the nesting goes on: depths 17, 18 and
                    // 35000 name the same one, as the scan stops at the first step too many.
                    EXPECT_EQ(what, "map.toml:" + std::to_string(form.line) + refusal) << form.name << " " << depth;
                    EXPECT_EQ(e.exit_status(), 2);
                }
            }
        }
    }
}
// Brackets, dots and line ends inside strings and comments are not structure:
// the depth is counted and the line found as the library sees them.
TEST(ReplayMapping, NestingIsCountedOutsideStringsAndComments)
{
    const std::string deep = "[[[[[[[[[[[[[[[[[[[[ a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a {{{{{{{{{{{{{{{{{{{{";
    const std::string text = "# " + deep + "\n" +                                          // 1
                             "x = \"" + deep + " \\\" " + deep + "\"\n" +                  // 2
                             "y = '" + deep + "'\n" +                                      // 3
                             "\"" + deep + "\" = 1\n" +                                    // 4
                             "z = \"\"\"\n" + deep + "\n\\\"\"\" ]]]\n" + deep + "\"\"\"\"\n" + // 5 to 8
                             "w = '''" + deep + "\n" + deep + "''''\n" +                   // 9, 10
                             "t = [1979-05-27 07:32:00.5, 1.5, 2.5e3, -inf, 0x1f, { a.b = 1 }, [], [\n" // 11
                             " 1,\n 2,\n ], ]\n" +                                         // 12 to 14
                             "a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a = 1\n";                    // 15
    try {
        LogMapping::parse(text, "map.toml");
        ADD_FAILURE() << "accepted";
    } catch (const velko::Error& e) {
        EXPECT_STREQ(e.what(), "map.toml:15: nested more than 16 deep (table headers, dotted keys, inline tables and arrays)");
    }
    // Without the last line the library reads it all.
    try {
        LogMapping::parse(text.substr(0, text.rfind("\na.a.a") + 1), "map.toml");
        ADD_FAILURE() << "accepted";
    } catch (const velko::Error& e) {
        EXPECT_STREQ(e.what(), "map.toml:2: unknown key `x` (builtin, variables, initial, columns)");
    }
}

// Mistakes that show only against the log: a column it lacks, a volume
// without a capacity.
TEST(ReplayMapping, MistakesAgainstTheLog)
{
    const FlightLog log = FlightLog::read(AVIONICS);
    // The lines in these messages are the mapping file's, not the log's. The tank case passes
    // parse because the file names no unit; that FQtyL is a volume is known only from the log.
    // With `unit = "gal"` written out, the same omission is refused at parse.
    const ErrorCase cases[] = {
        {"[variables]\nfuel_pressure = \"E1 FPres\"\n",
         "map.toml:2: no column `E1 FPres` in tests/host/replay/fixtures/avionics-short.csv (its columns: E1 FFlow, "
         "E1 RPM, E1 OilT, E1 OilP, E1 MAP and 25 more)"},
        {"\n[variables]\ncylinder_head_temperature = { max = [\"E1 CHT1\", \"E1 CHT5\"] }\n",
         "map.toml:3: no column `E1 CHT5` in tests/host/replay/fixtures/avionics-short.csv; did you mean `E1 CHT1`, "
         "`E1 CHT2` or `E1 CHT3`? (its columns: E1 CHT1, E1 CHT2, E1 CHT3, E1 CHT4, E1 EGT1 and 25 more)"},
        {"[variables]\nleft_tank = \"FQtyL\"\n",
         "map.toml:2: left_tank: column `FQtyL` is in `gals`; give the tank's `capacity`, the volume that reads full"},
    };
    for (const ErrorCase& c : cases) {
        // Outside the try block on purpose: these texts must parse, and an Error thrown here fails
        // the test.
        const LogMapping file = LogMapping::parse(c.toml, "map.toml");
        try {
            // Covers both steps that see the log, so the Error may come from mapping_for or from
            // the Replay constructor.
            Replay replay(log, mapping_for(log, &file));
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const velko::Error& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.exit_status(), 2);
        }
    }
}

TEST(ReplayMapping, MissingFile)
{
    try {
        // No content means no line to name, so the message is the path and the reason alone, with
        // the same status 2 as a mistake in the text.
        LogMapping::read("tests/host/replay/fixtures/no-such-mapping.toml");
        ADD_FAILURE();
    } catch (const velko::Error& e) {
        EXPECT_STREQ(e.what(), "tests/host/replay/fixtures/no-such-mapping.toml: no such file");
        EXPECT_EQ(e.exit_status(), 2);
    }
}

} // namespace
