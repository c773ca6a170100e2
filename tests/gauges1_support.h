// What the tests of the first instrument module share: readers of the
// records as the host sees them (chains, failure lists, mouse lists), a
// panel update in the host's order, a mouse hit test, and keeping the tests
// apart (element flags and the hour meter are module state).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fake_panels.h"
#include "gauges1_module.h"
#include "mapping.h"

namespace gauges1_test {

inline const double NaN = std::numeric_limits<double>::quiet_NaN();
inline const double INF = std::numeric_limits<double>::infinity();

// Equal as the module must give them: the same double, or both not a number.
inline bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// ---------------------------------------------------------------------------
// Reading the records
// ---------------------------------------------------------------------------

inline std::vector<PELEMENT_HEADER> chain_of(GAUGEHDR& gauge)
{
    std::vector<PELEMENT_HEADER> chain;
    for (PELEMENT_HEADER element = gauge_root(&gauge); element != nullptr && chain.size() < 64;) {
        chain.push_back(element);
        element = element->next_element == nullptr ? nullptr : element->next_element[0];
    }
    return chain;
}

template <typename T>
T& element_as(GAUGEHDR& gauge, UINT32 position)
{
    PELEMENT_HEADER element = find_list_element(gauge_root(&gauge), position);
    if (element == nullptr) {
        ADD_FAILURE() << gauge.gauge_name << " has no element at position " << position;
        static T none{};
        return none;
    }
    return *reinterpret_cast<T*>(element);
}

struct Failure {
    UINT32 key;
    UINT32 action;
    bool operator==(const Failure&) const = default;
};

inline std::vector<Failure> failures_of(const FAILURE_RECORD* list)
{
    std::vector<Failure> entries;
    for (; list != nullptr && list->key != FAIL_NONE && entries.size() < 64; ++list) {
        entries.push_back({list->key, list->action});
    }
    return entries;
}

// One row of a gauge's element table: the header fields, and for a needle
// its pivot in the bitmap and its speed.
struct ElementRow {
    UINT32 type;
    UINT32 resource_id;
    SINT32 x, y;
    FLAGS32 image_flags;
    std::vector<Failure> failures; // empty: no failure list
    SINT32 pivot_x = 0, pivot_y = 0; // needles only
    double max_degrees_per_second = 0.0; // needles only
};

// The chain is exactly the rows: one element per position, each owned by
// the gauge, offset 0,0, aux flags 0, one next element, none after the last.
inline void expect_chain(GAUGEHDR& gauge, const std::vector<ElementRow>& rows)
{
    ASSERT_NE(gauge.elements_list, nullptr);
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
        if (row.type == ELEMENT_TYPE_NEEDLE) {
            const auto& needle = reinterpret_cast<const ELEMENT_NEEDLE&>(element);
            EXPECT_EQ(needle.needle_pivot.x, row.pivot_x);
            EXPECT_EQ(needle.needle_pivot.y, row.pivot_y);
            EXPECT_EQ(needle.max_degrees_per_second, row.max_degrees_per_second);
            EXPECT_EQ(needle.source_var.id, 0u);
            EXPECT_NE(needle.update_cb, nullptr);
        }
        if (row.type == ELEMENT_TYPE_ICON) { // the faces: one fixed picture
            const auto& icon = reinterpret_cast<const ELEMENT_ICON&>(element);
            EXPECT_EQ(icon.source_var.id, 0u);
            EXPECT_EQ(icon.update_cb, nullptr);
            EXPECT_EQ(icon.switch_type, ICON_SWITCH_TYPE_SET_CUR_ICON);
            EXPECT_EQ(icon.switch_count, 1u);
            EXPECT_EQ(icon.scale, 0.0);
            EXPECT_EQ(icon.offset, 0.0);
        }
        if (row.type == ELEMENT_TYPE_MOVING_IMAGE) { // the drums: a fixed horizontal axis
            const auto& drum = reinterpret_cast<const ELEMENT_MOVING_IMAGE&>(element);
            EXPECT_EQ(drum.x.source_var.id, 0u);
            EXPECT_EQ(drum.x.min, 0.0);
            EXPECT_EQ(drum.x.max, 0.0);
            EXPECT_EQ(drum.x.update_cb, nullptr);
            EXPECT_NE(drum.y.update_cb, nullptr);
        }
    }
}

// One calibration point: the needle points at gauge pixel x,y for the value.
struct TablePoint {
    SINT32 x, y;
    double value;
    bool operator==(const TablePoint&) const = default;
};

inline std::vector<TablePoint> table_of(const ELEMENT_NEEDLE& needle)
{
    std::vector<TablePoint> points;
    for (UINT32 i = 0; i < needle.nonlinearity_count; ++i) {
        EXPECT_EQ(needle.nonlinearity[i].degrees, 0.0) << "entry " << i;
        points.push_back({needle.nonlinearity[i].pt.x, needle.nonlinearity[i].pt.y, needle.nonlinearity[i].value});
    }
    return points;
}

// The needle's angle for a value, as the host maps it: degrees clockwise from
// three o'clock, unwrapped along the table.
inline double needle_degrees(const ELEMENT_NEEDLE& needle, double value)
{
    const velko::NeedleScale scale = velko::needle_scale(needle.nonlinearity, needle.nonlinearity_count, needle.header.position);
    return velko::needle_angle(scale, value);
}

// The table's points turn clockwise (seen from the pivot) in table order,
// each step between the given bounds in degrees.
inline void expect_clockwise_sweep(const ELEMENT_NEEDLE& needle, double min_step, double max_step)
{
    const velko::NeedleScale scale = velko::needle_scale(needle.nonlinearity, needle.nonlinearity_count, needle.header.position);
    for (size_t i = 1; i < scale.angles.size(); ++i) {
        const double step = scale.angles[i] - scale.angles[i - 1];
        EXPECT_GE(step, min_step) << "entry " << i;
        EXPECT_LE(step, max_step) << "entry " << i;
    }
}

// ---------------------------------------------------------------------------
// Mouse areas
// ---------------------------------------------------------------------------

struct MouseRow {
    UINT32 rect_type;
    SINT32 x, y, width, height;
    SINT32 cursor;
    UINT32 help_id;
    FLAGS32 mouse_flags;
    UINT32 event_id;
};

// The list is exactly the rows, then its end; no rectangle has a function.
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
        EXPECT_EQ(rect.mouse_function, nullptr);
    }
}

// What lies under a gauge pixel: the innermost sized area whose box holds it
// (boxes are half open, children relative to their parent), and the
// innermost enclosing parent of that area with a tooltip.
struct MouseHit {
    const MOUSERECT* area = nullptr; // nullptr: no sized area
    UINT32 help_id = 0;
};

inline MouseHit mouse_hit(const GAUGEHDR& gauge, SINT32 x, SINT32 y)
{
    struct Open {
        SINT32 x, y;
        bool inside;
        UINT32 help_id;
    };
    std::vector<Open> open;
    MouseHit hit;
    size_t hit_depth = 0;
    for (const MOUSERECT* rect = gauge.mouse_rect; rect->rect_type != MOUSE_RECT_EOL; ++rect) {
        const SINT32 origin_x = open.empty() ? 0 : open.back().x;
        const SINT32 origin_y = open.empty() ? 0 : open.back().y;
        const bool parent_inside = open.empty() || open.back().inside;
        const PIXBOX& box = rect->relative_box;
        const SINT32 bx = origin_x + box.x;
        const SINT32 by = origin_y + box.y;
        const bool whole = box.width == 0 && box.height == 0;
        const bool inside = parent_inside && (whole || (x >= bx && x < bx + box.width && y >= by && y < by + box.height));
        if (rect->rect_type == MOUSE_RECT_END_PARENT) {
            open.pop_back();
            continue;
        }
        const size_t depth = open.size() + 1;
        if (inside && !whole && (hit.area == nullptr || depth > hit_depth)) {
            hit.area = rect;
            hit_depth = depth;
            hit.help_id = rect->help_id;
            for (auto it = open.rbegin(); hit.help_id == 0 && it != open.rend(); ++it) {
                hit.help_id = it->help_id;
            }
        }
        if (rect->rect_type == MOUSE_RECT_PARENT) {
            open.push_back({bx, by, inside, rect->help_id});
        }
    }
    if (hit.area == nullptr) {
        hit.help_id = gauge.mouse_rect[0].help_id; // the whole gauge's tooltip
    }
    return hit;
}

// ---------------------------------------------------------------------------
// One panel update in the host's order: the gauge callback at PRE_UPDATE,
// then every element from the root upwards, its own source variables fetched
// (unlogged, as the host does it) and its callback called. Returns each
// callback's value by list position (for a drum, its vertical value).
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
        if (element->element_type == ELEMENT_TYPE_NEEDLE) {
            auto& needle = *reinterpret_cast<ELEMENT_NEEDLE*>(element);
            if (needle.source_var.id != 0) {
                host.fill(needle.source_var);
            }
            if (needle.update_cb != nullptr) {
                values[position] = needle.update_cb(&needle);
            }
        } else if (element->element_type == ELEMENT_TYPE_MOVING_IMAGE) {
            auto& moving = *reinterpret_cast<ELEMENT_MOVING_IMAGE*>(element);
            for (MOVING_AXIS* axis : {&moving.x, &moving.y}) {
                if (axis->source_var.id != 0) {
                    host.fill(axis->source_var);
                }
            }
            if (moving.y.update_cb != nullptr) {
                values[position] = moving.y.update_cb(&moving);
            }
        }
    }
    return values;
}

inline bool hidden(GAUGEHDR& gauge, UINT32 position)
{
    return (find_list_element(gauge_root(&gauge), position)->image_flags & IMAGE_HIDDEN) != 0;
}

// ---------------------------------------------------------------------------
// Keeping tests apart: the records and the hour meter are module state.
// ---------------------------------------------------------------------------

// Restores the image flags of the module's elements and zeroes the hour
// meter and tachometer state (as at load), before and after each test.
class ModuleStateGuard {
public:
    ModuleStateGuard()
    {
        for (GAUGEHDR* gauge : {&airspeed_gauge, &pressures_gauge, &altimeter_gauge, &tachometer_gauge}) {
            for (PELEMENT_HEADER element : chain_of(*gauge)) {
                saved_.push_back({element, element->image_flags});
            }
        }
        reset_tachometer();
    }
    ~ModuleStateGuard()
    {
        for (const auto& [element, flags] : saved_) {
            element->image_flags = flags;
        }
        reset_tachometer();
    }
    ModuleStateGuard(const ModuleStateGuard&) = delete;
    ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;

    static void reset_tachometer()
    {
        tachometer_rpm = 0.0;
        hour_meter_started = 0;
        hour_meter_prev_seconds = 0.0;
        hour_meter_seconds = 0.0;
        run_indicator_step = 0.0;
        run_indicator_turns = 0.0;
        hour_drum_5 = hour_drum_4 = hour_drum_3 = hour_drum_2 = hour_drum_1 = 0.0;
    }

private:
    std::vector<std::pair<PELEMENT_HEADER, FLAGS32>> saved_;
};

// A test with the fake host installed and the module as at load.
class Gauges1Test : public ::testing::Test {
protected:
    ModuleStateGuard state;
    FakePanels host;
};

} // namespace gauges1_test
