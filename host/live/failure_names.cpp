// The failure keys' names.
#include "live/failure_names.h"

namespace velko {

namespace {

// failure_names() hands these out in this order; a key not listed here gets the numbered text from
// failure_name().
constexpr FailureName FAILURE_NAMES[] = {
    {FAIL_GAUGE_AIRSPEED, "Airspeed indicator"},
    {FAIL_GAUGE_ALTIMETER, "Altimeter"},
    {FAIL_GAUGE_ATTITUDE, "Attitude (inclinometer)"},
    {FAIL_GAUGE_FUEL_INDICATORS, "Fuel indicators"},
    {FAIL_GAUGE_MAGNETIC_COMPASS, "Magnetic compass"},
    {FAIL_SYSTEM_ELECTRICAL_PANELS, "Electrical panels"},
};

} // namespace

// The span points into a constant array that lives as long as the program.
std::span<const FailureName> failure_names() { return FAILURE_NAMES; }

std::string failure_name(UINT32 key)
{
    // The first match wins, so a key listed twice would show its earlier name.
    for (const FailureName& f : FAILURE_NAMES) {
        if (f.key == key) {
            return f.name;
        }
    }
    return "failure key " + std::to_string(key);
}

} // namespace velko
