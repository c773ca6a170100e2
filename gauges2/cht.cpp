// "Velkocht": the cylinder head temperature gauge, lettered in hundreds of
// degrees Fahrenheit from 1 to 7. The needle shows the host's temperature,
// held within the scale, while the electrical system has power, and rests at
// 100 without it.
#include <cmath>

#include "gauges2_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_CHT_CASE = 0x3000,
    BMP_CHT_DIAL_DAY = 0x3003,
    BMP_CHT_NEEDLE_DAY = 0x3006,
    BMP_CHT_DIAL_NIGHT = 0x3009,
    BMP_CHT_NEEDLE_NIGHT = 0x300C,
};

// Tooltip help ids.
enum : UINT32 {
    HELP_CYLINDER_HEAD_TEMPERATURE = 0xAB15,
};

constexpr FLOAT64 TEMPERATURE_MIN = 100.0; // degrees Fahrenheit: the scale's 1, and the rest position
constexpr FLOAT64 TEMPERATURE_MAX = 700.0; // the scale's 7
constexpr FLOAT64 POWER_MIN_ENGINE_RPM = 300.0; // the alternator powers the needle from this speed on
constexpr FLOAT64 NEEDLE_DEGREES_PER_SECOND = 6.0;
constexpr UINT32 CHT_LAYER_SIZE = 2; // night 1-2, day 3-4

// Layout, in pixels of the background (150 x 150).
constexpr SINT32 DIAL_X = 10, DIAL_Y = 10;
constexpr SINT32 NEEDLE_X = 75, NEEDLE_Y = 108; // the pivot on the gauge, below the dial's centre
constexpr SINT32 NEEDLE_PIVOT_X = 12, NEEDLE_PIVOT_Y = 7; // the pivot in the needle bitmap
constexpr SINT32 TOOLTIP_BOX = 150;

// ---------------------------------------------------------------------------
// Host-variable records. The needle and the gauge callback share the
// switches and the engine speed; only the gauge callback looks up the
// engine speed, and the needle reads what it last fetched.
// ---------------------------------------------------------------------------

MODULE_VAR temperature_var = HOST_VARIABLE(TOKEN_CYLINDER_HEAD_TEMPERATURE);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);

const BACKLIGHT_INPUTS cht_backlight = {&panel_lights_var, &battery_var, &alternator_var, &engine_rpm_var, NULL};

// ---------------------------------------------------------------------------
// Calibration table: the gauge pixel the needle points at for each
// temperature; a fan of about 90 degrees above the pivot.
// ---------------------------------------------------------------------------

const NONLINEARITY cht_table[] = {
    {{20, 53}, 100, 0},
    {{37, 39}, 200, 0},
    {{56, 30}, 300, 0},
    {{76, 27}, 400, 0}, // straight up
    {{95, 30}, 500, 0},
    {{115, 38}, 600, 0},
    {{130, 52}, 700, 0},
};

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// Both needles. The limits come first, then the power test, so an unpowered
// gauge rests at 100 whatever the temperature.
FLOAT64 cht_needle_cb(PELEMENT_NEEDLE)
{
    lookup_var(&temperature_var);
    lookup_var(&battery_var);
    lookup_var(&alternator_var);
    FLOAT64 temperature = temperature_var.var_value.n;
    if (temperature > TEMPERATURE_MAX) {
        temperature = TEMPERATURE_MAX;
    }
    if (temperature < TEMPERATURE_MIN || std::isnan(temperature)) {
        temperature = TEMPERATURE_MIN;
    }
    if (!bus_powered(battery_var.var_value.n, alternator_var.var_value.n, engine_rpm_var.var_value.n, POWER_MIN_ENGINE_RPM)) {
        temperature = TEMPERATURE_MIN;
    }
    return temperature;
}

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK cht_gauge_cb = backlit_gauge_callback<CHT_LAYER_SIZE, cht_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD cht_failures[];

extern ELEMENT_ICON cht_dial_night, cht_dial_day;
extern ELEMENT_NEEDLE cht_needle_night, cht_needle_day;

NEXT_ELEMENT_LIST(case_next, cht_dial_night);
NEXT_ELEMENT_LIST(dial_night_next, cht_needle_night);
NEXT_ELEMENT_LIST(needle_night_next, cht_dial_day);
NEXT_ELEMENT_LIST(dial_day_next, cht_needle_day);

ELEMENT_STATIC_IMAGE cht_case = MAKE_STATIC(cht_gauge, BMP_CHT_CASE, case_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// Night layer, positions 1-2.
ELEMENT_ICON cht_dial_night = MAKE_FACE(cht_gauge, BMP_CHT_DIAL_NIGHT, dial_night_next, NIGHT_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE cht_needle_night = MAKE_NEEDLE(cht_gauge, BMP_CHT_NEEDLE_NIGHT, needle_night_next, cht_failures, NIGHT_NEEDLE_FLAGS,
                                              NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, NO_SOURCE, cht_needle_cb, cht_table, NEEDLE_DEGREES_PER_SECOND);
// Day layer, positions 3-4.
ELEMENT_ICON cht_dial_day = MAKE_FACE(cht_gauge, BMP_CHT_DIAL_DAY, dial_day_next, DAY_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE cht_needle_day = MAKE_NEEDLE(cht_gauge, BMP_CHT_NEEDLE_DAY, NO_NEXT_ELEMENT, cht_failures, DAY_NEEDLE_FLAGS,
                                            NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, NO_SOURCE, cht_needle_cb, cht_table, NEEDLE_DEGREES_PER_SECOND);

ROOT_ELEMENT_LIST(cht_elements, cht_case);

// ---------------------------------------------------------------------------
// Mouse rectangles: the instrument's tooltip; no controls
// ---------------------------------------------------------------------------

MOUSERECT cht_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT(0, 0, TOOLTIP_BOX, TOOLTIP_BOX, CURSOR_NONE, HELP_CYLINDER_HEAD_TEMPERATURE),
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

// Both needles.
const FAILURE_RECORD cht_failures[] = {
    {FAIL_SYSTEM_ELECTRICAL_PANELS, FAIL_ACTION_ZERO},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR cht_gauge = GAUGE_HEADER("Velkocht", cht_elements, cht_mouse_rects, cht_gauge_cb, 100);
