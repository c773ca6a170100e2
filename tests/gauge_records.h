// What the tests of the three modules share: readers of the records as the
// host sees them (chains, elements, failure lists, calibration tables, mouse
// lists), the one row format in which a test writes a gauge's element chain
// and mouse list, the values common to every gauge header, and a guard that
// keeps tests apart (element flags are module state).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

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

// The chain is exactly the rows: the elements list holds the root alone, one
// element per position, each owned by the gauge, offset 0,0, aux flags 0, one
// next element, none after the last.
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
        if (row.type == ELEMENT_TYPE_NEEDLE) {
            const auto& needle = reinterpret_cast<const ELEMENT_NEEDLE&>(element);
            EXPECT_EQ(needle.needle_pivot.x, row.pivot_x);
            EXPECT_EQ(needle.needle_pivot.y, row.pivot_y);
            EXPECT_EQ(needle.max_degrees_per_second, row.max_degrees_per_second);
        }
    }
}

// The values common to every gauge header, and the name and width.
inline void expect_common_header(const GAUGEHDR& gauge, const char* name, UINT32 width_mm)
{
    EXPECT_EQ(gauge.gauge_header_version, UINT32(GAUGEHDR_VERSION_700));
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
// Mouse areas
// ---------------------------------------------------------------------------

struct MouseRow {
    UINT32 rect_type;
    SINT32 x, y, width, height;
    SINT32 cursor;
    UINT32 help_id;
    FLAGS32 mouse_flags;
    UINT32 event_id;
    bool has_function = false; // a mouse function area's function is there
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
