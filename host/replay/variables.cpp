// The variable table and the settings written in it.
#include "replay/variables.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "common/error.h"
#include "common/lines.h"
#include "common/suggest.h"
#include "common/text.h"
#include "tokens.h"

namespace velko::replay {

namespace {

// is_switch knows a switch by the address of this array, so a switch's row must refer to it and
// not to a copy with the same words.
const Choice ON_OFF[] = {{"off", 0.0}, {"on", 1.0}};
// The flap lever's notches, as its events step them.
const Choice FLAP_NOTCHES[] = {{"up", 0.0}, {"half", 8192.0}, {"down", 16383.0}};
// The tank selector's lettered positions: L.H MAIN, R.H MAIN, CENTER.
const Choice TANKS[] = {{"left", 2.0}, {"right", 3.0}, {"center", 6.0}};

// The fuel gauge reads a main tank full at 80 and the center tank at 20: a
// percent of the dial is 0.8 and 0.2 of the host's quantity.
constexpr double MAIN_TANK_FULL = 80.0;
// Half on the center tank's dial is 50 * 20 / 100 = 10 host units; on a main tank's it is 50 * 80
// / 100 = 40.
constexpr double CENTER_TANK_FULL = 20.0;
constexpr double PERCENT = 100.0;

using K = VariableKind;

// name, token, kind, dial unit, host per dial unit (num / den), range, choices, alias, description
const Variable VARIABLES[] = {
    {"airspeed", TOKEN_AIRSPEED, K::reading, "mph", 1, 1, 0, 250, {}, "", "indicated airspeed"},
    {"altitude", TOKEN_ALTITUDE, K::reading, "ft", 1, 1, -1000, 20000, {}, "", "indicated altitude"},
    {"altimeter_setting", TOKEN_ALTIMETER_SETTING, K::reading, "inHg", 1, 1, 28, 32, {}, "", "altimeter setting"},
    // Right wing down positive, as avionics log it; the host's bank reads
    // left wing down positive (its +10 rolls the inclinometer's ball left,
    // to the low wing).
    {"bank", TOKEN_BANK_ANGLE, K::angle, "deg", -1, 1, -180, 180, {}, "", "bank angle, right wing down positive"},
    {"heading", TOKEN_COMPASS_HEADING, K::angle, "deg", 1, 1, 0, 360, {}, "", "compass heading"},
    {"engine_rpm", TOKEN_ENGINE_RPM, K::reading, "rpm", 1, 1, 0, 4000, {}, "rpm", "engine speed"},
    {"manifold_pressure", TOKEN_MANIFOLD_PRESSURE, K::reading, "inHg", 75, 1, 0, 80, {}, "map", "manifold pressure"},
    {"cylinder_head_temperature", TOKEN_CYLINDER_HEAD_TEMPERATURE, K::reading, "degF", 1, 1, 0, 800, {}, "cht", "cylinder head temperature"},
    {"oil_temperature", TOKEN_OIL_TEMPERATURE, K::reading, "degF", 55, 1, 0, 300, {}, "", "oil temperature"},
    {"oil_pressure", TOKEN_OIL_PRESSURE, K::reading, "psi", 140, 1, 0, 200, {}, "", "oil pressure"},
    {"fuel_pressure", TOKEN_FUEL_PRESSURE, K::reading, "psi", 140, 1, 0, 40, {}, "", "fuel pressure, the low fuel pressure light"},
    {"left_tank", TOKEN_FUEL_LEFT_MAIN, K::reading, "percent", MAIN_TANK_FULL, PERCENT, 0, 125, {}, "", "left main tank, percent of full"},
    {"right_tank", TOKEN_FUEL_RIGHT_MAIN, K::reading, "percent", MAIN_TANK_FULL, PERCENT, 0, 125, {}, "", "right main tank, percent of full"},
    {"center_tank", TOKEN_FUEL_CENTER, K::reading, "percent", CENTER_TANK_FULL, PERCENT, 0, 150, {}, "", "center tank, percent of full"},
    {"fuel_selector", TOKEN_FUEL_TANK_SELECTOR, K::choice, "", 1, 1, 0, 0, TANKS, "", "fuel tank selector"},
    {"flaps", TOKEN_FLAPS_HANDLE, K::choice, "", 1, 1, 0, 0, FLAP_NOTCHES, "", "flap lever"},
    {"battery", TOKEN_BATTERY, K::choice, "", 1, 1, 0, 0, ON_OFF, "", "battery master switch"},
    {"alternator", TOKEN_ALTERNATOR, K::choice, "", 1, 1, 0, 0, ON_OFF, "", "alternator switch"},
    {"fuel_pump", TOKEN_FUEL_PUMP, K::choice, "", 1, 1, 0, 0, ON_OFF, "", "electric fuel pump switch"},
    {"pitot_heat", TOKEN_PITOT_HEAT, K::choice, "", 1, 1, 0, 0, ON_OFF, "", "pitot heat switch"},
    {"strobe_lights", TOKEN_STROBE_LIGHTS, K::choice, "", 1, 1, 0, 0, ON_OFF, "", "strobe (MAIN) lights switch"},
    {"nav_lights", TOKEN_NAV_LIGHTS, K::choice, "", 1, 1, 0, 0, ON_OFF, "", "navigation lights switch"},
    {"panel_lights", TOKEN_PANEL_LIGHTS, K::choice, "", 1, 1, 0, 0, ON_OFF, "", "panel lights switch"},
    {"clock_second", TOKEN_CLOCK_SECOND, K::clock, "s", 1, 1, 0, 59, {}, "", "clock second, the hour meter's clock"},
};

// The words are views into `text`, not copies, so they hold only as long as the characters behind
// it.
std::vector<std::string_view> words_of(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            ++i;
        }
        // Blanks at the end of the text leave `start` at its end; without this check they would
        // add an empty word and upset the word counts in parse_setting.
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

// The words as a message lists them: "off or on", "up, half or down".
std::string choice_words(const Variable& variable)
{
    std::string out;
    for (std::size_t i = 0; i < variable.choices.size(); ++i) {
        out += i == 0 ? "" : (i + 1 == variable.choices.size() ? " or " : ", ");
        out += variable.choices[i].word;
    }
    return out;
}

// True only when the whole text is one finite number. `value` is to be used only then, as it may
// have been written before a later check fails.
bool parse_number(std::string_view text, double& value)
{
    // from_chars does not accept a leading plus sign, so "+5" is read as "5".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // `ptr == end` refuses trailing text such as "60psi"; isfinite refuses "inf" and "nan", which
    // from_chars reads as numbers.
    return ec == std::errc{} && ptr == end && std::isfinite(value);
}

} // namespace

std::span<const Variable> variables() { return VARIABLES; }

std::vector<std::string> variable_names()
{
    std::vector<std::string> names;
    for (const Variable& variable : VARIABLES) {
        names.emplace_back(variable.name);
    }
    return names;
}

const Variable* find_variable(std::string_view name)
{
    for (const Variable& variable : VARIABLES) {
        // Case matters here, unlike in find_unit. The check for an empty alias keeps an empty name
        // from matching the rows that have no alias.
        if (variable.name == name || (!variable.alias.empty() && variable.alias == name)) {
            return &variable;
        }
    }
    return nullptr;
}

const Variable* find_variable(std::uint32_t token)
{
    for (const Variable& variable : VARIABLES) {
        if (variable.token == token) {
            return &variable;
        }
    }
    return nullptr;
}

const Unit* dial_unit(const Variable& variable)
{
    // The unit of each row that is not a choice is a name in the units table, so those rows give a
    // unit and not nullptr.
    return variable.kind == VariableKind::choice ? nullptr : find_unit(variable.unit);
}

bool is_switch(const Variable& variable) { return variable.choices.data() == ON_OFF; }

// Adding 0 turns the -0 of a negative ratio into 0.
double to_host(const Variable& variable, double dial_value)
{
    // Multiplies before dividing. Bank 10 gives 10 * -1 / 1 = -10, and bank 0 gives -0, which the
    // added 0 turns into 0.
    return dial_value * variable.host_num / variable.host_den + 0.0;
}

double from_host(const Variable& variable, double host_value)
{
    // The inverse of to_host: 8400 host units of oil pressure are 8400 * 1 / 140 = 60 psi. It
    // divides by host_num, so no row may have 0 there.
    return host_value * variable.host_den / variable.host_num + 0.0;
}

// The match is exact, case included. The pointer leads into the variable's own array, which
// parse_setting relies on to work out the position's index.
const Choice* find_choice(const Variable& variable, std::string_view word)
{
    for (const Choice& choice : variable.choices) {
        if (choice.word == word) {
            return &choice;
        }
    }
    return nullptr;
}

// Splits the text, looks up the first word, then reads the second as a choice's word or as a
// number, by the variable's kind. Each failure throws, so a Setting that is returned is complete,
// with dial and host values that agree.
Setting parse_setting(std::string_view text)
{
    const std::vector<std::string_view> words = words_of(text);
    if (words.empty()) {
        throw Error("a setting is a variable's name and its value", Error::BAD_INPUT);
    }
    const Variable* variable = find_variable(words[0]);
    if (variable == nullptr) {
        throw Error("unknown variable " + quoted_word(words[0], "`") +
                        did_you_mean_among(words[0], variable_names(), "variables", "`"),
                    Error::BAD_INPUT);
    }
    // The table's name, not the word typed: a bad value after "rpm" is reported under engine_rpm.
    const std::string name(variable->name);
    if (variable->kind == VariableKind::choice) {
        // Built before the checks because both errors below begin with it.
        const std::string expected = quoted_word(name, "`") + " is " + choice_words(*variable);
        if (words.size() != 2) {
            throw Error(expected, Error::BAD_INPUT);
        }
        const Choice* choice = find_choice(*variable, words[1]);
        if (choice == nullptr) {
            throw Error(expected + ", not " + quoted_word(words[1], "`"), Error::BAD_INPUT);
        }
        // The distance from the start of the array is the position's index: "flaps half" gives
        // dial 1 and host 8192, "fuel_selector center" dial 2 and host 6.
        return {variable, static_cast<double>(choice - variable->choices.data()), choice->host};
    }
    const std::string expected = quoted_word(name, "`") + " needs a number in " + std::string(variable->unit);
    // Exactly a name and a value: "oil_pressure 60 psi" has three words and is refused, even
    // though the unit is the right one.
    if (words.size() != 2) {
        throw Error(expected, Error::BAD_INPUT);
    }
    double value = 0.0;
    if (!parse_number(words[1], value)) {
        throw Error(expected + ", not " + quoted_word(words[1], "`"), Error::BAD_INPUT);
    }
    // The limits are in dial units and themselves allowed: heading 360 passes, 361 does not. A NaN
    // would slip through both comparisons, but parse_number has already refused it.
    if (value < variable->min || value > variable->max) {
        throw Error(name + " " + quoted_word(words[1], "") + " is beyond its range, " + format_number(variable->min) +
                        " to " + format_number(variable->max) + " " + std::string(variable->unit),
                    Error::BAD_INPUT);
    }
    return {variable, value, to_host(*variable, value)};
}

std::string format_setting(const Variable& variable, double host_value)
{
    const std::string name(variable.name);
    if (variable.kind != VariableKind::choice) {
        return name + " " + format_number(from_host(variable, host_value));
    }
    if (is_switch(variable)) {
        // NaN compares unequal to 0, so without the isnan test it would read as on.
        const bool on = !std::isnan(host_value) && host_value != 0.0;
        return name + " " + std::string(on ? "on" : "off");
    }
    // Starts from the first position and moves only to a strictly nearer one, so a tie keeps the
    // earlier: a tank selector at 2.5 reads "left". Flaps at 8000 are 8000, 192 and 8383 away from
    // the notches and read "half". NaN is never nearer, so it gives the first position. The list
    // must not be empty.
    const Choice* nearest = &variable.choices.front();
    for (const Choice& choice : variable.choices) {
        if (std::abs(choice.host - host_value) < std::abs(nearest->host - host_value)) {
            nearest = &choice;
        }
    }
    return name + " " + std::string(nearest->word);
}

std::string format_number(double value)
{
    // to_chars would write a negative zero as "-0".
    if (value == 0.0) {
        return "0"; // also -0
    }
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    }
    // Plain decimals from a millionth up to 10^21 (1000000000, 0.00001);
    // beyond them an exponent as the readers take it: 1e21, 2.5e-7.
    char buffer[48];
    const double magnitude = std::abs(value);
    // These bounds also keep the plain form short: at most 21 digits before the point, or some 25
    // characters just above a millionth, well within the buffer.
    const bool plain = magnitude >= 1e-6 && magnitude < 1e21;
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                         plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (ec != std::errc{}) {
        return "nan";
    }
    std::string text(buffer, ptr);
    // to_chars writes an exponent with its sign and at least two digits. The plus and the leading
    // zeros go: "1e+21" becomes "1e21", "2.5e-07" becomes "2.5e-7". Plain decimals have no 'e' and
    // are left as they are.
    if (const size_t e = text.find('e'); e != std::string::npos) {
        size_t digits = e + 1;
        if (text[digits] == '+') {
            text.erase(digits, 1);
        } else if (text[digits] == '-') {
            // A minus stays, so the search for zeros starts after it; once a plus is erased,
            // `digits` is already at the first digit.
            ++digits;
        }
        // The bound leaves at least one digit of the exponent standing.
        while (digits + 1 < text.size() && text[digits] == '0') {
            text.erase(digits, 1);
        }
    }
    return text;
}

} // namespace velko::replay
