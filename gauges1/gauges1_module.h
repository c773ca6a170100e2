// The gauges of the first instrument module, in the order of its gauge
// table, and the module-level state of the altimeter and the tachometer.
#pragma once

#include "frame.h"

extern GAUGEHDR airspeed_gauge; // "Velkoairspeed", bitmaps from 0x1000
extern GAUGEHDR pressures_gauge; // "Velkopressures", bitmaps from 0x2000
extern GAUGEHDR altimeter_gauge; // "Velkoaltimeter", bitmaps from 0x3000
extern GAUGEHDR tachometer_gauge; // "Velkotachometer", bitmaps from 0x4000

// ---------------------------------------------------------------------------
// Altimeter
// ---------------------------------------------------------------------------

// Limits of the altimeter setting, inches of mercury: the drum's range.
extern const FLOAT64 altimeter_setting_min; // 28.1
extern const FLOAT64 altimeter_setting_max; // 31.5

// ---------------------------------------------------------------------------
// Tachometer and hour meter: zero at load, lost at unload.
// ---------------------------------------------------------------------------

extern FLOAT64 tachometer_rpm; // the needle callback's last result, rpm
extern SINT32 hour_meter_started; // 0 until the running indicator callback has run once
extern FLOAT64 hour_meter_prev_seconds; // clock second seen at the previous call
extern FLOAT64 hour_meter_seconds; // running seconds gathered toward the next indicator step
extern FLOAT64 run_indicator_step; // 0 to 8: the hourglass drum
extern FLOAT64 run_indicator_turns; // 0 to 4: completed indicator cycles, not shown
extern FLOAT64 hour_drum_5; // 0 to 9: the fifth drum
extern FLOAT64 hour_drum_4; // 0 to 8
extern FLOAT64 hour_drum_3; // 0 to 8
extern FLOAT64 hour_drum_2; // 0 to 8
extern FLOAT64 hour_drum_1; // 0 upwards: the leftmost drum, never set back
