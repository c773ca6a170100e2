// The units flight logs write their columns in, and conversion between units
// of one quantity. A unit is known by its name and the spellings logs use
// for it ("kt", "knots"; "deg F", "°F", "degF"; "Hg", "inch", "inHg"),
// matched without regard to case.
#pragma once

#include <span>
#include <string_view>

namespace velko::replay {

enum class Quantity {
    speed, // base: mph
    temperature, // base: °F
    pressure, // base: Pa
    rotation, // base: rpm
    length, // base: ft
    angle, // base: degrees
    volume, // base: US gallons
    fraction, // base: percent
    voltage, // base: V
    current, // base: A
    time, // base: seconds
};

// A value v in this unit is v * num / den + offset in the base unit of its
// quantity. Ratios of whole numbers keep the common conversions exact: 100
// °C is 100 * 9 / 5 + 32 = 212 °F to the last bit.
struct Unit {
    std::string_view name; // as the mapping files and the documentation write it
    Quantity quantity;
    double num;
    double den;
    double offset;
    std::string_view spellings; // other names, separated by '|'
};

std::span<const Unit> units();

// The unit of that name or spelling, or nullptr.
const Unit* find_unit(std::string_view text);

// The name of a quantity, for messages: "speed", "pressure".
std::string_view quantity_name(Quantity quantity);

// v in `from` expressed in `to` (both of one quantity). A unit converted to
// itself gives v unchanged.
double convert(double v, const Unit& from, const Unit& to);

} // namespace velko::replay
