// What the tests of the switch panel module add to gauge_records.h and
// module_host.h: the module as the host loads it, and keeping the tests
// apart (element flags are module state).
#pragma once

#include <gtest/gtest.h>

#include "gauge_records.h"
#include "module_host.h"
#include "property_support.h"
#include "switches_module.h"

namespace switches_test {

using namespace gauge_records;
using module_test::ModuleHost;

// The module built from its records, every bitmap at its size: the panel,
// the toggle and flap lever pictures, the low fuel placard, and the lamp's
// strip and window, whose sizes give the lamp's travel.
inline const velko::LoadedModule& switches_module()
{
    return module_test::linked_module({
        {0x1000, {583, 267}},
        {0x1100, {39, 61}},
        {0x1101, {39, 61}},
        {0x1200, {39, 61}},
        {0x1201, {39, 61}},
        {0x1202, {39, 61}},
        {0x2000, {118, 153}},
        {0x2100, {80, 160}},
        {0x2101, {85, 80}},
    });
}

// A test with the module loaded into the host; the elements' flags as at
// load before and after.
class SwitchesTest : public ::testing::Test {
protected:
    FlagsGuard flags_{&switches_gauge, &lowfuel_gauge};
    ModuleHost host{switches_module()};
    velko::GaugeState& switches = host.gauge(switches_gauge);
    velko::GaugeState& lowfuel = host.gauge(lowfuel_gauge);
};

} // namespace switches_test
