// The host's variables and failures, the values a lookup writes into a
// record, the names of element kinds and generic routines, and the calls
// of a gauge's generic routines.
#include "core/host.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>

#include "common/text.h"
#include "core/panels_scope.h"

namespace velko {

namespace {

// A stored value as a whole number for the 32-bit field: NaN is 0, values
// beyond the range are held at its ends, fractions are cut toward zero.
SINT32 held_whole_number(double value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, where
    // its conversion to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Both 32-bit limits are exact as doubles, so these inclusive tests leave the cast only values
    // strictly between them: 3e9 gives 2147483647, -2.9 gives -2.
    if (value <= double(std::numeric_limits<SINT32>::min())) {
        return std::numeric_limits<SINT32>::min();
    }
    if (value >= double(std::numeric_limits<SINT32>::max())) {
        return std::numeric_limits<SINT32>::max();
    }
    return SINT32(value);
}

} // namespace

VAR_VALUE record_value(UINT32 token, double value)
{
    VAR_VALUE record{};
    if (token == TOKEN_FUEL_TANK_SELECTOR) {
        // source_value() reads this same member back for the selector token, so the two must
        // choose between d and n by the same test.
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
// Indexed by the Routine enumerators in both directions, so the order must stay that of the enum:
// index 3 is update.
constexpr const char* ROUTINE_NAMES[] = {"query", "install", "initialize", "update", "generate", "draw", "kill"};
}

const char* routine_name(Routine routine) { return ROUTINE_NAMES[int(routine)]; }

// Case does not matter and one leading "gauge_" is dropped, so "GAUGE_Draw" and "draw" both give
// Routine::draw. An unknown name gives nullopt.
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

void Host::set_variable(UINT32 token, double value)
{
    if (token == TOKEN_CLOCK_SECOND) {
        clock_set_ = true;
    }
    // erase() returns 0 for a token that was not marked, so the walk over all gauges runs only
    // when a mark was really lifted.
    if (!no_data_.empty() && no_data_.erase(token) != 0) {
        refresh_no_data();
    }
    // The record for this token holds only the whole number. The full value is kept beside it, so
    // after setting 2.7 variable() gives 2.7 while a lookup gives 2.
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
    // The selector's flat slot was written through d; reading it through n, as below, would take
    // an integer's bits for a float.
    if (token == TOKEN_FUEL_TANK_SELECTOR) {
        return tank_selector_;
    }
    if (token < FLAT_TOKENS) {
        return flat_values_[token].n;
    }
    // A token that was never set reads as 0, and reading it adds no entry to the map.
    auto found = variables_.find(token);
    return found == variables_.end() ? 0.0 : found->second;
}

void Host::mark_no_data(UINT32 token)
{
    // second is false for a token already marked, and then no element's answer can have changed.
    if (no_data_.insert(token).second) {
        refresh_no_data();
    }
}

namespace {

bool any_without_data(const Host& host, const std::vector<UINT32>& tokens)
{
    return std::any_of(tokens.begin(), tokens.end(), [&](UINT32 token) { return !host.has_data(token); });
}

} // namespace

bool Host::shows_no_data(const GaugeState& gauge, const ElementState& element) const
{
    if (no_data_.empty()) {
        return false;
    }
    // One nonzero source is enough to settle the answer by the sources alone; what the callbacks
    // looked up then no longer counts.
    bool sourced = false;
    for (UINT32 token : element.sources) {
        if (token != 0) {
            sourced = true;
            if (!has_data(token)) {
                return true;
            }
        }
    }
    if (sourced || !element.has_callback) {
        return false;
    }
    // Tokens the gauge callback looked up too are passed over. With conditions {5} and an element
    // that looked up {5, 9}, only 9 is judged, and a mark on 5 alone gives false.
    const std::vector<UINT32>& conditions = gauge.service_looked_up;
    bool own_reading = false;
    for (UINT32 token : element.looked_up) {
        if (std::find(conditions.begin(), conditions.end(), token) == conditions.end()) {
            own_reading = true;
            if (!has_data(token)) {
                return true;
            }
        }
    }
    if (own_reading) {
        return false;
    }
    // Reached when the element's callbacks looked up nothing of their own beyond the conditions,
    // so the answer falls back on the wider lists in turn.
    if (!gauge.looked_up.empty()) {
        return any_without_data(*this, gauge.looked_up);
    }
    return any_without_data(*this, element.looked_up.empty() ? conditions : element.looked_up);
}

void Host::refresh_no_data()
{
    // The flag matters when the last mark has just been lifted: no_data_ is empty, yet some
    // elements still say true and need one more pass to be cleared.
    if (no_data_.empty() && !any_element_without_data_) {
        return;
    }
    any_element_without_data_ = false;
    for (const auto& gauge : gauges_) {
        for (ElementState* element : gauge->updated_elements) {
            // The element's answer is stored before it is joined into the flag, so elements after
            // the first one without data are still brought up to date.
            element->no_data = shows_no_data(*gauge, *element);
            any_element_without_data_ = any_element_without_data_ || element->no_data;
        }
    }
}

void Host::set_failure(UINT32 key, bool active)
{
    if (active) {
        failures_.insert(key);
    } else {
        failures_.erase(key);
    }
}

// fill() sends only tokens of FLAT_TOKENS and above here, so the value comes from the map and
// record_value() takes its float branch.
void Host::lookup_other(PMODULE_VAR var) { var->var_value = record_value(var->id, variable(var->id)); }

UINT32 Host::list_call(const char* op, PELEMENT_HEADER root, UINT32 arg, bool has_arg)
{
    // The log grows until call() cuts its own part off the end. The return value is 1 whatever the
    // operation.
    calls_.push_back(ListCall{op, root, arg, has_arg});
    return 1;
}

std::vector<ListCall> Host::call(GaugeState& gauge, Routine routine, UINT32 arg, UINT32* result)
{
    const PanelsScope scope(this);
    // Where this call's entries will begin. The routine reaches list_call() through the PANELS
    // table and appends from here on.
    const size_t first = calls_.size();
    const GAUGEHDR& h = *gauge.header;
    UINT32 returned = 0;
    // A null pointer in the header throws before anything is run, so no operation of this call has
    // been logged by then.
    auto require = [&](auto routine_pointer) {
        if (routine_pointer == nullptr) {
            throw Error(quoted_word(gauge.name, "") + ": no " + routine_name(routine) + " routine in its header");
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
    // Only the entries made since first are copied out and removed; those logged earlier keep
    // their place.
    std::vector<ListCall> made(calls_.begin() + std::ptrdiff_t(first), calls_.end());
    calls_.resize(first);
    return made;
}

} // namespace velko
