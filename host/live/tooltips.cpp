// The tooltip table: every help id that the eleven gauges carry (a test walks
// the built modules' mouse areas against it).
#include "live/tooltips.h"

#include <iterator>

namespace velko {

namespace {

// Turns a numeric help id into fixed display text by searching one constant table.
constexpr Tooltip TOOLTIPS[] = {
    {0xAB02, "Airspeed indicator"},
    {0xAB04, "Alternator switch"},
    {0xAB07, "Altimeter"},
    {0xAB13, "Battery master switch"},
    {0xAB14, "Electric fuel pump switch"},
    {0xAB15, "Cylinder head temperature"},
    {0xAB25, "Flaps switch"},
    {0xAB26, "Fuel quantity"},
    {0xAB2C, "Fuel pressure"},
    {0xAB2D, "Fuel tank selector"},
    {0xAB3A, "Altimeter setting knob"},
    {0xAB3F, "Navigation lights switch"},
    {0xAB40, "Panel lights switch"},
    {0xAB42, "Strobe lights switch"},
    {0xAB46, "Manifold pressure"},
    {0xAB4E, "Oil pressure"},
    {0xAB4F, "Oil temperature"},
    {0xAB57, "Pitot heat switch"},
    {0xAB61, "Inclinometer"},
    {0xAB68, "Tachometer"},
    {0xAB77, "Magnetic compass"},
};

} // namespace

std::span<const Tooltip> tooltips() { return TOOLTIPS; }

// The scan takes the first row whose id is equal, so row order matters only if an id is repeated.
// 0xAB07 gives "Altimeter"; 0xAB08 matches no row and runs on to nullptr. The text is a literal
// that callers must not free.
const char* tooltip_text(uint32_t help_id)
{
    for (const Tooltip& tooltip : TOOLTIPS) {
        if (tooltip.help_id == help_id) {
            return tooltip.text;
        }
    }
    return nullptr;
}

} // namespace velko
