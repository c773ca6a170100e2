// The gauges of the second instrument module, in the order of its gauge
// table, and the module-level state of the fuel gauge.
#pragma once

#include "frame.h"

extern GAUGEHDR fuel_gauge; // "Velkofuel", bitmaps from 0x1000
extern GAUGEHDR manpress_gauge; // "Velkomanpress", bitmaps from 0x2000
extern GAUGEHDR cht_gauge; // "Velkocht", bitmaps from 0x3000
extern GAUGEHDR wiskey_gauge; // "Velkowiskey", bitmaps from 0x4000
extern GAUGEHDR inclinometer_gauge; // "Velkoinclinometer", bitmaps from 0x5000

// The fuel gauge's indicated quantity, in percent of the selected tank: set
// by the selector callback, shown by both quantity needles, 0.0 at load.
extern FLOAT64 fuel_percent;
