// The units of flight log columns and their conversions.
#include "replay/units.h"

#include <cctype>
#include <string>

namespace velko::replay {

namespace {

// Pascals in an inch of mercury and in a pound per square inch; feet in a
// metre; litres in a US gallon; miles an hour in a knot (1852 m / 1609.344 m).
constexpr double PA_PER_INHG = 3386.389;
constexpr double PA_PER_PSI = 6894.757293168;
// Metres in one foot and litres in one gallon, so both stand as denominators in the table: 1 m is
// 1 / 0.3048, about 3.28 ft.
constexpr double M_PER_FT = 0.3048;
constexpr double L_PER_GAL = 3.785411784;

// One row for each unit, and find_unit hands out pointers to these rows. The first matching row
// wins, so a spelling repeated in a later row would never be found there.
const Unit UNITS[] = {
    {"mph", Quantity::speed, 1, 1, 0, "mi/h"},
    {"kt", Quantity::speed, 1852, 1609.344, 0, "kts|knot|knots"},
    {"km/h", Quantity::speed, 1000, 1609.344, 0, "kmh|kph"},
    {"degF", Quantity::temperature, 1, 1, 0, "deg F|°F|*F|F|fahrenheit"},
    {"degC", Quantity::temperature, 9, 5, 32, "deg C|°C|*C|C|celsius"},
    {"psi", Quantity::pressure, PA_PER_PSI, 1, 0, "lb/in2"},
    {"inHg", Quantity::pressure, PA_PER_INHG, 1, 0, "in Hg|inch Hg|inches Hg|Hg|inch|inches"},
    {"hPa", Quantity::pressure, 100, 1, 0, "mbar|mb"},
    {"kPa", Quantity::pressure, 1000, 1, 0, ""},
    {"bar", Quantity::pressure, 100000, 1, 0, ""},
    {"rpm", Quantity::rotation, 1, 1, 0, "1/min"},
    {"ft", Quantity::length, 1, 1, 0, "feet|ft msl|ft baro|ft agl"},
    {"m", Quantity::length, 1, M_PER_FT, 0, "metre|metres|meter|meters"},
    {"deg", Quantity::angle, 1, 1, 0, "degree|degrees|°"},
    {"gal", Quantity::volume, 1, 1, 0, "gals|gallon|gallons"},
    {"l", Quantity::volume, 1, L_PER_GAL, 0, "litre|litres|liter|liters"},
    {"percent", Quantity::fraction, 1, 1, 0, "%|pct"},
    {"V", Quantity::voltage, 1, 1, 0, "volt|volts"},
    {"A", Quantity::current, 1, 1, 0, "amp|amps|ampere|amperes"},
    {"s", Quantity::time, 1, 1, 0, "sec|second|seconds"},
    {"ms", Quantity::time, 1, 1000, 0, "msec|millisecond|milliseconds"},
    {"min", Quantity::time, 60, 1, 0, "minute|minutes"},
    {"h", Quantity::time, 3600, 1, 0, "hr|hour|hours"},
};

// Lower case, runs of spaces as one, no spaces at the ends.
std::string folded(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // isspace and tolower are undefined for negative values, which the bytes of "°" have where
        // char is signed.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            // Leading spaces meet an empty `out` and are dropped; in a run only the first adds a
            // space.
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
            continue;
        }
        out += static_cast<char>(std::tolower(u));
    }
    // At most one space can be left at the end, so one pop_back is enough.
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// `name` must already be folded; only the table's side is folded here.
bool unit_is_named(const Unit& unit, const std::string& name)
{
    if (folded(unit.name) == name) {
        return true;
    }
    std::string_view rest = unit.spellings;
    while (!rest.empty()) {
        // At the last spelling `bar` is npos: substr then takes all that remains, and the step
        // below empties `rest`, ending the loop.
        const std::size_t bar = rest.find('|');
        if (folded(rest.substr(0, bar)) == name) {
            return true;
        }
        rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    }
    return false;
}

} // namespace

std::span<const Unit> units() { return UNITS; }

const Unit* find_unit(std::string_view text)
{
    const std::string name = folded(text);
    // Text that is empty or only spaces names no unit.
    if (name.empty()) {
        return nullptr;
    }
    for (const Unit& unit : UNITS) {
        if (unit_is_named(unit, name)) {
            return &unit;
        }
    }
    return nullptr;
}

std::string_view quantity_name(Quantity quantity)
{
    switch (quantity) {
    case Quantity::speed:
        return "speed";
    case Quantity::temperature:
        return "temperature";
    case Quantity::pressure:
        return "pressure";
    case Quantity::rotation:
        return "engine speed";
    case Quantity::length:
        return "length";
    case Quantity::angle:
        return "angle";
    case Quantity::volume:
        return "volume";
    case Quantity::fraction:
        return "fraction";
    case Quantity::voltage:
        return "voltage";
    case Quantity::current:
        return "current";
    case Quantity::time:
        return "time";
    }
    // Reached only for a value that is none of the enumerators.
    return "quantity";
}

double convert(double v, const Unit& from, const Unit& to)
{
    // Compares addresses, not contents: two references to the same table row skip the arithmetic,
    // whose rounding could change the last bits.
    if (&from == &to) {
        return v;
    }
    // Through the base unit and out again. The offset is in base units, so it is added after
    // scaling and taken off before scaling back: 20 degC is 20 * 9 / 5 + 32 = 68, and 68 degF to
    // degC is (68 - 32) * 5 / 9 = 20. Nothing checks that both units are of one quantity.
    const double base = v * from.num / from.den + from.offset;
    return (base - to.offset) * to.den / to.num;
}

} // namespace velko::replay
