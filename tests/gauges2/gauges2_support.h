// What the tests of the second instrument module add to gauge_records.h:
// the check of its gauge headers, and the backlighting cases that every lit
// gauge must pass.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "gauges2_module.h"

namespace gauges2_test {

using namespace gauge_records;

// ---------------------------------------------------------------------------
// Reading the records
// ---------------------------------------------------------------------------

// The chain is exactly the rows (gauge_records::expect_chain_rows), from a
// root that is there.
inline void expect_chain(GAUGEHDR& gauge, const std::vector<ElementRow>& rows)
{
    ASSERT_NE(gauge.elements_list, nullptr);
    ASSERT_NE(gauge.elements_list[0], nullptr);
    expect_chain_rows(gauge, rows, nullptr);
}

// The values common to every gauge header, and the name and width.
inline void expect_common_header(const GAUGEHDR& gauge, const char* name, UINT32 width_mm)
{
    EXPECT_EQ(gauge.gauge_header_version, 700u);
    EXPECT_STREQ(gauge.gauge_name, name);
    EXPECT_EQ(gauge.query_routine, gauge_query);
    EXPECT_EQ(gauge.install_routine, gauge_install);
    EXPECT_EQ(gauge.initialize_routine, gauge_initialize);
    EXPECT_EQ(gauge.update_routine, gauge_update);
    EXPECT_EQ(gauge.generate_routine, gauge_generate);
    EXPECT_EQ(gauge.draw_routine, gauge_draw);
    EXPECT_EQ(gauge.kill_routine, gauge_kill);
    EXPECT_EQ(gauge.size_x_mm, width_mm);
    EXPECT_EQ(gauge.size_y_mm, 0u);
    EXPECT_EQ(gauge.user_data, 0u);
    EXPECT_EQ(gauge.parameters, nullptr);
    EXPECT_EQ(gauge.usage, nullptr);
}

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
    FakePanels host;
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
