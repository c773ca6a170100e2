// "Velkoairspeed": the airspeed indicator, lettered in miles per hour from 0
// to 200. One needle in each layer shows the host's airspeed as it comes;
// the gauge callback shows the night or the day layer.
#include <cmath>

#include "gauges1_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_AIRSPEED_CASE = 0x1000,
    BMP_AIRSPEED_DIAL_DAY = 0x1003,
    BMP_AIRSPEED_NEEDLE_DAY = 0x1006,
    BMP_AIRSPEED_DIAL_NIGHT = 0x1009,
    BMP_AIRSPEED_NEEDLE_NIGHT = 0x100C,
};

// Tooltip help ids.
enum : UINT32 {
    HELP_AIRSPEED = 0xAB02,
};

constexpr FLOAT64 AIRSPEED_MIN = 0.0; // mph, the first table entry
constexpr FLOAT64 AIRSPEED_MAX = 200.0; // mph, the last table entry
constexpr FLOAT64 NEEDLE_DEGREES_PER_SECOND = 6.0;
constexpr UINT32 AIRSPEED_LAYER_SIZE = 2; // night 1-2, day 3-4

// Layout, in pixels of the background.
constexpr SINT32 DIAL_X = 26, DIAL_Y = 26;
constexpr SINT32 NEEDLE_X = 175, NEEDLE_Y = 175; // the pivot on the gauge
constexpr SINT32 NEEDLE_PIVOT_X = 51, NEEDLE_PIVOT_Y = 10; // the pivot in the needle bitmap
constexpr SINT32 TOOLTIP_BOX = 300; // the tooltip square, from the top left corner

// ---------------------------------------------------------------------------
// Host-variable records
// ---------------------------------------------------------------------------

MODULE_VAR airspeed_var = HOST_VARIABLE(TOKEN_AIRSPEED);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);

const BACKLIGHT_INPUTS airspeed_backlight = {&panel_lights_var, &battery_var, &alternator_var, &engine_rpm_var, NULL};

// ---------------------------------------------------------------------------
// Calibration table: gauge pixel the needle points at, for a value in mph.
// Seen from the pivot (175,175): 0 straight up, 50 at three o'clock, 130 at
// nine o'clock, 200 about 27 degrees short of straight up.
// ---------------------------------------------------------------------------

const NONLINEARITY airspeed_table[] = {
    {{175, 3}, 0, 0},   {{255, 58}, 30, 0},  {{288, 107}, 40, 0}, {{292, 177}, 50, 0}, {{253, 244}, 60, 0},
    {{225, 263}, 70, 0}, {{195, 273}, 80, 0}, {{163, 273}, 90, 0}, {{128, 269}, 100, 0}, {{103, 251}, 110, 0},
    {{76, 225}, 120, 0}, {{59, 186}, 130, 0}, {{53, 155}, 140, 0}, {{58, 118}, 150, 0}, {{71, 88}, 160, 0},
    {{77, 75}, 170, 0},  {{86, 67}, 180, 0},  {{96, 57}, 190, 0},  {{110, 48}, 200, 0},
};

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// Both needles: the airspeed, held within the scale; not a number reads 0.
FLOAT64 airspeed_needle_cb(PELEMENT_NEEDLE)
{
    lookup_var(&airspeed_var);
    FLOAT64 v = airspeed_var.var_value.n;
    if (v > AIRSPEED_MAX) {
        v = AIRSPEED_MAX;
    }
    if (v < AIRSPEED_MIN || std::isnan(v)) {
        v = AIRSPEED_MIN;
    }
    return v;
}

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK airspeed_gauge_cb = backlit_gauge_callback<AIRSPEED_LAYER_SIZE, airspeed_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD airspeed_failures[];

extern ELEMENT_ICON airspeed_dial_night, airspeed_dial_day;
extern ELEMENT_NEEDLE airspeed_needle_night, airspeed_needle_day;

NEXT_ELEMENT_LIST(case_next, airspeed_dial_night);
NEXT_ELEMENT_LIST(dial_night_next, airspeed_needle_night);
NEXT_ELEMENT_LIST(needle_night_next, airspeed_dial_day);
NEXT_ELEMENT_LIST(dial_day_next, airspeed_needle_day);

ELEMENT_STATIC_IMAGE airspeed_case = MAKE_STATIC(airspeed_gauge, BMP_AIRSPEED_CASE, case_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// Night layer, positions 1-2.
ELEMENT_ICON airspeed_dial_night = MAKE_FACE(airspeed_gauge, BMP_AIRSPEED_DIAL_NIGHT, dial_night_next, NIGHT_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE airspeed_needle_night = MAKE_NEEDLE(airspeed_gauge, BMP_AIRSPEED_NEEDLE_NIGHT, needle_night_next, airspeed_failures, NIGHT_NEEDLE_FLAGS,
                                                   NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, NO_SOURCE, airspeed_needle_cb, airspeed_table, NEEDLE_DEGREES_PER_SECOND);
// Day layer, positions 3-4.
ELEMENT_ICON airspeed_dial_day = MAKE_FACE(airspeed_gauge, BMP_AIRSPEED_DIAL_DAY, dial_day_next, DAY_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE airspeed_needle_day = MAKE_NEEDLE(airspeed_gauge, BMP_AIRSPEED_NEEDLE_DAY, NO_NEXT_ELEMENT, airspeed_failures, DAY_NEEDLE_FLAGS,
                                                 NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, NO_SOURCE, airspeed_needle_cb, airspeed_table, NEEDLE_DEGREES_PER_SECOND);

ROOT_ELEMENT_LIST(airspeed_elements, airspeed_case);

// ---------------------------------------------------------------------------
// Mouse rectangles: the instrument's tooltip; no controls
// ---------------------------------------------------------------------------

MOUSERECT airspeed_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT(0, 0, TOOLTIP_BOX, TOOLTIP_BOX, CURSOR_NONE, HELP_AIRSPEED),
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

const FAILURE_RECORD airspeed_failures[] = {
    {FAIL_SYSTEM_ELECTRICAL_PANELS, FAIL_ACTION_ZERO},
    {FAIL_GAUGE_AIRSPEED, FAIL_ACTION_FREEZE},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR airspeed_gauge = GAUGE_HEADER("Velkoairspeed", airspeed_elements, airspeed_mouse_rects, airspeed_gauge_cb, 100);
