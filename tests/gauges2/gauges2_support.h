// What the tests of the second instrument module add to gauge_records.h and
// module_host.h: the module as the host loads it, and the backlighting
// cases that every lit gauge must pass.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "gauges2_module.h"
#include "module_host.h"
#include "property_support.h"

namespace gauges2_test {

using namespace gauge_records;
using module_test::ModuleHost;

// The module built from its records: each background at its size, so that
// the whole-gauge mouse areas cover the gauge; every other bitmap 1 x 1.
inline const velko::LoadedModule& gauges2_module()
{
    return module_test::linked_module(
        {{0x1000, {349, 459}}, {0x2000, {349, 349}}, {0x3000, {150, 150}}, {0x4000, {118, 124}}, {0x5000, {100, 100}}});
}

// Restores the image flags of every element of the module (a panel update
// runs every gauge of the module) and zeroes the fuel percentage (as at
// load), before and after each test.
class ModuleStateGuard {
public:
    ModuleStateGuard() { fuel_percent = 0.0; }
    ~ModuleStateGuard() { fuel_percent = 0.0; }
    ModuleStateGuard(const ModuleStateGuard&) = delete;
    ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;

private:
    FlagsGuard flags_{&fuel_gauge, &manpress_gauge, &cht_gauge, &wiskey_gauge, &inclinometer_gauge};
};

// A test with the module loaded into the host, as at load.
class Gauges2Test : public ::testing::Test {
protected:
    ModuleStateGuard state;
    ModuleHost host{gauges2_module()};
};

// The property runs: the module as at load before and after each.
class Gauges2Property : public ::testing::Test {
protected:
    ModuleStateGuard state;
};

// ---------------------------------------------------------------------------
// The backlighting rule, the same for every lit gauge: night layer at 1..k,
// day layer at k+1..2k, nothing else touched.
// ---------------------------------------------------------------------------

struct BacklightCase {
    const char* name;
    double panel_lights, battery, alternator, engine_rpm;
    bool night;
};

inline const std::vector<BacklightCase>& backlight_cases()
{
    static const std::vector<BacklightCase> cases = {
        {"battery alone", 1.0, 1.0, 0.0, 0.0, true},
        {"alternator above 300 rpm", 1.0, 0.0, 1.0, 300.001, true},
        {"alternator at 300 rpm", 1.0, 0.0, 1.0, 300.0, false},
        {"alternator, engine not a number", 1.0, 0.0, 1.0, NaN, false},
        {"panel lights half", 0.5, 1.0, 1.0, 2000.0, false},
        {"panel lights 2", 2.0, 1.0, 1.0, 2000.0, false},
        {"panel lights off", 0.0, 1.0, 1.0, 2000.0, false},
        {"battery 2 falls to the alternator", 1.0, 2.0, 1.0, 2000.0, true},
        {"battery 2, alternator off", 1.0, 2.0, 0.0, 2000.0, false},
        {"alternator just below 1", 1.0, 0.0, 0.999, 2000.0, false},
        {"battery just above 1", 1.0, std::nextafter(1.0, 2.0), 0.0, 2000.0, false},
    };
    return cases;
}

// Runs every case through the gauge callback and checks the layers, the
// lookups, and that the positions after 2k keep their flags.
inline void expect_backlighting(GAUGEHDR& gauge, UINT32 layer_size)
{
    ASSERT_NE(gauge.gauge_callback, nullptr);
    FlagsGuard guard(gauge);
    ModuleHost host(gauges2_module());
    const std::vector<PELEMENT_HEADER> chain = chain_of(gauge);
    for (const BacklightCase& c : backlight_cases()) {
        for (FLAGS32 start : {FLAGS32(0), IMAGE_HIDDEN}) {
            SCOPED_TRACE(std::string(c.name) + (start ? ", all hidden before" : ", all shown before"));
            std::vector<FLAGS32> before;
            for (PELEMENT_HEADER element : chain) {
                element->image_flags = (element->image_flags & ~IMAGE_HIDDEN) | start;
                before.push_back(element->image_flags);
            }
            host.set(10, c.panel_lights);
            host.set(364, c.battery);
            host.set(363, c.alternator);
            host.set(390, c.engine_rpm);
            host.clear_logs();
            gauge.gauge_callback(&gauge, PANEL_SERVICE_PRE_UPDATE, 0xDEADBEEF);
            EXPECT_EQ(host.lookups, (std::vector<UINT32>{10, 364, 363, 390}));
            EXPECT_TRUE(host.key_events.empty());
            for (UINT32 position = 0; position < chain.size(); ++position) {
                const FLAGS32 flags = chain[position]->image_flags;
                if (position >= 1 && position <= layer_size) {
                    EXPECT_EQ((flags & IMAGE_HIDDEN) != 0, !c.night) << "night layer, position " << position;
                } else if (position > layer_size && position <= 2 * layer_size) {
                    EXPECT_EQ((flags & IMAGE_HIDDEN) != 0, c.night) << "day layer, position " << position;
                } else {
                    EXPECT_EQ(flags, before[position]) << "untouched position " << position;
                }
                EXPECT_EQ(flags & ~IMAGE_HIDDEN, before[position] & ~IMAGE_HIDDEN) << "other bits, position " << position;
            }
        }
    }
    // Any other service: no lookup and no change.
    host.set(10, 1.0);
    host.set(364, 1.0);
    for (SINT32 service : std::vector<SINT32>{PANEL_SERVICE_PRE_QUERY, PANEL_SERVICE_PRE_INSTALL, PANEL_SERVICE_POST_UPDATE, PANEL_SERVICE_PRE_DRAW,
                           PANEL_SERVICE_PRE_KILL, -1, 1000}) {
        SCOPED_TRACE("service " + std::to_string(service));
        std::vector<FLAGS32> before;
        for (PELEMENT_HEADER element : chain) {
            before.push_back(element->image_flags);
        }
        host.clear_logs();
        gauge.gauge_callback(&gauge, service, 0);
        EXPECT_TRUE(host.lookups.empty());
        for (UINT32 position = 0; position < chain.size(); ++position) {
            EXPECT_EQ(chain[position]->image_flags, before[position]);
        }
    }
}

} // namespace gauges2_test
