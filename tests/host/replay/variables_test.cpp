// The variable table: settings in the dials' units to exact host values, the
// unit conversions flight logs need, and refused settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "common/error.h"
#include "replay/units.h"
#include "replay/variables.h"

namespace {

using namespace velko::replay;

// One setting as a user types it, with the token of the variable it must resolve to and the number
// the host must receive. The host value is compared without a tolerance, so a new row needs the
// precise double, not a rounded one.
struct SettingCase {
    const char* text;
    std::uint32_t token;
    double host;
};

// The values the dials letter, and each kind of variable, to the host's values.
TEST(ReplayVariables, DialValuesBecomeExactHostValues)
{
    // Dial and host differ by a factor that depends on the variable: manifold pressure 25 gives 25
    // * 75 = 1875, oil pressure 60 gives 60 * 140 = 8400, a left tank at 50 gives 40 but a center
    // tank at 50 gives 10. `rpm` and `engine_rpm` are two names for token 390. Half flaps round
    // up: 16383 / 2 is 8191.5, expected as 8192. The last row allows surrounding blanks, a tab as
    // separator and a plus sign.
    const SettingCase cases[] = {
        {"airspeed 120", 61, 120},
        {"altitude 4500", 74, 4500},
        {"altimeter_setting 29.92", 76, 29.92},
        {"bank -20", 80, 20}, // a left bank: the host reads left wing down positive
        {"heading 270", 83, 270},
        {"engine_rpm 2500", 390, 2500},
        {"rpm 2500", 390, 2500},
        {"manifold_pressure 10", 391, 750},
        {"manifold_pressure 25", 391, 1875},
        {"manifold_pressure 70", 391, 5250},
        {"cylinder_head_temperature 400", 146, 400},
        {"oil_temperature 50", 147, 2750},
        {"oil_temperature 250", 147, 13750},
        {"oil_pressure 60", 418, 8400},
        {"oil_pressure 200", 418, 28000},
        {"fuel_pressure 8", 425, 1120},
        {"fuel_pressure 40", 425, 5600},
        {"left_tank 25", 304, 20},
        {"left_tank 50", 304, 40},
        {"right_tank 75", 303, 60},
        {"right_tank 100", 303, 80},
        {"center_tank 50", 305, 10},
        {"center_tank 100", 305, 20},
        {"battery on", 364, 1},
        {"alternator off", 363, 0},
        {"fuel_pump on", 367, 1},
        {"panel_lights on", 10, 1},
        {"pitot_heat on", 13, 1},
        {"strobe_lights on", 11, 1},
        {"nav_lights on", 619, 1},
        {"flaps half", 328, 8192},
        {"flaps down", 328, 16383},
        {"fuel_selector right", 307, 3},
        {"fuel_selector center", 307, 6},
        {"clock_second 59", 5, 59},
        {"  oil_pressure\t+60  ", 418, 8400},
    };
    for (const SettingCase& c : cases) {
        const Setting setting = parse_setting(c.text);
        EXPECT_EQ(setting.variable->token, c.token) << c.text;
        EXPECT_EQ(setting.host, c.host) << c.text; // exact
        // And back, as a setting would write it.
        const Setting again = parse_setting(format_setting(*setting.variable, setting.host));
        // Only the host value has to survive the round trip, since an alias or extra blanks need
        // not come back as typed. The bank row shows why the inverse matters: host 20 must be
        // written as -20, or the second parse would flip the sign.
        EXPECT_EQ(again.host, c.host) << c.text << " -> " << format_setting(*setting.variable, setting.host);
    }
}

TEST(ReplayVariables, BadSettingsAreRefused)
{
    // Each message is pinned whole, so rewording one breaks its row. The unknown-name text also
    // depends on the table's size: five names plus "19 more" make 24 variables. A missing value
    // and trailing words get the same short message, while a single unreadable word is quoted
    // back.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "a setting is a variable's name and its value"},
        {"oil_temp 60", "unknown variable `oil_temp`; did you mean `oil_temperature`? (variables: oil_temperature, "
                        "fuel_pump, airspeed, battery, altitude and 19 more)"},
        {"oil_pressure", "`oil_pressure` needs a number in psi"},
        {"oil_pressure sixty", "`oil_pressure` needs a number in psi, not `sixty`"},
        {"oil_pressure nan", "`oil_pressure` needs a number in psi, not `nan`"},
        {"oil_pressure 60 psi", "`oil_pressure` needs a number in psi"},
        {"oil_pressure 250", "oil_pressure 250 is beyond its range, 0 to 200 psi"},
        {"battery 1", "`battery` is off or on, not `1`"},
        {"flaps full", "`flaps` is up, half or down, not `full`"},
    };
    for (const auto& c : cases) {
        try {
            parse_setting(c.text);
            // Reached only when no exception was thrown; the failure is recorded and the loop goes
            // on to the remaining rows.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const velko::Error& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.exit_status(), 2);
        }
    }
}

// Numbers in messages: plain decimals across the range people type, an
// exponent only beyond it, and every text reads back to the same double.
TEST(ReplayVariables, NumbersInMessages)
{
    struct Case {
        double value;
        const char* text;
    };
    // The rows sit on both sides of the switch to an exponent: 1e-6 is still written out but
    // 9.99e-7 is not, and 1e20 is written out but 1e21 is not. Exponents carry no plus sign or
    // padding zero. The sum 0.1 + 0.2 needs all 17 digits to differ from 0.3.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {-90, "-90"},
        {3600, "3600"},
        {1e9, "1000000000"},
        {123456789012.5, "123456789012.5"},
        {1e-5, "0.00001"},
        {0.00121, "0.00121"},
        {1e-6, "0.000001"},
        {9.99e-7, "9.99e-7"},
        {4.99e-12, "4.99e-12"},
        {-2.5e-300, "-2.5e-300"},
        {1e20, "100000000000000000000"},
        {1e21, "1e21"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const Case& c : cases) {
        const std::string text = format_number(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        // Negative zero passes although its text is "0", because -0.0 and 0.0 compare equal.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
    }
}

TEST(ReplayVariables, OneNameAndOneTokenEach)
{
    std::set<std::string_view> names;
    std::set<std::uint32_t> tokens;
    for (const Variable& variable : variables()) {
        // `insert` returns false in `second` for a value already present, which is how a duplicate
        // shows up.
        EXPECT_TRUE(names.insert(variable.name).second) << variable.name;
        EXPECT_TRUE(tokens.insert(variable.token).second) << variable.name;
        // Compares addresses, so the lookup must return the table's own entry, not an equal copy.
        EXPECT_EQ(find_variable(variable.token), &variable);
        // A choice is set by words such as `half` or `on`, so it is exempt from having a dial
        // unit.
        if (variable.kind != VariableKind::choice) {
            EXPECT_NE(dial_unit(variable), nullptr) << variable.name << " is in an unknown unit";
        }
    }
    // Every token the panel's gauges read.
    for (std::uint32_t token : {5u, 10u, 11u, 13u, 61u, 74u, 76u, 80u, 83u, 146u, 147u, 303u, 304u, 305u, 307u, 328u,
                                363u, 364u, 367u, 390u, 391u, 418u, 425u, 619u}) {
        // The loop above checks only entries that exist; this one catches an entry that was
        // removed.
        EXPECT_NE(find_variable(token), nullptr) << token;
    }
}

TEST(ReplayUnits, ConversionsOfTheLogsUnits)
{
    // Several spellings must lead to one unit, such as "deg C" and "°C", or "ft msl" and "ft".
    // Temperatures need an offset as well as a factor: 90 * 9 / 5 + 32 = 194. The 1e-4 tolerances
    // match expected values rounded to four decimals.
    const struct {
        const char* from;
        double value;
        const char* to;
        double expected;
        double tolerance; // 0: exact
    } cases[] = {
        {"deg C", 100, "degF", 212, 0},
        {"°C", 0, "degF", 32, 0},
        {"degC", -40, "degF", -40, 0},
        {"degC", 90, "degF", 194, 0},
        {"psi", 60, "psi", 60, 0},
        {"Hg", 25.3, "inHg", 25.3, 0},
        {"kt", 100, "mph", 115.077944802, 1e-9},
        {"knots", 1, "km/h", 1.852, 1e-12},
        {"hPa", 1013.25, "inHg", 29.9212, 1e-4},
        {"bar", 4, "psi", 58.0151, 1e-4},
        {"m", 1000, "ft", 3280.8399, 1e-4},
        {"ft msl", 820, "ft", 820, 0},
        {"l", 3.785411784, "gal", 1, 1e-12},
        {"volts", 14.2, "V", 14.2, 0},
    };
    for (const auto& c : cases) {
        const Unit* from = find_unit(c.from);
        const Unit* to = find_unit(c.to);
        // Asserted rather than expected, because both pointers are dereferenced below; a null ends
        // the whole test.
        ASSERT_NE(from, nullptr) << c.from;
        ASSERT_NE(to, nullptr) << c.to;
        // A conversion has meaning only between units of one quantity, so this is checked before
        // `convert` is called.
        ASSERT_EQ(from->quantity, to->quantity) << c.from << " " << c.to;
        // With a zero tolerance the result must be equal to the last bit, so 25.3 from "Hg" to
        // "inHg" has to stay 25.3.
        if (c.tolerance == 0) {
            EXPECT_EQ(convert(c.value, *from, *to), c.expected) << c.value << " " << c.from;
        } else {
            EXPECT_NEAR(convert(c.value, *from, *to), c.expected, c.tolerance) << c.value << " " << c.from;
        }
    }
    // An unknown or empty unit gives null instead of an exception, unlike `parse_setting`, so
    // callers have to test the result.
    EXPECT_EQ(find_unit("furlongs"), nullptr);
    EXPECT_EQ(find_unit(""), nullptr);
}

} // namespace
