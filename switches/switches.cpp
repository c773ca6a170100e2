// "Velkoswitches": the switches and breakers panel. Eight icons follow the
// host's switch tokens; a left click on a switch raises its key event. The
// gauge has no code of its own: everything here is records.
#include "switches_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_SWITCHES_PANEL = 0x1000,
    BMP_SWITCHES_TOGGLE = 0x1100, // 0x1100 lever down (0), 0x1101 lever up (1)
    BMP_SWITCHES_FLAPS = 0x1200, // 0x1200 down (UP), 0x1201 centred, 0x1202 up (DOWN)
};

// Key events raised by the switches.
enum : UINT32 {
    EVENT_TOGGLE_MASTER_BATTERY = 0x102C1,
    EVENT_TOGGLE_MASTER_ALTERNATOR = 0x102C2,
    EVENT_TOGGLE_ELECT_FUEL_PUMP = 0x102BD,
    EVENT_PITOT_HEAT_TOGGLE = 0x10142,
    EVENT_STROBES_TOGGLE = 0x10018,
    EVENT_TOGGLE_NAV_LIGHTS = 0x1034B,
    EVENT_PANEL_LIGHTS_TOGGLE = 0x100D6,
    EVENT_FLAPS_INCR = 0x100DE,
    EVENT_FLAPS_DECR = 0x100DF,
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

constexpr FLAGS32 SWITCH_FLAGS = IMAGE_USE_TRANSPARENCY | IMAGE_USE_ERASE; // 0x3
constexpr FLOAT64 FLAPS_HANDLE_SCALE = 16384.0; // full travel of token 328

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern ELEMENT_ICON switch_main, switch_panel, switch_nav, switch_pitot, switch_fuel, switch_alt,
    switch_batt, switch_flaps;

NEXT_ELEMENT_LIST(panel_next, switch_main);
NEXT_ELEMENT_LIST(main_next, switch_panel);
NEXT_ELEMENT_LIST(panel_switch_next, switch_nav);
NEXT_ELEMENT_LIST(nav_next, switch_pitot);
NEXT_ELEMENT_LIST(pitot_next, switch_fuel);
NEXT_ELEMENT_LIST(fuel_next, switch_alt);
NEXT_ELEMENT_LIST(alt_next, switch_batt);
NEXT_ELEMENT_LIST(batt_next, switch_flaps);

ELEMENT_STATIC_IMAGE switches_panel = MAKE_STATIC(switches_gauge, BMP_SWITCHES_PANEL, panel_next, NO_FAILURES, IMAGE_USE_TRANSPARENCY, 0, 0);
ELEMENT_ICON switch_main  = MAKE_ICON(switches_gauge, BMP_SWITCHES_TOGGLE, main_next,        NO_FAILURES, SWITCH_FLAGS, 269, 185, TOKEN_STROBE_LIGHTS, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 2, 0.0, 0.0);
ELEMENT_ICON switch_panel = MAKE_ICON(switches_gauge, BMP_SWITCHES_TOGGLE, panel_switch_next, NO_FAILURES, SWITCH_FLAGS, 429, 185, TOKEN_PANEL_LIGHTS, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 2, 0.0, 0.0);
ELEMENT_ICON switch_nav   = MAKE_ICON(switches_gauge, BMP_SWITCHES_TOGGLE, nav_next,         NO_FAILURES, SWITCH_FLAGS, 315, 185, TOKEN_NAV_LIGHTS, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 2, 0.0, 0.0);
ELEMENT_ICON switch_pitot = MAKE_ICON(switches_gauge, BMP_SWITCHES_TOGGLE, pitot_next,       NO_FAILURES, SWITCH_FLAGS, 323, 33, TOKEN_PITOT_HEAT, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 2, 0.0, 0.0);
ELEMENT_ICON switch_fuel  = MAKE_ICON(switches_gauge, BMP_SWITCHES_TOGGLE, fuel_next,        NO_FAILURES, SWITCH_FLAGS, 218, 33, TOKEN_FUEL_PUMP, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 2, 0.0, 0.0);
ELEMENT_ICON switch_alt   = MAKE_ICON(switches_gauge, BMP_SWITCHES_TOGGLE, alt_next,         NO_FAILURES, SWITCH_FLAGS, 113, 185, TOKEN_ALTERNATOR, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 2, 0.0, 0.0);
ELEMENT_ICON switch_batt  = MAKE_ICON(switches_gauge, BMP_SWITCHES_TOGGLE, batt_next,        NO_FAILURES, SWITCH_FLAGS, 65, 185, TOKEN_BATTERY, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 2, 0.0, 0.0);
ELEMENT_ICON switch_flaps = MAKE_ICON(switches_gauge, BMP_SWITCHES_FLAPS, NO_NEXT_ELEMENT,   NO_FAILURES, SWITCH_FLAGS, 12, 33, TOKEN_FLAPS_HANDLE, NO_CALLBACK, ICON_SWITCH_TYPE_SCALED, 3, FLAPS_HANDLE_SCALE, 0.0);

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
