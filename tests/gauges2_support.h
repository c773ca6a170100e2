// What the tests of the second instrument module share: readers of the
// records as the host sees them (chains, failure lists, mouse lists, gauge
// headers), a small panel update in the host's order, and the backlighting
// cases that every lit gauge must pass.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fake_panels.h"
#include "gauges2_module.h"

namespace gauges2_test {

inline const double NaN = std::numeric_limits<double>::quiet_NaN();
inline const double INF = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Reading the records
// ---------------------------------------------------------------------------

inline PELEMENT_HEADER element_at(GAUGEHDR& gauge, UINT32 position)
{
    PELEMENT_HEADER element = find_list_element(gauge_root(&gauge), position);
    if (element == nullptr) {
        ADD_FAILURE() << gauge.gauge_name << " has no element at position " << position;
    }
    return element;
}

template <typename T>
T& element_as(GAUGEHDR& gauge, UINT32 position)
{
    return *reinterpret_cast<T*>(element_at(gauge, position));
}

inline std::vector<PELEMENT_HEADER> chain_of(GAUGEHDR& gauge)
{
    std::vector<PELEMENT_HEADER> chain;
    for (PELEMENT_HEADER element = gauge_root(&gauge); element != nullptr && chain.size() < 64;) {
        chain.push_back(element);
        element = element->next_element == nullptr ? nullptr : element->next_element[0];
    }
    return chain;
}

struct Failure {
    UINT32 key;
    UINT32 action;
    bool operator==(const Failure&) const = default;
};

// The entries before the end-of-list entry; none for a missing list.
inline std::vector<Failure> failures_of(const FAILURE_RECORD* list)
{
    std::vector<Failure> entries;
    for (; list != nullptr && list->key != FAIL_NONE && entries.size() < 64; ++list) {
        entries.push_back({list->key, list->action});
    }
    return entries;
}

// One row of a gauge's element table.
struct ElementRow {
    UINT32 type;
    UINT32 resource_id;
    SINT32 x;
    SINT32 y;
    FLAGS32 image_flags;
    std::vector<Failure> failures; // empty: no failure list at all
};

// The chain is exactly the rows, in order; each element names the gauge as
// its owner, has offset 0,0 and auxiliary flags 0, and every next-element
// list holds one entry.
inline void expect_chain(GAUGEHDR& gauge, const std::vector<ElementRow>& rows)
{
    ASSERT_NE(gauge.elements_list, nullptr);
    ASSERT_NE(gauge.elements_list[0], nullptr);
    EXPECT_EQ(gauge.elements_list[1], nullptr) << "the elements list holds the root alone";
    const std::vector<PELEMENT_HEADER> chain = chain_of(gauge);
    ASSERT_EQ(chain.size(), rows.size());
    for (size_t position = 0; position < rows.size(); ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        const ELEMENT_HEADER& element = *chain[position];
        const ElementRow& row = rows[position];
        EXPECT_EQ(element.element_type, row.type);
        EXPECT_EQ(element.resource_id, row.resource_id);
        EXPECT_EQ(element.position.x, row.x);
        EXPECT_EQ(element.position.y, row.y);
        EXPECT_EQ(element.offset.x, 0);
        EXPECT_EQ(element.offset.y, 0);
        EXPECT_EQ(element.image_flags, row.image_flags);
        EXPECT_EQ(element.aux_flags, 0u);
        EXPECT_EQ(element.gauge_header, &gauge);
        if (row.failures.empty()) {
            EXPECT_EQ(element.failure_systems, nullptr);
        } else {
            ASSERT_NE(element.failure_systems, nullptr);
            EXPECT_EQ(failures_of(element.failure_systems), row.failures);
        }
        if (position + 1 < rows.size()) {
            ASSERT_NE(element.next_element, nullptr);
            EXPECT_EQ(element.next_element[1], nullptr) << "one next element";
        } else {
            EXPECT_EQ(element.next_element, nullptr) << "the last element has no next-element list";
        }
    }
}

struct MouseRow {
    UINT32 rect_type;
    SINT32 x, y, width, height;
    SINT32 cursor;
    UINT32 help_id;
    FLAGS32 mouse_flags;
    UINT32 event_id;
    bool has_function;
};

// The gauge's mouse list is exactly the rows, then its end-of-list entry.
inline void expect_mouse_rects(const GAUGEHDR& gauge, const std::vector<MouseRow>& rows)
{
    ASSERT_NE(gauge.mouse_rect, nullptr);
    size_t count = 0;
    while (gauge.mouse_rect[count].rect_type != MOUSE_RECT_EOL && count < 64) {
        ++count;
    }
    ASSERT_EQ(count, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("mouse rectangle " + std::to_string(i));
        const MOUSERECT& rect = gauge.mouse_rect[i];
        const MouseRow& row = rows[i];
        EXPECT_EQ(rect.rect_type, row.rect_type);
        EXPECT_EQ(rect.relative_box.x, row.x);
        EXPECT_EQ(rect.relative_box.y, row.y);
        EXPECT_EQ(rect.relative_box.width, row.width);
        EXPECT_EQ(rect.relative_box.height, row.height);
        EXPECT_EQ(rect.cursor, row.cursor);
        EXPECT_EQ(rect.help_id, row.help_id);
        EXPECT_EQ(rect.mouse_flags, row.mouse_flags);
        EXPECT_EQ(rect.event_id, row.event_id);
        EXPECT_EQ(rect.mouse_function != nullptr, row.has_function);
    }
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

// One calibration point: the needle points at gauge pixel x,y for the value.
struct TablePoint {
    SINT32 x, y;
    double value;
    bool operator==(const TablePoint&) const = default;
};

// A needle's calibration table; every entry's degrees field must be 0.
inline std::vector<TablePoint> table_of(const ELEMENT_NEEDLE& needle)
{
    std::vector<TablePoint> points;
    for (UINT32 i = 0; i < needle.nonlinearity_count; ++i) {
        EXPECT_EQ(needle.nonlinearity[i].degrees, 0.0) << "entry " << i;
        points.push_back({needle.nonlinearity[i].pt.x, needle.nonlinearity[i].pt.y, needle.nonlinearity[i].value});
    }
    return points;
}

// ---------------------------------------------------------------------------
// Keeping tests apart: the records are the module's static data.
// ---------------------------------------------------------------------------

// Restores the image flags of a gauge's elements when it goes out of scope.
class FlagsGuard {
public:
    explicit FlagsGuard(GAUGEHDR& gauge) : chain_(chain_of(gauge))
    {
        for (PELEMENT_HEADER element : chain_) {
            flags_.push_back(element->image_flags);
        }
    }
    ~FlagsGuard()
    {
        for (size_t i = 0; i < chain_.size(); ++i) {
            chain_[i]->image_flags = flags_[i];
        }
    }
    FlagsGuard(const FlagsGuard&) = delete;
    FlagsGuard& operator=(const FlagsGuard&) = delete;

private:
    std::vector<PELEMENT_HEADER> chain_;
    std::vector<FLAGS32> flags_;
};

inline bool hidden(GAUGEHDR& gauge, UINT32 position)
{
    return (element_at(gauge, position)->image_flags & IMAGE_HIDDEN) != 0;
}

// ---------------------------------------------------------------------------
// One panel update in the host's order: the gauge callback at PRE_UPDATE,
// then every element from the root upwards: its own source variables are
// fetched (unlogged, as the host does it) and its callbacks called. Returns
// the value of each element that has a callback, by list position.
// ---------------------------------------------------------------------------

inline std::map<UINT32, double> panel_update(FakePanels& host, GAUGEHDR& gauge)
{
    if (gauge.gauge_callback != nullptr) {
        gauge.gauge_callback(&gauge, PANEL_SERVICE_PRE_UPDATE, 0);
    }
    std::map<UINT32, double> values;
    const std::vector<PELEMENT_HEADER> chain = chain_of(gauge);
    for (UINT32 position = 0; position < chain.size(); ++position) {
        PELEMENT_HEADER element = chain[position];
        switch (element->element_type) {
        case ELEMENT_TYPE_NEEDLE: {
            auto& needle = *reinterpret_cast<ELEMENT_NEEDLE*>(element);
            if (needle.source_var.id != 0) {
                host.fill(needle.source_var);
            }
            if (needle.update_cb != nullptr) {
                values[position] = needle.update_cb(&needle);
            }
            break;
        }
        case ELEMENT_TYPE_ICON: {
            auto& icon = *reinterpret_cast<ELEMENT_ICON*>(element);
            if (icon.source_var.id != 0) {
                host.fill(icon.source_var);
            }
            if (icon.update_cb != nullptr) {
                values[position] = icon.update_cb(&icon);
            }
            break;
        }
        default:
            break;
        }
    }
    return values;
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
