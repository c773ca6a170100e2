// The stand-in host's working: the update cycle, failures, the event model
// and the mouse rules.
#include "core/host.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "common/text.h"

namespace velko {

namespace {

// The host that the PANELS calls reach: the newest Host alive, or, while a
// Host runs module code, that Host. The modules keep their own state in
// globals too, so hosts run on one thread at a time (the live preview's
// clock and requests hold one lock).
Host* current_host = nullptr;

// While a host runs module code, the PANELS calls reach it; afterwards the
// host in effect before.
class PanelsScope {
public:
    explicit PanelsScope(Host* host) : previous_(std::exchange(current_host, host)) {}
    ~PanelsScope() { current_host = previous_; }
    PanelsScope(const PanelsScope&) = delete;
    PanelsScope& operator=(const PanelsScope&) = delete;

private:
    Host* previous_;
};

// A call with no host alive would leave the gauge reading what the record
// held before, or lose its event: the program stops instead. (Out of the
// way of the calls themselves, which are many an update.)
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void no_host(const char* call, const char* format = nullptr, UINT32 id = 0)
{
    char what[48] = "";
    if (format != nullptr) {
        std::snprintf(what, sizeof what, format, unsigned(id));
    }
    std::fprintf(stderr, "PANELS %s%s with no Host alive\n", call, what);
    std::fflush(stderr);
    std::abort();
}

// The PANELS table: each entry hands the call to the host in effect.
void panels_lookup_var(PMODULE_VAR var)
{
    if (var == nullptr) {
        return;
    }
    if (current_host == nullptr) {
        no_host("lookup_var", " of token %u", var->id);
    }
    current_host->lookup(var);
}
void panels_trigger_key_event(UINT32 id, UINT32 value)
{
    if (current_host == nullptr) {
        no_host("trigger_key_event", " of event 0x%X", id);
    }
    current_host->key_event(id, value, EventSource::code);
}
UINT32 record(const char* op, PELEMENT_HEADER root, UINT32 arg, bool has_arg)
{
    if (current_host == nullptr) {
        no_host(op);
    }
    return current_host->list_call(op, root, arg, has_arg);
}
UINT32 panels_query(PELEMENT_HEADER root) { return record("element_list_query", root, 0, false); }
UINT32 panels_install(PELEMENT_HEADER root, UINT32 value) { return record("element_list_install", root, value, true); }
UINT32 panels_initialize(PELEMENT_HEADER root) { return record("element_list_initialize", root, 0, false); }
UINT32 panels_update(PELEMENT_HEADER root) { return record("element_list_update", root, 0, false); }
UINT32 panels_generate(PELEMENT_HEADER root, UINT32 value) { return record("element_list_generate", root, value, true); }
UINT32 panels_plot(PELEMENT_HEADER root) { return record("element_list_plot", root, 0, false); }
UINT32 panels_kill(PELEMENT_HEADER root) { return record("element_list_kill", root, 0, false); }

// The one table every loaded module calls, whichever host loaded it.
const PANELS PANELS_TABLE = {panels_lookup_var, panels_trigger_key_event, panels_query, panels_install,
                             panels_initialize, panels_update, panels_generate, panels_plot, panels_kill};

// ---------------------------------------------------------------------------
// Event model
// ---------------------------------------------------------------------------

struct ToggleEvent {
    UINT32 event;
    UINT32 token;
};

// Switches that toggle between 0 and 1.
constexpr ToggleEvent TOGGLE_EVENTS[] = {
    {EVENT_TOGGLE_MASTER_BATTERY, TOKEN_BATTERY},
    {EVENT_TOGGLE_MASTER_ALTERNATOR, TOKEN_ALTERNATOR},
    {EVENT_TOGGLE_ELECT_FUEL_PUMP, TOKEN_FUEL_PUMP},
    {EVENT_PITOT_HEAT_TOGGLE, TOKEN_PITOT_HEAT},
    {EVENT_STROBES_TOGGLE, TOKEN_STROBE_LIGHTS}, // strobe (MAIN) lights
    {EVENT_TOGGLE_NAV_LIGHTS, TOKEN_NAV_LIGHTS},
    {EVENT_PANEL_LIGHTS_TOGGLE, TOKEN_PANEL_LIGHTS},
};

constexpr double FLAPS_NOTCHES[] = {0.0, 8192.0, 16383.0};

constexpr double SETTING_HUNDREDTHS_MIN = 2810.0; // 28.10 inches of mercury
constexpr double SETTING_HUNDREDTHS_MAX = 3150.0; // 31.50

struct SelectorEvent {
    UINT32 event;
    double tank;
};

// The tank selector moves on clockwise: L.H MAIN (2), R.H MAIN (3), CENTER (6).
constexpr SelectorEvent SELECTOR_EVENTS[] = {
    {EVENT_SELECTOR_FROM_LEFT_MAIN, 3.0},
    {EVENT_SELECTOR_FROM_RIGHT_MAIN, 6.0},
    {EVENT_SELECTOR_FROM_CENTER, 2.0},
};

// A stored value as a whole number for the 32-bit field: NaN is 0, values
// beyond the range are held at its ends, fractions are cut toward zero.
SINT32 held_whole_number(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= double(std::numeric_limits<SINT32>::min())) {
        return std::numeric_limits<SINT32>::min();
    }
    if (value >= double(std::numeric_limits<SINT32>::max())) {
        return std::numeric_limits<SINT32>::max();
    }
    return SINT32(value);
}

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

double source_value(const MODULE_VAR& var)
{
    return var.id == TOKEN_FUEL_TANK_SELECTOR ? double(var.var_value.d) : var.var_value.n;
}

VAR_VALUE record_value(UINT32 token, double value)
{
    VAR_VALUE record{};
    if (token == TOKEN_FUEL_TANK_SELECTOR) {
        record.d = held_whole_number(value);
    } else {
        record.n = value;
    }
    return record;
}

const char* element_kind_name(ElementKind kind)
{
    switch (kind) {
    case ElementKind::needle:
        return "needle";
    case ElementKind::icon:
        return "icon";
    case ElementKind::moving:
        return "moving";
    case ElementKind::sprite:
        return "sprite";
    default:
        return "static";
    }
}

namespace {
constexpr const char* ROUTINE_NAMES[] = {"query", "install", "initialize", "update", "generate", "draw", "kill"};
}

const char* routine_name(Routine routine) { return ROUTINE_NAMES[int(routine)]; }

std::optional<Routine> routine_from_name(const std::string& name)
{
    std::string lower = lower_case(name);
    if (lower.rfind("gauge_", 0) == 0) {
        lower = lower.substr(6);
    }
    for (int i = 0; i < int(std::size(ROUTINE_NAMES)); ++i) {
        if (lower == ROUTINE_NAMES[i]) {
            return Routine(i);
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Host
// ---------------------------------------------------------------------------

// Each new host takes the PANELS calls until it goes; then the host before
// it takes them again (a host that goes while a newer one lives leaves the
// newer in effect).
Host::Host() : previous_(current_host) { current_host = this; }

Host::~Host()
{
    if (current_host == this) {
        current_host = previous_;
        return;
    }
    for (Host* newer = current_host; newer != nullptr; newer = newer->previous_) {
        if (newer->previous_ == this) {
            newer->previous_ = previous_;
            return;
        }
    }
}

const PANELS& Host::panels() { return PANELS_TABLE; }

void Host::load(const LoadedModule& module)
{
    if (!loaded_.insert(&module).second) {
        return;
    }
    for (PGAUGEHDR header : module.gauges) {
        if (by_name_.count(lower_case(header->gauge_name)) != 0) {
            throw Error(module.path + ": a gauge named \"" + header->gauge_name + "\" is already loaded");
        }
    }
    for (IMPORT_ENTRY* entry = &module.import_table->panels; entry->id != 0; ++entry) {
        if (entry->id == PANELS_ENTRY_FSAPI) {
            entry->fnptr = const_cast<PANELS*>(&PANELS_TABLE); // the modules only read it
        }
    }

    const PanelsScope scope(this);
    std::vector<GaugeState*> added;
    for (PGAUGEHDR header : module.gauges) {
        auto gauge = std::make_unique<GaugeState>();
        gauge->header = header;
        gauge->module = &module;
        gauge->name = header->gauge_name;
        UINT32 position = 0;
        for (PELEMENT_HEADER element = header->elements_list[0]; element != nullptr; ++position) {
            ElementState state;
            state.header = element;
            state.kind = kind_of(element->element_type);
            state.position = position;
            for (UINT32 id : element_bitmap_ids(element)) {
                state.bitmaps.push_back(&module.bitmaps.at(id));
            }
            if (state.kind == ElementKind::needle) {
                auto needle = reinterpret_cast<PELEMENT_NEEDLE>(element);
                state.scale = needle_scale(needle->nonlinearity, needle->nonlinearity_count, element->position);
                state.search = needle_search(state.scale);
                state.target = state.angle = needle_angle(state.scale, 0.0);
            }
            gauge->elements.push_back(std::move(state));
            element = element->next_element != nullptr ? element->next_element[0] : nullptr;
        }
        for (ElementState& state : gauge->elements) {
            if (state.kind != ElementKind::static_image) {
                gauge->updated_elements.push_back(&state);
            }
        }
        const Bitmap& background = *gauge->elements[0].bitmaps[0];
        gauge->width = background.width;
        gauge->height = background.height;

        // The mouse list, placed on the gauge: children relative to their parent.
        if (header->mouse_rect != nullptr) {
            std::vector<int> open;
            for (const MOUSERECT* rect = header->mouse_rect; rect->rect_type != MOUSE_RECT_EOL; ++rect) {
                if (rect->rect_type == MOUSE_RECT_END_PARENT) {
                    open.pop_back();
                    continue;
                }
                MouseArea area;
                area.rect = rect;
                area.parent = open.empty() ? -1 : open.back();
                area.depth = int(open.size());
                const SINT32 origin_x = open.empty() ? 0 : gauge->areas[size_t(open.back())].x;
                const SINT32 origin_y = open.empty() ? 0 : gauge->areas[size_t(open.back())].y;
                area.x = SINT32(std::clamp<int64_t>(int64_t(origin_x) + rect->relative_box.x, INT32_MIN, INT32_MAX));
                area.y = SINT32(std::clamp<int64_t>(int64_t(origin_y) + rect->relative_box.y, INT32_MIN, INT32_MAX));
                area.width = rect->relative_box.width;
                area.height = rect->relative_box.height;
                if (rect->rect_type == MOUSE_RECT_PARENT && area.width == 0 && area.height == 0) {
                    area.width = gauge->width; // the whole gauge
                    area.height = gauge->height;
                }
                gauge->areas.push_back(area);
                if (rect->rect_type == MOUSE_RECT_PARENT) {
                    open.push_back(int(gauge->areas.size()) - 1);
                }
            }
        }
        by_name_[lower_case(gauge->name)] = gauge.get();
        added.push_back(gauge.get());
        gauges_.push_back(std::move(gauge));
    }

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

void Host::set_variable(UINT32 token, double value)
{
    if (token == TOKEN_CLOCK_SECOND) {
        clock_set_ = true;
    }
    if (token == TOKEN_FUEL_TANK_SELECTOR) {
        tank_selector_ = value;
    }
    if (token < FLAT_TOKENS) {
        flat_values_[token] = record_value(token, value);
    } else {
        variables_[token] = value;
    }
}

double Host::variable(UINT32 token) const
{
    if (token == TOKEN_FUEL_TANK_SELECTOR) {
        return tank_selector_;
    }
    if (token < FLAT_TOKENS) {
        return flat_values_[token].n;
    }
    auto found = variables_.find(token);
    return found == variables_.end() ? 0.0 : found->second;
}

void Host::set_failure(UINT32 key, bool active)
{
    if (active) {
        failures_.insert(key);
    } else {
        failures_.erase(key);
    }
}

void Host::lookup_other(PMODULE_VAR var) { var->var_value = record_value(var->id, variable(var->id)); }

UINT32 Host::list_call(const char* op, PELEMENT_HEADER root, UINT32 arg, bool has_arg)
{
    calls_.push_back(ListCall{op, root, arg, has_arg});
    return 1;
}

void Host::key_event(UINT32 id, UINT32 param, EventSource source)
{
    events_.push_back(EventRecord{id, param, source});
    for (const ToggleEvent& toggle : TOGGLE_EVENTS) {
        if (toggle.event == id) {
            // Exactly 0 turns on; anything else (NaN too) turns off.
            set_variable(toggle.token, variable(toggle.token) == 0.0 ? 1.0 : 0.0);
            return;
        }
    }
    for (const SelectorEvent& selector : SELECTOR_EVENTS) {
        if (selector.event == id) {
            set_variable(TOKEN_FUEL_TANK_SELECTOR, selector.tank);
            return;
        }
    }
    if (id == EVENT_FLAPS_INCR || id == EVENT_FLAPS_DECR) {
        double flaps = variable(TOKEN_FLAPS_HANDLE);
        if (std::isnan(flaps)) {
            flaps = FLAPS_NOTCHES[0];
        }
        // The next notch in the event's direction; a handle beyond the ends
        // comes back to the end notch.
        double next;
        if (id == EVENT_FLAPS_INCR) {
            next = FLAPS_NOTCHES[std::size(FLAPS_NOTCHES) - 1];
            for (double notch : FLAPS_NOTCHES) {
                if (notch > flaps) {
                    next = notch;
                    break;
                }
            }
        } else {
            next = FLAPS_NOTCHES[0];
            for (double notch : FLAPS_NOTCHES) {
                if (notch < flaps) {
                    next = notch;
                }
            }
        }
        set_variable(TOKEN_FLAPS_HANDLE, next);
        return;
    }
    if (id == EVENT_ALTIMETER_SETTING_UP || id == EVENT_ALTIMETER_SETTING_DOWN) {
        // The setting moves in hundredths of an inch: first brought into its
        // range, then stepped, then held within it.
        const double setting = variable(TOKEN_ALTIMETER_SETTING);
        double hundredths = std::isnan(setting) ? SETTING_HUNDREDTHS_MIN
                                                : std::clamp(setting * 100.0, SETTING_HUNDREDTHS_MIN, SETTING_HUNDREDTHS_MAX);
        hundredths = std::nearbyint(hundredths) + (id == EVENT_ALTIMETER_SETTING_UP ? 1.0 : -1.0);
        hundredths = std::clamp(hundredths, SETTING_HUNDREDTHS_MIN, SETTING_HUNDREDTHS_MAX);
        set_variable(TOKEN_ALTIMETER_SETTING, hundredths / 100.0);
        return;
    }
    // Any other event is only logged.
}

std::vector<EventRecord> Host::take_events()
{
    std::vector<EventRecord> taken;
    taken.swap(events_);
    return taken;
}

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

std::vector<ListCall> Host::call(GaugeState& gauge, Routine routine, UINT32 arg, UINT32* result)
{
    const PanelsScope scope(this);
    const size_t first = calls_.size();
    const GAUGEHDR& h = *gauge.header;
    UINT32 returned = 0;
    auto require = [&](auto routine_pointer) {
        if (routine_pointer == nullptr) {
            throw Error(gauge.name + ": no " + routine_name(routine) + " routine in its header");
        }
        return routine_pointer;
    };
    switch (routine) {
    case Routine::query:
        returned = require(h.query_routine)();
        break;
    case Routine::install:
        returned = require(h.install_routine)(arg);
        break;
    case Routine::initialize:
        returned = require(h.initialize_routine)();
        break;
    case Routine::update:
        returned = require(h.update_routine)();
        break;
    case Routine::generate:
        returned = require(h.generate_routine)(arg);
        break;
    case Routine::draw:
        returned = require(h.draw_routine)();
        break;
    case Routine::kill:
        returned = require(h.kill_routine)();
        break;
    }
    if (result != nullptr) {
        *result = returned;
    }
    std::vector<ListCall> made(calls_.begin() + std::ptrdiff_t(first), calls_.end());
    calls_.resize(first);
    return made;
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
        host.lookup(&var);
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
[[gnu::always_inline]] inline void Host::update_gauge(GaugeState& gauge)
{
    run_service(gauge, PANEL_SERVICE_PRE_UPDATE);
    // Needles and icons are most of a panel's elements: they are tried first.
    for (ElementState* element : gauge.updated_elements) {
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
    }
}

void Host::update(uint64_t count)
{
    const PanelsScope scope(this);
    for (uint64_t i = 0; i < count; ++i) {
        for (auto& gauge : gauges_) {
            update_gauge(*gauge);
        }
        ++ticks_;
        if (!clock_set_) {
            flat_values_[TOKEN_CLOCK_SECOND].n = double((ticks_ / uint64_t(UPDATES_PER_SECOND)) % 60);
        }
    }
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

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
