// The drawings of the switch panel module's two gauges.
#pragma once

#include "art.h"

namespace art {

void draw_switches(ModuleArt& art); // "Velkoswitches", ids 0x1000 to 0x1202
void draw_lowfuel(ModuleArt& art); // "Velkolowfuel", ids 0x2000 to 0x2101

} // namespace art
