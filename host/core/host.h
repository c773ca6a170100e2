// The stand-in host: host variables, failures, the event model, panel
// updates, value mapping, mouse areas, and the record of the element-list
// operations that the gauges' generic routines reach. The PANELS table that
// the modules call has no context of its own: its calls reach the newest
// Host alive, or, while a Host runs module code (load, service, update,
// call, click), that Host. A call with no Host alive stops the program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gauge_host.h"
#include "common/mapping.h"
#include "core/module.h"
#include "key_events.h"
#include "tokens.h"

namespace velko {

// Panel updates happen 18 times a second of host time.
constexpr double UPDATES_PER_SECOND = 18.0;
constexpr double UPDATE_SECONDS = 1.0 / UPDATES_PER_SECOND;

enum class ElementKind { static_image, needle, icon, moving, sprite };
const char* element_kind_name(ElementKind kind);

// What the host keeps for one element between updates. What every update
// reads and writes comes first, close together; what the load sets up and
// the drawing reads, after it.
struct ElementState {
    PELEMENT_HEADER header = nullptr;
    ElementKind kind = ElementKind::static_image;
    UINT32 failed = FAIL_ACTION_NONE; // the action that applied at the last update
    bool updated = false; // false until its first panel update
    bool settled = false; // needle: drawn at its finite target, bit for bit, since the target was set
    // The mapping's last input, bit for bit, so that a value that stands
    // is not mapped again: a needle's value in effect; an icon's value in
    // effect, scale, switch type and count; a moving image's x and y values
    // in effect and the four ends of their ranges.
    bool mapped = false;
    SINT32 mapped_switch_type = 0;
    UINT32 mapped_switch_count = 0;
    UINT32 picture = 0; // icon
    // Values: the callbacks' (or sources') last results, and the values in
    // effect after the failure lists. Needle, icon: [0]. Moving image: x, y.
    // Sprite: x, y, rotation.
    double value[3] = {0.0, 0.0, 0.0};
    double effective[3] = {0.0, 0.0, 0.0};
    double target = 0.0; // needle: degrees from the calibration table
    double angle = 0.0; // needle: degrees as drawn now
    double mapped_from[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double dx = 0.0, dy = 0.0; // moving image: strip offsets in pixels
    double degrees = 0.0; // sprite turn, clockwise
    NeedleSearch search; // the update's way into the table
    NeedleScale scale;
    double rest_angle = 0.0; // needle: degrees at the table's lowest value, where it parks without data
    UINT32 position = 0;
    std::vector<const Bitmap*> bitmaps; // in the order of element_bitmap_ids
    // What it shows: its axes' source variables (0: none), and else the
    // variables its callbacks looked up in their last update. no_data: the
    // host's answer to Host::shows_no_data, kept up to date for the drawing.
    UINT32 sources[3] = {0, 0, 0};
    bool has_callback = false;
    bool no_data = false;
    std::vector<UINT32> looked_up;
};

// One mouse rectangle, placed on the gauge.
struct MouseArea {
    const MOUSERECT* rect = nullptr;
    int parent = -1; // index of the enclosing area, -1 for none
    int depth = 0;
    SINT32 x = 0, y = 0, width = 0, height = 0; // gauge pixels
    bool contains(SINT32 px, SINT32 py) const
    {
        return px >= x && py >= y && int64_t(px) < int64_t(x) + width && int64_t(py) < int64_t(y) + height;
    }
};

struct GaugeState {
    PGAUGEHDR header = nullptr;
    const LoadedModule* module = nullptr;
    std::string name;
    int width = 0, height = 0; // the background's size
    std::vector<ElementState> elements; // in list-position order
    std::vector<ElementState*> updated_elements; // those with values (all but static images), in order
    std::vector<MouseArea> areas; // in list order
    // What its last update looked up outside the elements' own: the gauge
    // callback's lookups (the power and the lights every element of it
    // depends on), and those a callback of an element with a source of its
    // own made beyond it (the fuel gauge's placard looks up the selected
    // tank for the needles), which no one element can be told to show.
    std::vector<UINT32> service_looked_up;
    std::vector<UINT32> looked_up;
};

enum class EventSource { mouse, code };

struct EventRecord {
    UINT32 id = 0;
    UINT32 param = 0;
    EventSource source = EventSource::code;
};

// A call of one of the PANELS element-list operations.
struct ListCall {
    std::string op; // "element_list_install", ...
    PELEMENT_HEADER root = nullptr;
    UINT32 arg = 0;
    bool has_arg = false;
};

// What the host does on a key event beside logging it: a switch's event
// toggles its variable between 0 and 1, a tank selector event moves the
// selector on to its tank; the flap lever's and the altimeter knob's events
// step theirs. The gauges raise them (their mouse areas' records, and the
// fuel knob's function); a test holds these lists against the records.
struct ToggleEvent {
    UINT32 event;
    UINT32 token;
};
struct SelectorEvent {
    UINT32 event;
    double tank;
};
std::span<const ToggleEvent> toggle_events();
std::span<const SelectorEvent> selector_events();
bool acts_on_event(UINT32 id); // false: the event is only logged

enum class Routine { query, install, initialize, update, generate, draw, kill };
const char* routine_name(Routine routine);
std::optional<Routine> routine_from_name(const std::string& name);

enum class Button { left, right, double_left };

struct HoverResult {
    UINT32 help_id = 0; // 0: no tooltip
    std::optional<SINT32> cursor;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Takes a checked module into the panel: writes PANELS into its import
    // table, sets up its gauges and calls each gauge callback with the
    // install and initialize services. A module already loaded is left as it
    // is. Throws Error when a gauge name is already taken.
    void load(const LoadedModule& module);

    GaugeState* find_gauge(const std::string& name); // any case; nullptr when unknown
    const std::vector<std::unique_ptr<GaugeState>>& gauges() const { return gauges_; }

    // A value set is data: it lifts the variable's no-data mark.
    void set_variable(UINT32 token, double value);
    double variable(UINT32 token) const;
    // A variable without data: a replayed log gives none for it now, a live
    // source has no signal. Its value stands (the gauges read it), but what
    // shows it draws it as not known until a value is set.
    void mark_no_data(UINT32 token);
    bool has_data(UINT32 token) const { return no_data_.empty() || no_data_.count(token) == 0; }
    const std::set<UINT32>& no_data() const { return no_data_; }
    // Whether the element shows a variable without data. An element shows
    // its source variables; one without any but with callbacks shows what
    // they looked up that the gauge callback did not (the power and the
    // lights are the gauge's conditions, not readings); when that leaves
    // none, what the gauge's sourced elements looked up beyond their
    // sources; else what its callbacks looked up; else what the gauge
    // callback did. An element with neither a source nor a callback shows
    // nothing. The element's no_data holds the answer after every update
    // and every change of the marks: the one answer the drawing reads.
    bool shows_no_data(const GaugeState& gauge, const ElementState& element) const;
    void set_failure(UINT32 key, bool active);
    bool failure_active(UINT32 key) const { return failures_.count(key) != 0; }

    void update(uint64_t count = 1);
    uint64_t updates_done() const { return ticks_; }

    void service(GaugeState& gauge, SINT32 service_id);
    // Calls a generic routine through the gauge's header; the operations it
    // reached, in order.
    std::vector<ListCall> call(GaugeState& gauge, Routine routine, UINT32 arg, UINT32* result = nullptr);

    HoverResult hover(const GaugeState& gauge, SINT32 x, SINT32 y) const;
    // The events the click raised (from the area, and from code the area's
    // function ran).
    std::vector<EventRecord> click(GaugeState& gauge, SINT32 x, SINT32 y, Button button);
    // The area a left click at the point reaches: the first child area in
    // list order holding the point whose flags hold MOUSE_LEFTSINGLE; nullptr
    // for none.
    const MouseArea* click_area(const GaugeState& gauge, SINT32 x, SINT32 y) const;

    // Acts on a key event and logs it.
    void key_event(UINT32 id, UINT32 param, EventSource source);
    // Where the changes key events make to variables go instead of into the
    // host (a live source flies the switches: a change is asked of it, and
    // the host shows its answer). Empty: the host makes them.
    using EventChange = std::function<void(UINT32 token, double value)>;
    void divert_event_changes(EventChange to) { event_change_ = std::move(to); }
    std::vector<EventRecord> take_events();

    // The PANELS operations. A lookup fills the record's value with
    // record_value() of the variable; while an update runs module code, the
    // token is noted as looked up by the element (or gauge) whose code it is.
    void lookup(PMODULE_VAR var)
    {
        if (noting_ != nullptr) [[unlikely]] {
            noting_->push_back(var->id);
        }
        fill(var);
    }
    // The same without noting it: the host's own lookup of a source variable.
    void fill(PMODULE_VAR var)
    {
        const UINT32 id = var->id;
        if (id < FLAT_TOKENS) {
            var->var_value = flat_values_[id];
            return;
        }
        lookup_other(var);
    }
    UINT32 list_call(const char* op, PELEMENT_HEADER root, UINT32 arg, bool has_arg);

    // The table written into every module's import table.
    static const PANELS& panels();

private:
    [[gnu::noinline]] void lookup_other(PMODULE_VAR var); // lookup() of tokens beyond the flat array
    void run_service(GaugeState& gauge, SINT32 service_id); // service(), within an operation that holds the PANELS calls
    template <bool NOTING>
    void update_gauge(GaugeState& gauge);
    void update_needle(ElementState& state);
    void update_icon(ElementState& state);
    void update_moving(ElementState& state);
    void update_sprite(ElementState& state);
    UINT32 failure_in_effect(const ELEMENT_HEADER* header) const
    {
        return failures_.empty() ? UINT32(FAIL_ACTION_NONE) : failure_action(header);
    }
    UINT32 failure_action(const ELEMENT_HEADER* header) const;
    void note_lookups(GaugeState& gauge, ElementState& element);
    void refresh_no_data(); // every element's no_data, when a mark or what an element looked up may have changed

    Host* previous_; // the host in effect when this one was made
    std::vector<std::unique_ptr<GaugeState>> gauges_;
    std::unordered_map<std::string, GaugeState*> by_name_; // lower case
    std::set<const LoadedModule*> loaded_;
    // Host variables: tokens below FLAT_TOKENS in a flat array, each as
    // the value a lookup writes (record_value(); 0 until set), with the
    // tank selector's float beside it; the others in the map. Until it is
    // set, the clock's second in the array follows host time: the update
    // keeps it.
    static constexpr UINT32 FLAT_TOKENS = 1024;
    static_assert(TOKEN_CLOCK_SECOND < FLAT_TOKENS && TOKEN_FUEL_TANK_SELECTOR < FLAT_TOKENS);
    std::array<VAR_VALUE, FLAT_TOKENS> flat_values_{};
    double tank_selector_ = 0.0;
    std::unordered_map<UINT32, double> variables_;
    std::set<UINT32> failures_;
    std::set<UINT32> no_data_;
    bool any_element_without_data_ = false;
    bool note_next_update_ = true; // the lookups, until an update after the last load has noted them
    std::vector<UINT32>* noting_ = nullptr; // where lookups are noted, while an update runs module code
    std::vector<UINT32> noted_; // scratch: a sourced element's callbacks' lookups
    std::vector<EventRecord> events_;
    EventChange event_change_;
    std::vector<ListCall> calls_;
    uint64_t ticks_ = 0;
    bool clock_set_ = false;
};

// The source value of a host-variable record: the whole-number token as a
// number, every other token's float.
inline double source_value(const MODULE_VAR& var)
{
    return var.id == TOKEN_FUEL_TANK_SELECTOR ? double(var.var_value.d) : var.var_value.n;
}

// What a lookup writes into a record for a variable: the float filling the
// union, or for the fuel tank selector its whole number (NaN 0, held within
// the 32-bit range, cut toward zero) in a zeroed union.
VAR_VALUE record_value(UINT32 token, double value);
static_assert(sizeof(VAR_VALUE) == sizeof(FLOAT64));

} // namespace velko
