// The gauges of the switch panel module, in the order of its gauge table.
#pragma once

#include "frame.h"

extern GAUGEHDR switches_gauge; // "Velkoswitches", bitmaps from 0x1000
extern GAUGEHDR lowfuel_gauge; // "Velkolowfuel", bitmaps from 0x2000
