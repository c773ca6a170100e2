// The gauges of the second instrument module, in the order of its gauge table.
#pragma once

#include <cmath>

#include "frame.h"

extern GAUGEHDR fuel_gauge; // "Velkofuel", bitmaps from 0x1000
extern GAUGEHDR manpress_gauge; // "Velkomanpress", bitmaps from 0x2000
extern GAUGEHDR cht_gauge; // "Velkocht", bitmaps from 0x3000
extern GAUGEHDR wiskey_gauge; // "Velkowiskey", bitmaps from 0x4000
extern GAUGEHDR inclinometer_gauge; // "Velkoinclinometer", bitmaps from 0x5000

// The fuel gauge's indicated quantity, in percent of the selected tank: set
// by the selector callback, shown by both quantity needles, 0.0 at load.
extern FLOAT64 fuel_percent;

// The power test of the fuel quantity and cylinder head temperature needles
// (not the backlighting rule): the BATT switch at any value other than 0, or
// the ALT switch at any value other than 0 with the engine turning at
// 300 rpm or more. A switch that is not a number counts as off, an engine
// speed that is not a number as too slow.
constexpr FLOAT64 NEEDLE_POWER_MIN_ENGINE_RPM = 300.0;

inline bool needle_switch_on(FLOAT64 value) { return !std::isnan(value) && value != 0.0; }

inline bool needle_powered(FLOAT64 battery, FLOAT64 alternator, FLOAT64 engine_rpm)
{
    if (needle_switch_on(battery)) {
        return true;
    }
    return needle_switch_on(alternator) && engine_rpm >= NEEDLE_POWER_MIN_ENGINE_RPM;
}
