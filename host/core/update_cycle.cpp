// The update cycle: the gauge callback, then every element's values
// through its callbacks or source variables and the failure lists, mapped
// to what is drawn; 18 updates to a second of host time.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/host.h"
#include "core/panels_scope.h"

namespace velko {

namespace {

// The axis value: the callback's result, else the source value, else 0.
template <typename Element, typename Callback>
double axis_value(Element* element, const MODULE_VAR& source, Callback callback)
{
    if (callback != nullptr) {
        return callback(element);
    }
    return source.id != 0 ? source_value(source) : 0.0;
}

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Two pairs of doubles the same, bit for bit.
bool same_pair_bits(const double* a, const double* b) { return std::memcmp(a, b, 2 * sizeof(double)) == 0; }

} // namespace

void Host::service(GaugeState& gauge, SINT32 service_id)
{
    const PanelsScope scope(this);
    run_service(gauge, service_id);
}

void Host::run_service(GaugeState& gauge, SINT32 service_id)
{
    if (gauge.header->gauge_callback != nullptr) {
        gauge.header->gauge_callback(gauge.header, service_id, 0);
    }
}

UINT32 Host::failure_action(const ELEMENT_HEADER* header) const
{
    if (header->failure_systems == nullptr || failures_.empty()) {
        return FAIL_ACTION_NONE;
    }
    for (const FAILURE_RECORD* record = header->failure_systems; record->key != FAIL_NONE; ++record) {
        if (failures_.count(record->key) != 0) {
            return record->action;
        }
    }
    return FAIL_ACTION_NONE;
}

// The value in effect after the failure list: 0 for a zeroing failure, the
// last one for a freezing failure (0 before the first update).
inline void take_value(ElementState& state, int axis, double value)
{
    state.value[axis] = value;
    if (state.failed == FAIL_ACTION_ZERO) {
        state.effective[axis] = 0.0;
    } else if (state.failed != FAIL_ACTION_FREEZE) {
        state.effective[axis] = value;
    }
}

// Each axis's source variable is looked up before any of the element's
// callbacks runs; then the callbacks, in axis order; then the failure list.
inline void look_up_source(Host& host, MODULE_VAR& var)
{
    if (var.id != 0) {
        host.fill(&var);
    }
}

// The element updates, one a kind, are built into the gauge's loop below:
// most updates change little, and a call with its saved registers cost
// about as much as the rest of an element's update.
[[gnu::always_inline]] inline void Host::update_needle(ElementState& state)
{
    auto needle = reinterpret_cast<PELEMENT_NEEDLE>(state.header);
    look_up_source(*this, needle->source_var);
    const double value = axis_value(needle, needle->source_var, needle->update_cb);
    state.failed = failure_in_effect(state.header);
    take_value(state, 0, value);
    const double effective = state.effective[0];
    if (!state.mapped || !same_bits(state.mapped_from[0], effective)) {
        state.target = needle_angle(state.scale, state.search, effective);
        state.mapped_from[0] = effective;
        state.mapped = true;
        state.settled = false;
    }
    // A needle already at its (finite) target stays there, as a step would
    // leave it. One settled there, with the target's own bits, stays until
    // the target changes: the assignment would give it the bits it has.
    if (!state.settled) {
        if (!state.updated || (state.angle == state.target && std::isfinite(state.target))) {
            state.angle = state.target;
        } else {
            state.angle = needle_step(state.angle, state.target, needle->max_degrees_per_second, UPDATE_SECONDS);
        }
        state.settled = same_bits(state.angle, state.target) && std::isfinite(state.target);
    }
    state.updated = true;
}

[[gnu::always_inline]] inline void Host::update_icon(ElementState& state)
{
    auto icon = reinterpret_cast<PELEMENT_ICON>(state.header);
    look_up_source(*this, icon->source_var);
    const double value = axis_value(icon, icon->source_var, icon->update_cb);
    state.failed = failure_in_effect(state.header);
    take_value(state, 0, value);
    const double effective = state.effective[0];
    if (!state.mapped || !same_bits(state.mapped_from[0], effective) || !same_bits(state.mapped_from[1], icon->scale) ||
        state.mapped_switch_type != icon->switch_type || state.mapped_switch_count != icon->switch_count) {
        state.picture = icon_picture_quick(icon->switch_type, icon->switch_count, icon->scale, effective);
        state.mapped_from[0] = effective;
        state.mapped_from[1] = icon->scale;
        state.mapped_switch_type = icon->switch_type;
        state.mapped_switch_count = icon->switch_count;
        state.mapped = true;
    }
    state.updated = true;
}

[[gnu::always_inline]] inline void Host::update_moving(ElementState& state)
{
    auto moving = reinterpret_cast<PELEMENT_MOVING_IMAGE>(state.header);
    look_up_source(*this, moving->x.source_var);
    look_up_source(*this, moving->y.source_var);
    const double x = axis_value(moving, moving->x.source_var, moving->x.update_cb);
    const double y = axis_value(moving, moving->y.source_var, moving->y.update_cb);
    state.failed = failure_in_effect(state.header);
    take_value(state, 0, x);
    take_value(state, 1, y);
    state.updated = true;
    // The mapping's input: x and y in effect, then the x range, then the y
    // range, each pair side by side as mapped_from keeps them.
    const double* const from[3] = {&state.effective[0], &moving->x.min, &moving->y.min};
    static_assert(offsetof(MOVING_AXIS, max) == offsetof(MOVING_AXIS, min) + sizeof(double));
    if (state.mapped && same_pair_bits(from[0], &state.mapped_from[0]) && same_pair_bits(from[1], &state.mapped_from[2]) &&
        same_pair_bits(from[2], &state.mapped_from[4])) {
        return;
    }
    const Bitmap& strip = *state.bitmaps[0];
    const Bitmap& window = *state.bitmaps[1];
    state.dx = moving_offset(state.effective[0], moving->x.min, moving->x.max, strip.width, window.width);
    state.dy = moving_offset(state.effective[1], moving->y.min, moving->y.max, strip.height, window.height);
    for (int pair = 0; pair < 3; ++pair) {
        std::memcpy(&state.mapped_from[2 * pair], from[pair], 2 * sizeof(double));
    }
    state.mapped = true;
}

[[gnu::always_inline]] inline void Host::update_sprite(ElementState& state)
{
    auto sprite = reinterpret_cast<PELEMENT_SPRITE>(state.header);
    look_up_source(*this, sprite->x.source_var);
    look_up_source(*this, sprite->y.source_var);
    look_up_source(*this, sprite->rotation.source_var);
    const double x = axis_value(sprite, sprite->x.source_var, sprite->x.update_cb);
    const double y = axis_value(sprite, sprite->y.source_var, sprite->y.update_cb);
    const double rotation = axis_value(sprite, sprite->rotation.source_var, sprite->rotation.update_cb);
    state.failed = failure_in_effect(state.header);
    take_value(state, 0, x);
    take_value(state, 1, y);
    take_value(state, 2, rotation);
    state.degrees = sprite_degrees(state.effective[2], sprite->rotation.scale);
    state.updated = true;
}

// The gauge callback first, then every element with values in list order
// (static images have none). A needle's step is taken with its own update:
// nothing the callbacks see depends on it.
//
// The lookups the module code makes are noted: the gauge callback's as the
// gauge's conditions, an element's callbacks' as the element's (those of an
// element with a source of its own, beyond its sources, as the gauge's).
//
// They are noted only while they may be needed (the first update after a
// load, every update while a variable has no data): what they would note
// otherwise is not read before the next update that notes them.
template <bool NOTING>
[[gnu::always_inline]] inline void Host::update_gauge(GaugeState& gauge)
{
    if constexpr (NOTING) {
        gauge.service_looked_up.clear();
        gauge.looked_up.clear();
        noting_ = &gauge.service_looked_up;
    }
    run_service(gauge, PANEL_SERVICE_PRE_UPDATE);
    // Needles and icons are most of a panel's elements: they are tried first.
    for (ElementState* element : gauge.updated_elements) {
        [[maybe_unused]] bool sourced = false;
        if constexpr (NOTING) {
            sourced = (element->sources[0] | element->sources[1] | element->sources[2]) != 0;
            if (sourced) {
                noted_.clear();
                noting_ = &noted_;
            } else {
                element->looked_up.clear();
                noting_ = &element->looked_up;
            }
        }
        const ElementKind kind = element->kind;
        if (kind == ElementKind::needle) {
            update_needle(*element);
        } else if (kind == ElementKind::icon) {
            update_icon(*element);
        } else if (kind == ElementKind::moving) {
            update_moving(*element);
        } else if (kind == ElementKind::sprite) {
            update_sprite(*element);
        }
        if constexpr (NOTING) {
            if (sourced && !noted_.empty()) {
                note_lookups(gauge, *element);
            }
        }
    }
    noting_ = nullptr;
}

// A sourced element's callbacks' lookups beyond its own sources, as the gauge's.
void Host::note_lookups(GaugeState& gauge, ElementState& element)
{
    for (UINT32 token : noted_) {
        if (token != element.sources[0] && token != element.sources[1] && token != element.sources[2]) {
            gauge.looked_up.push_back(token);
        }
    }
}

void Host::update(uint64_t count)
{
    const PanelsScope scope(this);
    for (uint64_t i = 0; i < count; ++i) {
        if (note_next_update_ || !no_data_.empty()) {
            for (auto& gauge : gauges_) {
                update_gauge<true>(*gauge);
            }
            note_next_update_ = false;
        } else {
            for (auto& gauge : gauges_) {
                update_gauge<false>(*gauge);
            }
        }
        ++ticks_;
        if (!clock_set_) {
            flat_values_[TOKEN_CLOCK_SECOND].n = double((ticks_ / uint64_t(UPDATES_PER_SECOND)) % 60);
        }
    }
    refresh_no_data(); // what the elements looked up may have changed
}

} // namespace velko
