// What the tests of both instrument modules share: readers of the records as
// the host sees them (chains, elements, failure lists, calibration tables,
// mouse lists), a panel update in the host's order, a mouse hit test, and a
// guard that keeps tests apart (element flags are module state).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fake_panels.h"
#include "frame.h"

namespace gauge_records {

inline const double NaN = std::numeric_limits<double>::quiet_NaN();
inline const double INF = std::numeric_limits<double>::infinity();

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

// The element at a list position; a missing one is a test failure.
inline PELEMENT_HEADER element_at(GAUGEHDR& gauge, UINT32 position)
{
    PELEMENT_HEADER element = find_list_element(gauge_root(&gauge), position);
    if (element == nullptr) {
        ADD_FAILURE() << gauge.gauge_name << " has no element at position " << position;
    }
    return element;
}

// The element at a list position as its record type; a missing one is a
// test failure, and reads as an empty record.
template <typename T>
T& element_as(GAUGEHDR& gauge, UINT32 position)
{
    PELEMENT_HEADER element = element_at(gauge, position);
    if (element == nullptr) {
        static T none{};
        return none;
    }
    return *reinterpret_cast<T*>(element);
}

inline bool hidden(GAUGEHDR& gauge, UINT32 position)
{
    return (element_at(gauge, position)->image_flags & IMAGE_HIDDEN) != 0;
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

// One row of a gauge's element table: the header fields, and for a needle
// its pivot in the bitmap and its speed (checked where a module's tests ask
// for it).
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
// `check_element(element, row)` adds what a module checks beyond the header.
inline void expect_chain_rows(GAUGEHDR& gauge, const std::vector<ElementRow>& rows,
                              const std::function<void(const ELEMENT_HEADER&, const ElementRow&)>& check_element)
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
        if (check_element) {
            check_element(element, row);
        }
    }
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
// Mouse areas
// ---------------------------------------------------------------------------

struct MouseRow {
    UINT32 rect_type;
    SINT32 x, y, width, height;
    SINT32 cursor;
    UINT32 help_id;
    FLAGS32 mouse_flags;
    UINT32 event_id;
    bool has_function = false;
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
        case ELEMENT_TYPE_MOVING_IMAGE: {
            auto& moving = *reinterpret_cast<ELEMENT_MOVING_IMAGE*>(element);
            for (MOVING_AXIS* axis : {&moving.x, &moving.y}) {
                if (axis->source_var.id != 0) {
                    host.fill(axis->source_var);
                }
            }
            if (moving.y.update_cb != nullptr) {
                values[position] = moving.y.update_cb(&moving);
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
// Keeping tests apart: the records are the module's static data.
// ---------------------------------------------------------------------------

// Restores the image flags of the gauges' elements when it goes out of scope.
class FlagsGuard {
public:
    explicit FlagsGuard(GAUGEHDR& gauge) : FlagsGuard({&gauge}) {}
    explicit FlagsGuard(std::initializer_list<GAUGEHDR*> gauges)
    {
        for (GAUGEHDR* gauge : gauges) {
            for (PELEMENT_HEADER element : chain_of(*gauge)) {
                saved_.push_back({element, element->image_flags});
            }
        }
    }
    ~FlagsGuard()
    {
        for (const auto& [element, flags] : saved_) {
            element->image_flags = flags;
        }
    }
    FlagsGuard(const FlagsGuard&) = delete;
    FlagsGuard& operator=(const FlagsGuard&) = delete;

private:
    std::vector<std::pair<PELEMENT_HEADER, FLAGS32>> saved_;
};

} // namespace gauge_records
