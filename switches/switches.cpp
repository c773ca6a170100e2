// "Velkoswitches": the switches and breakers panel. Eight icons follow the
// host's switch tokens; a left click on a switch raises its key event. The
// gauge has no code of its own: everything here is records.
#include "switches_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_SWITCHES_PANEL = 0x1000,
    BMP_SWITCHES_TOGGLE = 0x1100, // 0x1100 lever down (0), 0x1101 lever up (1)
    BMP_SWITCHES_FLAPS_LEVER = 0x1200, // 0x1200 down (UP), 0x1201 centred, 0x1202 up (DOWN)
};

// Tooltip help ids.
enum : UINT32 {
    HELP_BATTERY = 0xAB13,
    HELP_ALTERNATOR = 0xAB04,
    HELP_FUEL_PUMP = 0xAB14,
    HELP_PITOT_HEAT = 0xAB57,
    HELP_STROBE_LIGHTS = 0xAB42,
    HELP_NAV_LIGHTS = 0xAB3F,
    HELP_PANEL_LIGHTS = 0xAB40,
    HELP_FLAPS = 0xAB25,
};

constexpr FLAGS32 SWITCH_FLAGS = IMAGE_USE_TRANSPARENCY | IMAGE_USE_ERASE; // 0x3, one layer by day and by night
constexpr FLOAT64 FLAPS_HANDLE_SCALE = 16384.0; // full travel of token 328

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern ELEMENT_ICON switches_main_toggle, switches_panel_toggle, switches_nav_toggle, switches_pitot_toggle,
    switches_fuel_toggle, switches_alt_toggle, switches_batt_toggle, switches_flaps_lever;

NEXT_ELEMENT_LIST(panel_next, switches_main_toggle);
NEXT_ELEMENT_LIST(main_toggle_next, switches_panel_toggle);
NEXT_ELEMENT_LIST(panel_toggle_next, switches_nav_toggle);
NEXT_ELEMENT_LIST(nav_toggle_next, switches_pitot_toggle);
NEXT_ELEMENT_LIST(pitot_toggle_next, switches_fuel_toggle);
NEXT_ELEMENT_LIST(fuel_toggle_next, switches_alt_toggle);
NEXT_ELEMENT_LIST(alt_toggle_next, switches_batt_toggle);
NEXT_ELEMENT_LIST(batt_toggle_next, switches_flaps_lever);

// A toggle switch: the lever down at 0, up at 1.
#define TOGGLE(NEXT, X, Y, TOKEN) \
    MAKE_ICON(switches_gauge, BMP_SWITCHES_TOGGLE, NEXT, NO_FAILURES, SWITCH_FLAGS, X, Y, TOKEN, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 2, 0.0, 0.0)

ELEMENT_STATIC_IMAGE switches_panel = MAKE_STATIC(switches_gauge, BMP_SWITCHES_PANEL, panel_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// The switches, positions 1-8.
ELEMENT_ICON switches_main_toggle  = TOGGLE(main_toggle_next, 269, 185, TOKEN_STROBE_LIGHTS);
ELEMENT_ICON switches_panel_toggle = TOGGLE(panel_toggle_next, 429, 185, TOKEN_PANEL_LIGHTS);
ELEMENT_ICON switches_nav_toggle   = TOGGLE(nav_toggle_next, 315, 185, TOKEN_NAV_LIGHTS);
ELEMENT_ICON switches_pitot_toggle = TOGGLE(pitot_toggle_next, 323, 33, TOKEN_PITOT_HEAT);
ELEMENT_ICON switches_fuel_toggle  = TOGGLE(fuel_toggle_next, 218, 33, TOKEN_FUEL_PUMP);
ELEMENT_ICON switches_alt_toggle   = TOGGLE(alt_toggle_next, 113, 185, TOKEN_ALTERNATOR);
ELEMENT_ICON switches_batt_toggle  = TOGGLE(batt_toggle_next, 65, 185, TOKEN_BATTERY);
ELEMENT_ICON switches_flaps_lever  = MAKE_ICON(switches_gauge, BMP_SWITCHES_FLAPS_LEVER, NO_NEXT_ELEMENT, NO_FAILURES, SWITCH_FLAGS, 12, 33,
                                               TOKEN_FLAPS_HANDLE, NO_CALLBACK, ICON_SWITCH_TYPE_SCALED, 3, FLAPS_HANDLE_SCALE, 0.0);

ROOT_ELEMENT_LIST(switches_elements, switches_panel);

// ---------------------------------------------------------------------------
// Mouse rectangles: the switches in the reverse of the element order. Each
// parent shows its switch's tooltip; its children send the events.
// ---------------------------------------------------------------------------

constexpr SINT32 SWITCH_W = 39;
constexpr SINT32 SWITCH_H = 60;

MOUSERECT switches_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT_BEGIN(12, 33, SWITCH_W, SWITCH_H, CURSOR_NONE, HELP_FLAPS),
        MOUSE_CHILD_EVENT(0, 0, SWITCH_W, 30, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_FLAPS_INCR),
        MOUSE_CHILD_EVENT(0, 31, SWITCH_W, 29, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_FLAPS_DECR),
    MOUSE_PARENT_END,
    MOUSE_PARENT_BEGIN(113, 185, SWITCH_W, SWITCH_H, CURSOR_NONE, HELP_ALTERNATOR),
        MOUSE_CHILD_EVENT(0, 0, SWITCH_W, SWITCH_H, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_TOGGLE_MASTER_ALTERNATOR),
    MOUSE_PARENT_END,
    MOUSE_PARENT_BEGIN(65, 185, SWITCH_W, SWITCH_H, CURSOR_NONE, HELP_BATTERY),
        MOUSE_CHILD_EVENT(0, 0, SWITCH_W, SWITCH_H, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_TOGGLE_MASTER_BATTERY),
    MOUSE_PARENT_END,
    MOUSE_PARENT_BEGIN(218, 32, SWITCH_W, SWITCH_H, CURSOR_NONE, HELP_FUEL_PUMP),
        MOUSE_CHILD_EVENT(0, 0, SWITCH_W, SWITCH_H, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_TOGGLE_ELECT_FUEL_PUMP),
    MOUSE_PARENT_END,
    MOUSE_PARENT_BEGIN(323, 32, SWITCH_W, SWITCH_H, CURSOR_NONE, HELP_PITOT_HEAT),
        MOUSE_CHILD_EVENT(0, 0, SWITCH_W, SWITCH_H, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_PITOT_HEAT_TOGGLE),
    MOUSE_PARENT_END,
    MOUSE_PARENT_BEGIN(315, 185, SWITCH_W, SWITCH_H, CURSOR_NONE, HELP_NAV_LIGHTS),
        MOUSE_CHILD_EVENT(0, 0, SWITCH_W, SWITCH_H, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_TOGGLE_NAV_LIGHTS),
    MOUSE_PARENT_END,
    MOUSE_PARENT_BEGIN(429, 185, SWITCH_W, SWITCH_H, CURSOR_NONE, HELP_PANEL_LIGHTS),
        MOUSE_CHILD_EVENT(0, 0, SWITCH_W, SWITCH_H, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_PANEL_LIGHTS_TOGGLE),
    MOUSE_PARENT_END,
    MOUSE_PARENT_BEGIN(269, 185, SWITCH_W, SWITCH_H, CURSOR_NONE, HELP_STROBE_LIGHTS),
        MOUSE_CHILD_EVENT(0, 0, SWITCH_W, SWITCH_H, CURSOR_HAND, MOUSE_LEFTSINGLE, EVENT_STROBES_TOGGLE),
    MOUSE_PARENT_END,
    MOUSE_END,
};

} // namespace

// No failure lists: the panel shows the switches whatever has failed.

GAUGEHDR switches_gauge = GAUGE_HEADER("Velkoswitches", switches_elements, switches_mouse_rects, NO_GAUGE_CALLBACK, 300);
