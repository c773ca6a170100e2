// "Velkomanpress": the manifold pressure gauge, graduated from 10 to 70.
// One needle shows the host's manifold pressure divided by 75, held within
// the scale; it needs no electrical power.
#include <cmath>

#include "gauges2_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_MANPRESS_CASE = 0x2000,
    BMP_MANPRESS_DIAL_DAY = 0x2003,
    BMP_MANPRESS_NEEDLE_DAY = 0x2006,
    BMP_MANPRESS_DIAL_NIGHT = 0x2009,
    BMP_MANPRESS_NEEDLE_NIGHT = 0x200C,
};

// Tooltip help ids.
enum : UINT32 {
    HELP_MANIFOLD_PRESSURE = 0xAB46,
};

constexpr FLOAT64 PRESSURE_DIVISOR = 75.0; // host units per unit of the dial
constexpr FLOAT64 PRESSURE_MIN = 10.0; // dial units: the scale's first figure
constexpr FLOAT64 PRESSURE_MAX = 70.0; // and its last
constexpr FLOAT64 NEEDLE_DEGREES_PER_SECOND = 6.0;
constexpr UINT32 MANPRESS_LAYER_SIZE = 2; // night 1-2, day 3-4

// Layout, in pixels of the background (349 x 349).
constexpr SINT32 DIAL_X = 26, DIAL_Y = 26;
constexpr SINT32 NEEDLE_X = 175, NEEDLE_Y = 175; // the pivot on the gauge
constexpr SINT32 NEEDLE_PIVOT_X = 51, NEEDLE_PIVOT_Y = 10; // the pivot in the needle bitmap
constexpr SINT32 TOOLTIP_BOX = 350; // one more than the background in each direction

// ---------------------------------------------------------------------------
// Host-variable records
// ---------------------------------------------------------------------------

MODULE_VAR manifold_pressure_var = HOST_VARIABLE(TOKEN_MANIFOLD_PRESSURE);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);

const BACKLIGHT_INPUTS manpress_backlight = {&panel_lights_var, &battery_var, &alternator_var, &engine_rpm_var, NULL};

// ---------------------------------------------------------------------------
// Calibration table: the gauge pixel the needle points at for each value;
// clockwise from just below nine o'clock (10) to about seven o'clock (70).
// ---------------------------------------------------------------------------

const NONLINEARITY manpress_table[] = {
    {{50, 207}, 10, 0},
    {{76, 95}, 20, 0},
    {{173, 48}, 30, 0}, // straight up
    {{271, 95}, 40, 0},
    {{297, 207}, 50, 0},
    {{227, 288}, 60, 0},
    {{119, 288}, 70, 0},
};

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// Both needles. The limits test the dial value, strictly: 10 and 70 pass.
FLOAT64 manpress_needle_cb(PELEMENT_NEEDLE)
{
    lookup_var(&manifold_pressure_var);
    FLOAT64 pressure = manifold_pressure_var.var_value.n / PRESSURE_DIVISOR;
    if (pressure > PRESSURE_MAX) {
        pressure = PRESSURE_MAX;
    }
    if (pressure < PRESSURE_MIN || std::isnan(pressure)) {
        pressure = PRESSURE_MIN;
    }
    return pressure;
}

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK manpress_gauge_cb = backlit_gauge_callback<MANPRESS_LAYER_SIZE, manpress_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD manpress_failures[];

extern ELEMENT_ICON manpress_dial_night, manpress_dial_day;
extern ELEMENT_NEEDLE manpress_needle_night, manpress_needle_day;

NEXT_ELEMENT_LIST(case_next, manpress_dial_night);
NEXT_ELEMENT_LIST(dial_night_next, manpress_needle_night);
NEXT_ELEMENT_LIST(needle_night_next, manpress_dial_day);
NEXT_ELEMENT_LIST(dial_day_next, manpress_needle_day);

ELEMENT_STATIC_IMAGE manpress_case = MAKE_STATIC(manpress_gauge, BMP_MANPRESS_CASE, case_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// Night layer, positions 1-2.
ELEMENT_ICON manpress_dial_night = MAKE_FACE(manpress_gauge, BMP_MANPRESS_DIAL_NIGHT, dial_night_next, NIGHT_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE manpress_needle_night = MAKE_NEEDLE(manpress_gauge, BMP_MANPRESS_NEEDLE_NIGHT, needle_night_next, manpress_failures, NIGHT_NEEDLE_FLAGS,
                                                   NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, NO_SOURCE, manpress_needle_cb, manpress_table, NEEDLE_DEGREES_PER_SECOND);
// Day layer, positions 3-4.
ELEMENT_ICON manpress_dial_day = MAKE_FACE(manpress_gauge, BMP_MANPRESS_DIAL_DAY, dial_day_next, DAY_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE manpress_needle_day = MAKE_NEEDLE(manpress_gauge, BMP_MANPRESS_NEEDLE_DAY, NO_NEXT_ELEMENT, manpress_failures, DAY_NEEDLE_FLAGS,
                                                 NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, NO_SOURCE, manpress_needle_cb, manpress_table, NEEDLE_DEGREES_PER_SECOND);

ROOT_ELEMENT_LIST(manpress_elements, manpress_case);

// ---------------------------------------------------------------------------
// Mouse rectangles: the instrument's tooltip; no controls
// ---------------------------------------------------------------------------

MOUSERECT manpress_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT(0, 0, TOOLTIP_BOX, TOOLTIP_BOX, CURSOR_NONE, HELP_MANIFOLD_PRESSURE),
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

// Both needles.
const FAILURE_RECORD manpress_failures[] = {
    {FAIL_SYSTEM_ELECTRICAL_PANELS, FAIL_ACTION_ZERO},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR manpress_gauge = GAUGE_HEADER("Velkomanpress", manpress_elements, manpress_mouse_rects, manpress_gauge_cb, 100);
