// "Velkofuel": the fuel quantity gauge joined with the fuel tank selector.
// The placard below the dial follows the host's tank selector; the needle
// shows how full the selected tank is, in percent of its capacity, while the
// electrical system has power; a click on the knob asks the host to move the
// selector on, clockwise: L.H MAIN -> R.H MAIN -> CENTER -> L.H MAIN.
#include "gauges2_module.h"

FLOAT64 fuel_percent = 0.0;

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_FUEL_CASE = 0x1000,
    BMP_FUEL_DIAL_DAY = 0x1003,
    BMP_FUEL_NEEDLE_DAY = 0x1006,
    BMP_FUEL_DIAL_NIGHT = 0x1009,
    BMP_FUEL_NEEDLE_NIGHT = 0x100C,
    BMP_FUEL_PLACARD = 0x100D, // 0x100D L.H MAIN, 0x100E CENTER, 0x100F R.H MAIN
};

// Tooltip help ids.
enum : UINT32 {
    HELP_FUEL_QUANTITY = 0xAB26,
    HELP_FUEL_SELECTOR = 0xAB2D,
};

// Selector values (token 307) that the gauge knows.
enum : SINT32 {
    SELECTOR_UNLETTERED = 1, // a setting without a letter on the placard: sent on as from L.H MAIN
    SELECTOR_LEFT_MAIN = 2,
    SELECTOR_RIGHT_MAIN = 3,
    SELECTOR_CENTER = 6,
};

// Placard pictures (the icon's values).
constexpr FLOAT64 PLACARD_LEFT_MAIN = 0.0;
constexpr FLOAT64 PLACARD_CENTER = 1.0;
constexpr FLOAT64 PLACARD_RIGHT_MAIN = 2.0;
constexpr UINT32 PLACARD_PICTURES = 3;

// Tank capacities: the quantity that reads 100 percent.
constexpr FLOAT64 MAIN_TANK_CAPACITY = 80.0;
constexpr FLOAT64 CENTER_TANK_CAPACITY = 20.0;
constexpr FLOAT64 PERCENT = 100.0;

constexpr FLOAT64 POWER_MIN_ENGINE_RPM = 300.0; // the alternator powers the needles from this speed on
constexpr FLOAT64 NEEDLE_DEGREES_PER_SECOND = 6.0;
constexpr UINT32 FUEL_LAYER_SIZE = 2; // night 1-2, day 3-4; the placard, position 5, is in neither layer

// Layout, in pixels of the background (349 x 459).
constexpr SINT32 DIAL_X = 26, DIAL_Y = 26;
constexpr SINT32 NEEDLE_X = 170, NEEDLE_Y = 265; // the pivot on the gauge
constexpr SINT32 NEEDLE_PIVOT_X = 40, NEEDLE_PIVOT_Y = 2; // the pivot in the needle bitmap
constexpr SINT32 PLACARD_X = 28, PLACARD_Y = 351, PLACARD_W = 293, PLACARD_H = 110;
constexpr SINT32 DIAL_BOX = 350; // one more than the background's width
constexpr SINT32 KNOB_X = 116, KNOB_Y = 20, KNOB_SIZE = 75; // relative to the placard

constexpr FLAGS32 PLACARD_FLAGS = IMAGE_USE_TRANSPARENCY | IMAGE_USE_ERASE; // 0x3, by day and by night

// ---------------------------------------------------------------------------
// Host-variable records. The needles and the gauge callback share the
// switches and the engine speed; the knob has a selector record of its own.
// ---------------------------------------------------------------------------

MODULE_VAR left_main_var = HOST_VARIABLE(TOKEN_FUEL_LEFT_MAIN);
MODULE_VAR center_var = HOST_VARIABLE(TOKEN_FUEL_CENTER);
MODULE_VAR right_main_var = HOST_VARIABLE(TOKEN_FUEL_RIGHT_MAIN);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);
MODULE_VAR selector_var = HOST_VARIABLE(TOKEN_FUEL_TANK_SELECTOR);

const BACKLIGHT_INPUTS fuel_backlight = {&panel_lights_var, &battery_var, &alternator_var, &engine_rpm_var, NULL};

// ---------------------------------------------------------------------------
// Calibration table: the gauge pixel the needle points at for each percent.
// ---------------------------------------------------------------------------

const NONLINEARITY fuel_table[] = {
    {{49, 165}, 0, 0}, // E
    {{113, 113}, 25, 0},
    {{187, 99}, 50, 0},
    {{243, 116}, 75, 0},
    {{294, 163}, 100, 0}, // F
};

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// Looks up a tank's quantity and makes it the indicated percentage. There is
// no limit: a tank above its capacity reads more than 100.
void take_tank_quantity(MODULE_VAR& tank_var, FLOAT64 capacity)
{
    lookup_var(&tank_var);
    fuel_percent = tank_var.var_value.n / capacity * PERCENT;
}

// The placard: the host has looked up its source variable (token 307).
FLOAT64 fuel_placard_cb(PELEMENT_ICON element)
{
    const SINT32 selector = element->source_var.var_value.d;
    switch (selector) {
    case SELECTOR_UNLETTERED:
        trigger_key_event(EVENT_SELECTOR_FROM_LEFT_MAIN, 0);
        [[fallthrough]];
    case SELECTOR_LEFT_MAIN:
        take_tank_quantity(left_main_var, MAIN_TANK_CAPACITY);
        return PLACARD_LEFT_MAIN;
    case SELECTOR_RIGHT_MAIN:
        take_tank_quantity(right_main_var, MAIN_TANK_CAPACITY);
        return PLACARD_RIGHT_MAIN;
    case SELECTOR_CENTER:
        take_tank_quantity(center_var, CENTER_TANK_CAPACITY);
        return PLACARD_CENTER;
    default:
        return PLACARD_CENTER; // fuel_percent keeps the last quantity
    }
}

// Both needles: the last quantity while powered, E (and forgotten) without.
FLOAT64 fuel_needle_cb(PELEMENT_NEEDLE)
{
    lookup_var(&battery_var);
    lookup_var(&alternator_var);
    lookup_var(&engine_rpm_var);
    if (bus_powered(battery_var.var_value.n, alternator_var.var_value.n, engine_rpm_var.var_value.n, POWER_MIN_ENGINE_RPM)) {
        return fuel_percent;
    }
    fuel_percent = 0.0;
    return 0.0;
}

// The knob: moves the selector on from the lettered position it stands at.
SINT32 fuel_knob_mouse(PPIXPOINT, FLAGS32)
{
    lookup_var(&selector_var);
    switch (selector_var.var_value.d) {
    case SELECTOR_LEFT_MAIN:
        trigger_key_event(EVENT_SELECTOR_FROM_LEFT_MAIN, 0);
        break;
    case SELECTOR_RIGHT_MAIN:
        trigger_key_event(EVENT_SELECTOR_FROM_RIGHT_MAIN, 0);
        break;
    case SELECTOR_CENTER:
        trigger_key_event(EVENT_SELECTOR_FROM_CENTER, 0);
        break;
    default:
        break; // at 1 the placard callback is already sending the selector on
    }
    return 1;
}

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK fuel_gauge_cb = backlit_gauge_callback<FUEL_LAYER_SIZE, fuel_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD fuel_failures[];

extern ELEMENT_ICON fuel_dial_night, fuel_dial_day, fuel_placard;
extern ELEMENT_NEEDLE fuel_needle_night, fuel_needle_day;

NEXT_ELEMENT_LIST(case_next, fuel_dial_night);
NEXT_ELEMENT_LIST(dial_night_next, fuel_needle_night);
NEXT_ELEMENT_LIST(needle_night_next, fuel_dial_day);
NEXT_ELEMENT_LIST(dial_day_next, fuel_needle_day);
NEXT_ELEMENT_LIST(needle_day_next, fuel_placard);

ELEMENT_STATIC_IMAGE fuel_case = MAKE_STATIC(fuel_gauge, BMP_FUEL_CASE, case_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// Night layer, positions 1-2.
ELEMENT_ICON fuel_dial_night = MAKE_FACE(fuel_gauge, BMP_FUEL_DIAL_NIGHT, dial_night_next, NIGHT_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE fuel_needle_night = MAKE_NEEDLE(fuel_gauge, BMP_FUEL_NEEDLE_NIGHT, needle_night_next, fuel_failures, NIGHT_NEEDLE_FLAGS,
                                               NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, NO_SOURCE, fuel_needle_cb, fuel_table, NEEDLE_DEGREES_PER_SECOND);
// Day layer, positions 3-4.
ELEMENT_ICON fuel_dial_day = MAKE_FACE(fuel_gauge, BMP_FUEL_DIAL_DAY, dial_day_next, DAY_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE fuel_needle_day = MAKE_NEEDLE(fuel_gauge, BMP_FUEL_NEEDLE_DAY, needle_day_next, fuel_failures, DAY_NEEDLE_FLAGS,
                                             NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, NO_SOURCE, fuel_needle_cb, fuel_table, NEEDLE_DEGREES_PER_SECOND);
// The selector placard, position 5, by day and by night.
ELEMENT_ICON fuel_placard = MAKE_ICON(fuel_gauge, BMP_FUEL_PLACARD, NO_NEXT_ELEMENT, NO_FAILURES, PLACARD_FLAGS, PLACARD_X, PLACARD_Y,
                                      TOKEN_FUEL_TANK_SELECTOR, fuel_placard_cb, ICON_SWITCH_TYPE_STEP_TO_USING_RANGE, PLACARD_PICTURES, 0.0, 0.0);

ROOT_ELEMENT_LIST(fuel_elements, fuel_case);

// ---------------------------------------------------------------------------
// Mouse rectangles: the dial's tooltip; the placard's tooltip with the knob
// inside it.
// ---------------------------------------------------------------------------

MOUSERECT fuel_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT(0, 0, DIAL_BOX, DIAL_BOX, CURSOR_NONE, HELP_FUEL_QUANTITY),
    MOUSE_PARENT_BEGIN(PLACARD_X, PLACARD_Y, PLACARD_W, PLACARD_H, CURSOR_NONE, HELP_FUEL_SELECTOR),
        MOUSE_CHILD_FUNCT(KNOB_X, KNOB_Y, KNOB_SIZE, KNOB_SIZE, CURSOR_HAND, MOUSE_LEFTSINGLE, fuel_knob_mouse),
    MOUSE_PARENT_END,
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

// Both needles.
const FAILURE_RECORD fuel_failures[] = {
    {FAIL_SYSTEM_ELECTRICAL_PANELS, FAIL_ACTION_ZERO},
    {FAIL_GAUGE_FUEL_INDICATORS, FAIL_ACTION_ZERO},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR fuel_gauge = GAUGE_HEADER("Velkofuel", fuel_elements, fuel_mouse_rects, fuel_gauge_cb, 100);
