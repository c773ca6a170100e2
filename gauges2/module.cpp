// The second instrument module: its gauge table.
#include "gauges2_module.h"

DEFINE_MODULE_LINKAGE(&fuel_gauge, &manpress_gauge, &cht_gauge, &wiskey_gauge, &inclinometer_gauge)
