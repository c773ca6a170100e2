// Loading a module's gauges into the host: their elements in list order,
// their bitmaps, their mouse areas placed on the gauge, then the install
// and initialize services.
#include <algorithm>
#include <cstdint>

#include "common/text.h"
#include "core/host.h"
#include "core/panels_scope.h"

namespace velko {

namespace {

// Static images have no case of their own and take the default. A type unknown to the host does
// not get this far in a checked module, since check_element() refuses it.
ElementKind kind_of(UINT32 element_type)
{
    switch (element_type) {
    case ELEMENT_TYPE_NEEDLE:
        return ElementKind::needle;
    case ELEMENT_TYPE_ICON:
        return ElementKind::icon;
    case ELEMENT_TYPE_MOVING_IMAGE:
        return ElementKind::moving;
    case ELEMENT_TYPE_SPRITE:
        return ElementKind::sprite;
    default:
        return ElementKind::static_image;
    }
}

// The element's source variables and whether it has a callback.
void take_sources(ElementState& state)
{
    // The kind decides which larger record the header pointer is cast to, so state.header and
    // state.kind must both be set before this call.
    PELEMENT_HEADER element = state.header;
    switch (state.kind) {
    case ElementKind::needle: {
        auto needle = reinterpret_cast<PELEMENT_NEEDLE>(element);
        state.sources[0] = needle->source_var.id;
        state.has_callback = needle->update_cb != nullptr;
        break;
    }
    case ElementKind::icon: {
        auto icon = reinterpret_cast<PELEMENT_ICON>(element);
        state.sources[0] = icon->source_var.id;
        state.has_callback = icon->update_cb != nullptr;
        break;
    }
    case ElementKind::moving: {
        auto moving = reinterpret_cast<PELEMENT_MOVING_IMAGE>(element);
        state.sources[0] = moving->x.source_var.id;
        state.sources[1] = moving->y.source_var.id;
        // One flag stands for both axes: a callback on either makes the whole element count as
        // having one.
        state.has_callback = moving->x.update_cb != nullptr || moving->y.update_cb != nullptr;
        break;
    }
    case ElementKind::sprite: {
        auto sprite = reinterpret_cast<PELEMENT_SPRITE>(element);
        state.sources[0] = sprite->x.source_var.id;
        state.sources[1] = sprite->y.source_var.id;
        state.sources[2] = sprite->rotation.source_var.id;
        state.has_callback =
            sprite->x.update_cb != nullptr || sprite->y.update_cb != nullptr || sprite->rotation.update_cb != nullptr;
        break;
    }
    // A static image keeps zero sources and no callback, for which shows_no_data() answers false.
    default:
        break;
    }
}

} // namespace

void Host::load(const LoadedModule& module)
{
    if (!loaded_.insert(&module).second) {
        return;
    }
    // All names are tried before the first gauge is added, so a clash on a module's third gauge
    // does not leave its first two in the panel. Clashes within one module were refused by
    // module_from_records().
    for (PGAUGEHDR header : module.gauges) {
        if (by_name_.count(lower_case(header->gauge_name)) != 0) {
            throw Error(module.path + ": a gauge named " + quoted_word(header->gauge_name, "\"") +
                        " is already loaded");
        }
    }
    // The table is walked as an array from its panels member up to the entry with id 0, whose
    // presence module_from_records() has checked. The pointer must be in place before the services
    // below run, because the gauge callbacks call the host through it.
    for (IMPORT_ENTRY* entry = &module.import_table->panels; entry->id != 0; ++entry) {
        if (entry->id == PANELS_ENTRY_FSAPI) {
            entry->fnptr = const_cast<PANELS*>(&panels()); // the modules only read it
        }
    }

    const PanelsScope scope(this);
    note_next_update_ = true;
    std::vector<GaugeState*> added;
    for (PGAUGEHDR header : module.gauges) {
        auto gauge = std::make_unique<GaugeState>();
        gauge->header = header;
        gauge->module = &module;
        gauge->name = header->gauge_name;
        UINT32 position = 0;
        // The chain runs from the root through the first entry of each next_element list, and
        // position equals the element's index in gauge->elements. Its length was limited when the
        // module was checked.
        for (PELEMENT_HEADER element = header->elements_list[0]; element != nullptr; ++position) {
            ElementState state;
            state.header = element;
            state.kind = kind_of(element->element_type);
            state.position = position;
            for (UINT32 id : element_bitmap_ids(element)) {
                // at() finds each id because module_from_records() decoded the bitmaps of these
                // same id lists. The pointers lead into the module, which must therefore stay
                // alive as long as the gauge.
                state.bitmaps.push_back(&module.bitmaps.at(id));
            }
            if (state.kind == ElementKind::needle) {
                auto needle = reinterpret_cast<PELEMENT_NEEDLE>(element);
                state.scale = needle_scale(needle->nonlinearity, needle->nonlinearity_count, element->position);
                state.search = needle_search(state.scale);
                // Target and angle start equal, at the place for value 0, so the needle has no way
                // to travel until a value moves its target.
                state.target = state.angle = needle_angle(state.scale, 0.0);
                // The lowest value is searched for and not assumed to come first in the table.
                // Without any values min_element() returns end(), and the needle parks at its
                // starting angle.
                const auto lowest = std::min_element(state.scale.values.begin(), state.scale.values.end());
                state.rest_angle =
                    lowest == state.scale.values.end() ? state.angle : needle_angle(state.scale, *lowest);
            }
            take_sources(state);
            gauge->elements.push_back(std::move(state));
            element = element->next_element != nullptr ? element->next_element[0] : nullptr;
        }
        // A loop of its own, after the last push_back: the pointers lead into gauge->elements, and
        // growing that vector would leave them dangling. For the same reason the vector must not
        // be resized later.
        for (ElementState& state : gauge->elements) {
            if (state.kind != ElementKind::static_image) {
                gauge->updated_elements.push_back(&state);
            }
        }
        // The root element's first bitmap gives the gauge its size. Both indexes exist: the checks
        // demand a root element, and each accepted element type names at least one bitmap.
        const Bitmap& background = *gauge->elements[0].bitmaps[0];
        gauge->width = background.width;
        gauge->height = background.height;

        // The mouse list, placed on the gauge: children relative to their parent.
        if (header->mouse_rect != nullptr) {
            // The indexes of the parents still open, innermost last. They are indexes and not
            // pointers because gauge->areas may move its contents as it grows.
            std::vector<int> open;
            for (const MOUSERECT* rect = header->mouse_rect; rect->rect_type != MOUSE_RECT_EOL; ++rect) {
                if (rect->rect_type == MOUSE_RECT_END_PARENT) {
                    // pop_back() needs an open parent here; check_mouse_rects() has refused lists
                    // that close more than they opened.
                    open.pop_back();
                    continue;
                }
                MouseArea area;
                area.rect = rect;
                area.parent = open.empty() ? -1 : open.back();
                area.depth = int(open.size());
                // The parent's own position is already in gauge pixels, so adding one offset is
                // enough at any depth: a parent at 20, a parent at 100 within it and a child at 5
                // give 20, 120 and 125.
                const SINT32 origin_x = open.empty() ? 0 : gauge->areas[size_t(open.back())].x;
                const SINT32 origin_y = open.empty() ? 0 : gauge->areas[size_t(open.back())].y;
                // The sum is made in 64 bits and held within the 32-bit range, so an origin of
                // 2147483647 with an offset of 10 stays at 2147483647 and does not overflow.
                area.x = SINT32(std::clamp<int64_t>(int64_t(origin_x) + rect->relative_box.x, INT32_MIN, INT32_MAX));
                area.y = SINT32(std::clamp<int64_t>(int64_t(origin_y) + rect->relative_box.y, INT32_MIN, INT32_MAX));
                area.width = rect->relative_box.width;
                area.height = rect->relative_box.height;
                // Only a parent gets this meaning, and it keeps its own x and y. A child of size 0
                // by 0 stays empty, and contains() is false for it at every point.
                if (rect->rect_type == MOUSE_RECT_PARENT && area.width == 0 && area.height == 0) {
                    area.width = gauge->width; // the whole gauge
                    area.height = gauge->height;
                }
                gauge->areas.push_back(area);
                if (rect->rect_type == MOUSE_RECT_PARENT) {
                    // Done after the area is stored, so that the index is its own and the entries
                    // that follow take it as their parent.
                    open.push_back(int(gauge->areas.size()) - 1);
                }
            }
        }
        by_name_[lower_case(gauge->name)] = gauge.get();
        added.push_back(gauge.get());
        // Ownership moves to gauges_, but the GaugeState itself stays where it is on the heap, so
        // the plain pointers in by_name_ and added remain valid.
        gauges_.push_back(std::move(gauge));
    }

    // The callbacks run only after all gauges of the module are in the host's lists. Each gauge
    // gets its four services, install before initialize, before the next gauge gets any.
    for (GaugeState* gauge : added) {
        for (SINT32 id : {PANEL_SERVICE_PRE_INSTALL, PANEL_SERVICE_POST_INSTALL, PANEL_SERVICE_PRE_INITIALIZE,
                          PANEL_SERVICE_POST_INITIALIZE}) {
            run_service(*gauge, id);
        }
    }
}

GaugeState* Host::find_gauge(const std::string& name)
{
    auto found = by_name_.find(lower_case(name));
    return found == by_name_.end() ? nullptr : found->second;
}

} // namespace velko
