// "Velkomanpress": the manifold pressure gauge, graduated from 10 to 70.
// One needle shows the host's manifold pressure divided by 75, held within
// the scale; it needs no electrical power.
#include <cmath>

#include "gauges2_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_MANPRESS_CASE = 0x2000,
    BMP_MANPRESS_DAY_FACE = 0x2003,
    BMP_MANPRESS_DAY_NEEDLE = 0x2006,
    BMP_MANPRESS_NIGHT_FACE = 0x2009,
    BMP_MANPRESS_NIGHT_NEEDLE = 0x200C,
};

// Tooltip help ids.
enum : UINT32 {
    HELP_MANIFOLD_PRESSURE = 0xAB46,
};

constexpr FLOAT64 PRESSURE_DIVISOR = 75.0; // host units per unit of the dial
constexpr FLOAT64 PRESSURE_MIN = 10.0; // dial units: the scale's first figure
constexpr FLOAT64 PRESSURE_MAX = 70.0; // and its last

constexpr FLOAT64 NEEDLE_DEGREES_PER_SECOND = 6.0;
constexpr UINT32 MANPRESS_LAYER_SIZE = 2;

// Layout, in pixels of the background (349 x 349).
constexpr SINT32 FACE_X = 26, FACE_Y = 26;
constexpr SINT32 NEEDLE_X = 175, NEEDLE_Y = 175; // the pivot on the gauge
constexpr SINT32 NEEDLE_PIVOT_X = 51, NEEDLE_PIVOT_Y = 10; // the pivot in the needle bitmap
constexpr SINT32 TOOLTIP_BOX = 350; // one more than the background in each direction

constexpr FLAGS32 FACE_FLAGS = IMAGE_USE_TRANSPARENCY | IMAGE_USE_ERASE; // 0x3
constexpr FLAGS32 NEEDLE_FLAGS = IMAGE_USE_TRANSPARENCY | IMAGE_USE_ERASE | IMAGE_BILINEAR_COLOR; // 0x83

// ---------------------------------------------------------------------------
// Host-variable records
// ---------------------------------------------------------------------------

MODULE_VAR manifold_pressure_var = HOST_VARIABLE(TOKEN_MANIFOLD_PRESSURE);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);

// ---------------------------------------------------------------------------
// Calibration table: the gauge pixel the needle points at for each value;
// clockwise from just below nine o'clock (10) to about seven o'clock (70).
// ---------------------------------------------------------------------------

const NONLINEARITY manpress_nonlinearity[] = {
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

const BACKLIGHT_INPUTS manpress_backlight = {&panel_lights_var, &battery_var, &alternator_var, &engine_rpm_var, NULL};

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK manpress_gauge_cb = backlit_gauge_callback<MANPRESS_LAYER_SIZE, manpress_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards: the case, the night layer
// (1-2), the day layer (3-4).
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD manpress_failures[];
extern ELEMENT_ICON manpress_night_face, manpress_day_face;
extern ELEMENT_NEEDLE manpress_night_needle, manpress_day_needle;

NEXT_ELEMENT_LIST(case_next, manpress_night_face);
NEXT_ELEMENT_LIST(night_face_next, manpress_night_needle);
NEXT_ELEMENT_LIST(night_needle_next, manpress_day_face);
NEXT_ELEMENT_LIST(day_face_next, manpress_day_needle);

ELEMENT_STATIC_IMAGE manpress_case = MAKE_STATIC(manpress_gauge, BMP_MANPRESS_CASE, case_next, NO_FAILURES, IMAGE_USE_TRANSPARENCY, 0, 0);
ELEMENT_ICON manpress_night_face = MAKE_ICON(manpress_gauge, BMP_MANPRESS_NIGHT_FACE, night_face_next, NO_FAILURES, FACE_FLAGS | IMAGE_USE_BRIGHT, FACE_X, FACE_Y,
                                             0, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 1, 0.0, 0.0);
ELEMENT_NEEDLE manpress_night_needle = MAKE_NEEDLE(manpress_gauge, BMP_MANPRESS_NIGHT_NEEDLE, night_needle_next, manpress_failures, NEEDLE_FLAGS | IMAGE_USE_BRIGHT | IMAGE_HIDDEN,
                                                   NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, 0, manpress_needle_cb, manpress_nonlinearity, NEEDLE_DEGREES_PER_SECOND);
ELEMENT_ICON manpress_day_face = MAKE_ICON(manpress_gauge, BMP_MANPRESS_DAY_FACE, day_face_next, NO_FAILURES, FACE_FLAGS, FACE_X, FACE_Y,
                                           0, NO_CALLBACK, ICON_SWITCH_TYPE_SET_CUR_ICON, 1, 0.0, 0.0);
ELEMENT_NEEDLE manpress_day_needle = MAKE_NEEDLE(manpress_gauge, BMP_MANPRESS_DAY_NEEDLE, NO_NEXT_ELEMENT, manpress_failures, NEEDLE_FLAGS,
                                                 NEEDLE_X, NEEDLE_Y, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, 0, manpress_needle_cb, manpress_nonlinearity, NEEDLE_DEGREES_PER_SECOND);

ROOT_ELEMENT_LIST(manpress_elements, manpress_case);

// ---------------------------------------------------------------------------
// Mouse rectangles: the instrument's tooltip
// ---------------------------------------------------------------------------

MOUSERECT manpress_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT(0, 0, TOOLTIP_BOX, TOOLTIP_BOX, CURSOR_NONE, HELP_MANIFOLD_PRESSURE),
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure list of both needles
// ---------------------------------------------------------------------------

const FAILURE_RECORD manpress_failures[] = {
    {FAIL_SYSTEM_ELECTRICAL_PANELS, FAIL_ACTION_ZERO},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR manpress_gauge = GAUGE_HEADER("Velkomanpress", manpress_elements, manpress_mouse_rects, manpress_gauge_cb, 100);
