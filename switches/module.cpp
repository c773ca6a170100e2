// The switch panel module: its gauge table.
#include "switches_module.h"

DEFINE_MODULE_LINKAGE(&switches_gauge, &lowfuel_gauge)
