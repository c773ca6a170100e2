// The host variables the panel reads, by name, in the units their dials are
// lettered in: the one table from which settings are parsed ("oil_pressure
// 60", "battery on"), flight log columns are converted and the variables are
// listed. A dial value becomes the host's value by one exact ratio: the oil
// pressure dial's 60 psi is 60 * 140 = 8400 host units.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "replay/units.h"

namespace velko::replay {

enum class VariableKind {
    reading, // a number in the dial's unit
    angle, // degrees on a circle, kept within min .. min + 360
    clock, // whole seconds of the clock, wrapping at 60
    choice, // one of named positions: the switches' off and on, the flap lever, the tank selector
};

// A named position and the host's value for it.
struct Choice {
    std::string_view word;
    double host;
};

struct Variable {
    std::string_view name; // as settings and mapping files write it
    std::uint32_t token; // the host variable
    VariableKind kind;
    std::string_view unit; // the dial's unit (a units.h name); "" for choices
    double host_num; // host value = dial value * host_num / host_den
    double host_den;
    double min; // dial units: the values a setting may take
    double max;
    std::span<const Choice> choices; // choices only, in the order of their positions
    std::string_view alias; // a short column name plain logs may use ("rpm"), or ""
    std::string_view description;
};

// Every variable, in the order of the documentation's table.
std::span<const Variable> variables();
// Their names, in that order (what a message about a wrong name lists).
std::vector<std::string> variable_names();

// The variable of that name (or alias), or nullptr.
const Variable* find_variable(std::string_view name);
// The variable of that token, or nullptr.
const Variable* find_variable(std::uint32_t token);

// The dial's unit; nullptr for choices.
const Unit* dial_unit(const Variable& variable);

// An on/off switch: a choice of exactly "off" (0) and "on" (1).
bool is_switch(const Variable& variable);

// Dial units to host units and back (readings, angles, the clock).
double to_host(const Variable& variable, double dial_value);
double from_host(const Variable& variable, double host_value);

// The host value of a choice's word, or nullptr when it has none of that name.
const Choice* find_choice(const Variable& variable, std::string_view word);

struct Setting {
    const Variable* variable;
    double dial; // dial units; for choices the position's index
    double host;
};

// "NAME VALUE": a number in the dial's unit within the variable's range, or
// the word of a choice ("on"/"off" for the switches, "up"/"half"/"down" for
// the flaps, "left"/"right"/"center" for the tank selector). Words are
// separated by spaces or tabs. A bad setting throws velko::Error (status 2,
// no file: the caller knows where the text came from).
Setting parse_setting(std::string_view text);

// A host value as a setting would write it: "oil_pressure 60", "battery on".
// Choices take the nearest position (a switch: on for any value but 0 and NaN).
std::string format_setting(const Variable& variable, double host_value);

// A number for messages and for text read back: the shortest digits that
// read back to the same double, as a plain decimal (1000000000, 0.00001)
// except below a millionth or from 10^21 up (2.5e-7, 1e21).
std::string format_number(double value);

} // namespace velko::replay
