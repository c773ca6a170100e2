// The key events the gauges raise and the host acts on: the one list of
// them, used by the modules and by the stand-in host, with their names.
#pragma once

#include "gauge_host.h"

enum : UINT32 {
    // The switch panel's switches; each toggles its switch between 0 and 1.
    EVENT_TOGGLE_MASTER_BATTERY = 0x102C1,
    EVENT_TOGGLE_MASTER_ALTERNATOR = 0x102C2,
    EVENT_TOGGLE_ELECT_FUEL_PUMP = 0x102BD,
    EVENT_PITOT_HEAT_TOGGLE = 0x10142,
    EVENT_STROBES_TOGGLE = 0x10018,
    EVENT_TOGGLE_NAV_LIGHTS = 0x1034B,
    EVENT_PANEL_LIGHTS_TOGGLE = 0x100D6,
    // The flap lever: one notch towards DOWN, one towards UP.
    EVENT_FLAPS_INCR = 0x100DE,
    EVENT_FLAPS_DECR = 0x100DF,
    // The altimeter's setting knob: a hundredth of an inch up or down.
    EVENT_ALTIMETER_SETTING_UP = 0x1015B,
    EVENT_ALTIMETER_SETTING_DOWN = 0x1015C,
    // The tank selector, moved on clockwise from each lettered position:
    // L.H MAIN to R.H MAIN, R.H MAIN to CENTER, CENTER to L.H MAIN.
    EVENT_SELECTOR_FROM_LEFT_MAIN = 0x101A9,
    EVENT_SELECTOR_FROM_RIGHT_MAIN = 0x101A5,
    EVENT_SELECTOR_FROM_CENTER = 0x101A6,
};

// What each event does, in words: the names the live preview's event log
// shows (sent to the page with /state).
struct KeyEventName {
    UINT32 id;
    const char* name;
};
inline constexpr KeyEventName KEY_EVENT_NAMES[] = {
    {EVENT_TOGGLE_MASTER_BATTERY, "battery switch"},
    {EVENT_TOGGLE_MASTER_ALTERNATOR, "alternator switch"},
    {EVENT_TOGGLE_ELECT_FUEL_PUMP, "fuel pump switch"},
    {EVENT_PITOT_HEAT_TOGGLE, "pitot heat switch"},
    {EVENT_STROBES_TOGGLE, "strobe lights switch"},
    {EVENT_TOGGLE_NAV_LIGHTS, "navigation lights switch"},
    {EVENT_PANEL_LIGHTS_TOGGLE, "panel lights switch"},
    {EVENT_FLAPS_INCR, "flaps down a notch"},
    {EVENT_FLAPS_DECR, "flaps up a notch"},
    {EVENT_ALTIMETER_SETTING_UP, "altimeter setting up"},
    {EVENT_ALTIMETER_SETTING_DOWN, "altimeter setting down"},
    {EVENT_SELECTOR_FROM_LEFT_MAIN, "tank selector to R.H MAIN"},
    {EVENT_SELECTOR_FROM_RIGHT_MAIN, "tank selector to CENTER"},
    {EVENT_SELECTOR_FROM_CENTER, "tank selector to L.H MAIN"},
};
