// The first instrument module: its gauge table.
#include "gauges1_module.h"

DEFINE_MODULE_LINKAGE(&airspeed_gauge, &pressures_gauge, &altimeter_gauge, &tachometer_gauge)
