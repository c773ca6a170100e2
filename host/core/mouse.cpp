// The mouse rules: the tooltip and cursor of the innermost area under the
// pointer, and what a left click on a child area does.
#include <cstddef>
#include <vector>

#include "core/host.h"
#include "core/panels_scope.h"

namespace velko {

HoverResult Host::hover(const GaugeState& gauge, SINT32 x, SINT32 y) const
{
    // The innermost area holding the point: the deepest, the first in list
    // order among equals.
    int innermost = -1;
    for (size_t i = 0; i < gauge.areas.size(); ++i) {
        const MouseArea& area = gauge.areas[i];
        if (area.contains(x, y) && (innermost < 0 || area.depth > gauge.areas[size_t(innermost)].depth)) {
            innermost = int(i);
        }
    }
    HoverResult result;
    bool help_found = false;
    for (int at = innermost; at >= 0; at = gauge.areas[size_t(at)].parent) {
        const MOUSERECT& rect = *gauge.areas[size_t(at)].rect;
        if (!help_found && rect.help_id != 0) {
            result.help_id = rect.help_id;
            help_found = true;
        }
        if (!result.cursor && rect.cursor != CURSOR_NONE) {
            result.cursor = rect.cursor;
        }
    }
    return result;
}

std::vector<EventRecord> Host::click(GaugeState& gauge, SINT32 x, SINT32 y, Button button)
{
    if (button != Button::left) {
        return {};
    }
    const PanelsScope scope(this);
    const size_t first = events_.size();
    if (const MouseArea* area = click_area(gauge, x, y)) {
        const MOUSERECT& rect = *area->rect;
        if (rect.rect_type == MOUSE_RECT_CHILD_EVENT) {
            key_event(rect.event_id, 0, EventSource::mouse);
        } else {
            PIXPOINT point{x - area->x, y - area->y};
            rect.mouse_function(&point, MOUSE_LEFTSINGLE);
        }
    }
    return std::vector<EventRecord>(events_.begin() + std::ptrdiff_t(first), events_.end());
}

const MouseArea* Host::click_area(const GaugeState& gauge, SINT32 x, SINT32 y) const
{
    for (const MouseArea& area : gauge.areas) {
        const MOUSERECT& rect = *area.rect;
        const bool child = rect.rect_type == MOUSE_RECT_CHILD_EVENT || rect.rect_type == MOUSE_RECT_CHILD_FUNC;
        if (child && area.contains(x, y) && (rect.mouse_flags & MOUSE_LEFTSINGLE) != 0) {
            return &area;
        }
    }
    return nullptr;
}

} // namespace velko
