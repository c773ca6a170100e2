// What the key events the gauges raise do to the host's variables: the
// switches toggle, the flap lever moves a notch, the altimeter's knob steps
// its setting, the tank selector moves on; every event is logged.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/host.h"

namespace velko {

namespace {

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

// The tank selector moves on clockwise: L.H MAIN (2), R.H MAIN (3), CENTER (6).
constexpr SelectorEvent SELECTOR_EVENTS[] = {
    {EVENT_SELECTOR_FROM_LEFT_MAIN, 3.0},
    {EVENT_SELECTOR_FROM_RIGHT_MAIN, 6.0},
    {EVENT_SELECTOR_FROM_CENTER, 2.0},
};

} // namespace

std::span<const ToggleEvent> toggle_events() { return TOGGLE_EVENTS; }

std::span<const SelectorEvent> selector_events() { return SELECTOR_EVENTS; }

bool acts_on_event(UINT32 id)
{
    const auto toggles = [id](const ToggleEvent& toggle) { return toggle.event == id; };
    const auto selects = [id](const SelectorEvent& selector) { return selector.event == id; };
    return std::any_of(std::begin(TOGGLE_EVENTS), std::end(TOGGLE_EVENTS), toggles) ||
           std::any_of(std::begin(SELECTOR_EVENTS), std::end(SELECTOR_EVENTS), selects) || id == EVENT_FLAPS_INCR ||
           id == EVENT_FLAPS_DECR || id == EVENT_ALTIMETER_SETTING_UP || id == EVENT_ALTIMETER_SETTING_DOWN;
}

void Host::key_event(UINT32 id, UINT32 param, EventSource source)
{
    events_.push_back(EventRecord{id, param, source});
    // The one way an event changes a variable: here, or where it is diverted.
    const auto change = [this](UINT32 token, double value) {
        if (event_change_) {
            event_change_(token, value);
        } else {
            set_variable(token, value);
        }
    };
    for (const ToggleEvent& toggle : TOGGLE_EVENTS) {
        if (toggle.event == id) {
            // Exactly 0 turns on; anything else (NaN too) turns off.
            change(toggle.token, variable(toggle.token) == 0.0 ? 1.0 : 0.0);
            return;
        }
    }
    for (const SelectorEvent& selector : SELECTOR_EVENTS) {
        if (selector.event == id) {
            change(TOKEN_FUEL_TANK_SELECTOR, selector.tank);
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
        change(TOKEN_FLAPS_HANDLE, next);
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
        change(TOKEN_ALTIMETER_SETTING, hundredths / 100.0);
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

} // namespace velko
