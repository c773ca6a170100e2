// "Velkoaltimeter": a three-pointer altimeter in feet, with the altimeter
// setting on a drum in a window at three o'clock and a knob at the lower
// left whose two halves send the host's setting down and up events. From the
// altitude the callbacks derive a hundred-foot pointer (one turn per
// 1,000 ft), a thousand-foot pointer (one turn per 10,000 ft) and a
// ten-thousand-foot pointer (one turn per 100,000 ft), which also turns the
// disc that covers the striped low-altitude sector. All pointers and the disc
// share one table: 0 to 999 is one full clockwise turn.
#include <cmath>

#include "altimeter.h"
#include "gauges1_module.h"

// Limits of the altimeter setting, inches of mercury.
constexpr FLOAT64 altimeter_setting_min = 28.1;
constexpr FLOAT64 altimeter_setting_max = 31.5;

namespace {

// Bitmaps. Day set from 0x3100, night set from 0x3200, in the same order.
enum : UINT32 {
    BMP_ALTIMETER_CASE = 0x3000,
    BMP_ALTIMETER_SETTING_DRUM_DAY = 0x3100, // the strip; its window is 0x3101
    BMP_ALTIMETER_LOW_ALTITUDE_DISC_DAY = 0x3104,
    BMP_ALTIMETER_DIAL_DAY = 0x3107,
    BMP_ALTIMETER_HUNDREDS_POINTER_DAY = 0x310A,
    BMP_ALTIMETER_THOUSANDS_POINTER_DAY = 0x310D,
    BMP_ALTIMETER_TEN_THOUSANDS_POINTER_DAY = 0x3110,
    BMP_ALTIMETER_SETTING_DRUM_NIGHT = 0x3200, // the strip; its window is 0x3201
    BMP_ALTIMETER_LOW_ALTITUDE_DISC_NIGHT = 0x3204,
    BMP_ALTIMETER_DIAL_NIGHT = 0x3207,
    BMP_ALTIMETER_HUNDREDS_POINTER_NIGHT = 0x320A,
    BMP_ALTIMETER_THOUSANDS_POINTER_NIGHT = 0x320D,
    BMP_ALTIMETER_TEN_THOUSANDS_POINTER_NIGHT = 0x3210,
};

// Tooltip help ids.
enum : UINT32 {
    HELP_ALTIMETER = 0xAB07,
    HELP_ALTIMETER_KNOB = 0xAB3A,
};

constexpr FLOAT64 POINTER_TURN = 1000.0; // pointer value of one full turn
constexpr FLOAT64 THOUSANDS_PER_FOOT = 0.1; // thousand-foot pointer value per foot
constexpr FLOAT64 TEN_THOUSANDS_PER_FOOT = 0.01; // ten-thousand-foot pointer value per foot
constexpr FLOAT64 TEN_THOUSANDS_MAX = 100000.0; // the ten-thousand-foot value is held here, not wrapped
constexpr FLOAT64 POINTER_DEGREES_PER_SECOND = 0.0; // the pointers jump to their value
constexpr FLAGS32 KNOB_CLICK_FLAGS = MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT; // 0x20200000
constexpr UINT32 ALTIMETER_LAYER_SIZE = 6; // night 1-6, day 7-12

// Layout, in pixels of the background.
constexpr SINT32 DIAL_X = 6, DIAL_Y = 26;
constexpr SINT32 SETTING_DRUM_X = 266, SETTING_DRUM_Y = 161; // behind the dial's setting window
constexpr SINT32 NEEDLE_X = 175, NEEDLE_Y = 175; // the pointers' pivot on the gauge
// Each pointer's pivot in its bitmap.
constexpr SINT32 LOW_ALTITUDE_DISC_PIVOT_X = 86, LOW_ALTITUDE_DISC_PIVOT_Y = 86;
constexpr SINT32 TEN_THOUSANDS_PIVOT_X = 19, TEN_THOUSANDS_PIVOT_Y = 17;
constexpr SINT32 THOUSANDS_PIVOT_X = 46, THOUSANDS_PIVOT_Y = 14;
constexpr SINT32 HUNDREDS_PIVOT_X = 42, HUNDREDS_PIVOT_Y = 12;

// ---------------------------------------------------------------------------
// Host-variable records. The altimeter setting (token 76) is the source
// variable of each drum element, filled by the host.
// ---------------------------------------------------------------------------

MODULE_VAR altitude_var = HOST_VARIABLE(TOKEN_ALTITUDE);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);

const BACKLIGHT_INPUTS altimeter_backlight = {&panel_lights_var, &battery_var, &alternator_var, &engine_rpm_var, NULL};

// ---------------------------------------------------------------------------
// Calibration table, shared by the four needles of each layer: gauge pixel a
// pointer points at, seen from the pivot 175,175. The first and last points
// coincide: 0 to 999 is one clockwise turn, 35 to 37 degrees per 100.
// ---------------------------------------------------------------------------

const NONLINEARITY altimeter_table[] = {
    {{173, 61}, 0, 0},   {{237, 85}, 100, 0}, {{275, 140}, 200, 0}, {{275, 207}, 300, 0},
    {{235, 260}, 400, 0}, {{172, 281}, 500, 0}, {{109, 260}, 600, 0}, {{70, 206}, 700, 0},
    {{69, 139}, 800, 0},  {{109, 85}, 900, 0},  {{173, 61}, 999, 0},
};

// ---------------------------------------------------------------------------
// Callbacks. The pointers have no lower limit: below sea level they read
// below the first table entry.
// ---------------------------------------------------------------------------

FLOAT64 hundreds_pointer_cb(PELEMENT_NEEDLE)
{
    lookup_var(&altitude_var);
    return remove_whole_turns(altitude_var.var_value.n, POINTER_TURN);
}

FLOAT64 thousands_pointer_cb(PELEMENT_NEEDLE)
{
    lookup_var(&altitude_var);
    return remove_whole_turns(altitude_var.var_value.n * THOUSANDS_PER_FOOT, POINTER_TURN);
}

// Also the low-altitude disc. Within the instrument's 20,000 ft the value
// stays between 0 and 200, a fifth of a turn.
FLOAT64 ten_thousands_pointer_cb(PELEMENT_NEEDLE)
{
    lookup_var(&altitude_var);
    FLOAT64 v = altitude_var.var_value.n * TEN_THOUSANDS_PER_FOOT;
    if (v >= TEN_THOUSANDS_MAX) {
        v = TEN_THOUSANDS_MAX;
    }
    return v;
}

// The setting as the host placed it in the drum's own source variable; not a
// number reads as the lower limit.
FLOAT64 setting_drum_cb(PELEMENT_MOVING_IMAGE drum)
{
    FLOAT64 v = drum->y.source_var.var_value.n;
    if (v < altimeter_setting_min || std::isnan(v)) {
        v = altimeter_setting_min;
    }
    if (v > altimeter_setting_max) {
        v = altimeter_setting_max;
    }
    return v;
}

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK altimeter_gauge_cb = backlit_gauge_callback<ALTIMETER_LAYER_SIZE, altimeter_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards. In each layer the drum lies
// under the face, which has a window over it; the disc and the pointers lie
// over the face, the disc lowest and the hundred-foot pointer on top.
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD altimeter_failures[];

extern ELEMENT_MOVING_IMAGE altimeter_setting_drum_night, altimeter_setting_drum_day;
extern ELEMENT_ICON altimeter_dial_night, altimeter_dial_day;
extern ELEMENT_NEEDLE altimeter_low_altitude_disc_night, altimeter_ten_thousands_pointer_night, altimeter_thousands_pointer_night,
    altimeter_hundreds_pointer_night, altimeter_low_altitude_disc_day, altimeter_ten_thousands_pointer_day,
    altimeter_thousands_pointer_day, altimeter_hundreds_pointer_day;

NEXT_ELEMENT_LIST(case_next, altimeter_setting_drum_night);
NEXT_ELEMENT_LIST(setting_drum_night_next, altimeter_dial_night);
NEXT_ELEMENT_LIST(dial_night_next, altimeter_low_altitude_disc_night);
NEXT_ELEMENT_LIST(low_altitude_disc_night_next, altimeter_ten_thousands_pointer_night);
NEXT_ELEMENT_LIST(ten_thousands_pointer_night_next, altimeter_thousands_pointer_night);
NEXT_ELEMENT_LIST(thousands_pointer_night_next, altimeter_hundreds_pointer_night);
NEXT_ELEMENT_LIST(hundreds_pointer_night_next, altimeter_setting_drum_day);
NEXT_ELEMENT_LIST(setting_drum_day_next, altimeter_dial_day);
NEXT_ELEMENT_LIST(dial_day_next, altimeter_low_altitude_disc_day);
NEXT_ELEMENT_LIST(low_altitude_disc_day_next, altimeter_ten_thousands_pointer_day);
NEXT_ELEMENT_LIST(ten_thousands_pointer_day_next, altimeter_thousands_pointer_day);
NEXT_ELEMENT_LIST(thousands_pointer_day_next, altimeter_hundreds_pointer_day);

#define SETTING_DRUM(RES_ID, NEXT, FLAGS)                                                             \
    MAKE_MOVING(altimeter_gauge, RES_ID, NEXT, altimeter_failures, FLAGS, SETTING_DRUM_X, SETTING_DRUM_Y, \
                /* x */ NO_SOURCE, 0.0, 0.0, NO_CALLBACK,                                             \
                /* y */ TOKEN_ALTIMETER_SETTING, altimeter_setting_min, altimeter_setting_max, setting_drum_cb)
#define ALTIMETER_NEEDLE(RES_ID, NEXT, FLAGS, PIVOT_X, PIVOT_Y, CALLBACK)                              \
    MAKE_NEEDLE(altimeter_gauge, RES_ID, NEXT, altimeter_failures, FLAGS, NEEDLE_X, NEEDLE_Y, PIVOT_X, PIVOT_Y, \
                NO_SOURCE, CALLBACK, altimeter_table, POINTER_DEGREES_PER_SECOND)

ELEMENT_STATIC_IMAGE altimeter_case = MAKE_STATIC(altimeter_gauge, BMP_ALTIMETER_CASE, case_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// Night layer, positions 1-6.
ELEMENT_MOVING_IMAGE altimeter_setting_drum_night = SETTING_DRUM(BMP_ALTIMETER_SETTING_DRUM_NIGHT, setting_drum_night_next, NIGHT_FLAGS);
ELEMENT_ICON altimeter_dial_night = MAKE_FACE(altimeter_gauge, BMP_ALTIMETER_DIAL_NIGHT, dial_night_next, NIGHT_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE altimeter_low_altitude_disc_night     = ALTIMETER_NEEDLE(BMP_ALTIMETER_LOW_ALTITUDE_DISC_NIGHT, low_altitude_disc_night_next, NIGHT_NEEDLE_FLAGS, LOW_ALTITUDE_DISC_PIVOT_X, LOW_ALTITUDE_DISC_PIVOT_Y, ten_thousands_pointer_cb);
ELEMENT_NEEDLE altimeter_ten_thousands_pointer_night = ALTIMETER_NEEDLE(BMP_ALTIMETER_TEN_THOUSANDS_POINTER_NIGHT, ten_thousands_pointer_night_next, NIGHT_NEEDLE_FLAGS, TEN_THOUSANDS_PIVOT_X, TEN_THOUSANDS_PIVOT_Y, ten_thousands_pointer_cb);
ELEMENT_NEEDLE altimeter_thousands_pointer_night     = ALTIMETER_NEEDLE(BMP_ALTIMETER_THOUSANDS_POINTER_NIGHT, thousands_pointer_night_next, NIGHT_NEEDLE_FLAGS, THOUSANDS_PIVOT_X, THOUSANDS_PIVOT_Y, thousands_pointer_cb);
ELEMENT_NEEDLE altimeter_hundreds_pointer_night      = ALTIMETER_NEEDLE(BMP_ALTIMETER_HUNDREDS_POINTER_NIGHT, hundreds_pointer_night_next, NIGHT_NEEDLE_FLAGS, HUNDREDS_PIVOT_X, HUNDREDS_PIVOT_Y, hundreds_pointer_cb);
// Day layer, positions 7-12.
ELEMENT_MOVING_IMAGE altimeter_setting_drum_day = SETTING_DRUM(BMP_ALTIMETER_SETTING_DRUM_DAY, setting_drum_day_next, DAY_FLAGS);
ELEMENT_ICON altimeter_dial_day = MAKE_FACE(altimeter_gauge, BMP_ALTIMETER_DIAL_DAY, dial_day_next, DAY_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE altimeter_low_altitude_disc_day     = ALTIMETER_NEEDLE(BMP_ALTIMETER_LOW_ALTITUDE_DISC_DAY, low_altitude_disc_day_next, DAY_NEEDLE_FLAGS, LOW_ALTITUDE_DISC_PIVOT_X, LOW_ALTITUDE_DISC_PIVOT_Y, ten_thousands_pointer_cb);
ELEMENT_NEEDLE altimeter_ten_thousands_pointer_day = ALTIMETER_NEEDLE(BMP_ALTIMETER_TEN_THOUSANDS_POINTER_DAY, ten_thousands_pointer_day_next, DAY_NEEDLE_FLAGS, TEN_THOUSANDS_PIVOT_X, TEN_THOUSANDS_PIVOT_Y, ten_thousands_pointer_cb);
ELEMENT_NEEDLE altimeter_thousands_pointer_day     = ALTIMETER_NEEDLE(BMP_ALTIMETER_THOUSANDS_POINTER_DAY, thousands_pointer_day_next, DAY_NEEDLE_FLAGS, THOUSANDS_PIVOT_X, THOUSANDS_PIVOT_Y, thousands_pointer_cb);
ELEMENT_NEEDLE altimeter_hundreds_pointer_day      = ALTIMETER_NEEDLE(BMP_ALTIMETER_HUNDREDS_POINTER_DAY, NO_NEXT_ELEMENT, DAY_NEEDLE_FLAGS, HUNDREDS_PIVOT_X, HUNDREDS_PIVOT_Y, hundreds_pointer_cb);

ROOT_ELEMENT_LIST(altimeter_elements, altimeter_case);

// ---------------------------------------------------------------------------
// Mouse rectangles: the altimeter's tooltip over all but the knob, and the
// knob, whose left half turns the setting down and right half up while the
// button is held.
// ---------------------------------------------------------------------------

constexpr SINT32 AREAS_RIGHT = 345; // the areas end here, short of the background's edge
constexpr SINT32 KNOB_ROW_Y = 277; // the knob's row; the dial's area ends above it
constexpr SINT32 KNOB_X = 23, KNOB_W = 78;
constexpr SINT32 BESIDE_KNOB_X = 79; // the rest of the knob's row, to the right
constexpr SINT32 KNOB_HALF_W = 27; // each half; the column between them sends nothing
constexpr SINT32 KNOB_H = 68;

MOUSERECT altimeter_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT(0, 0, AREAS_RIGHT, KNOB_ROW_Y - 1, CURSOR_NONE, HELP_ALTIMETER),
    MOUSE_PARENT(BESIDE_KNOB_X, KNOB_ROW_Y, AREAS_RIGHT - BESIDE_KNOB_X, KNOB_H, CURSOR_NONE, HELP_ALTIMETER),
    MOUSE_PARENT_BEGIN(KNOB_X, KNOB_ROW_Y, KNOB_W, KNOB_H, CURSOR_NONE, HELP_ALTIMETER_KNOB),
        MOUSE_CHILD_EVENT(0, 0, KNOB_HALF_W, KNOB_H, CURSOR_DOWNARROW, KNOB_CLICK_FLAGS, EVENT_ALTIMETER_SETTING_DOWN),
        MOUSE_CHILD_EVENT(KNOB_HALF_W + 1, 0, KNOB_HALF_W, KNOB_H, CURSOR_UPARROW, KNOB_CLICK_FLAGS, EVENT_ALTIMETER_SETTING_UP),
    MOUSE_PARENT_END,
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

const FAILURE_RECORD altimeter_failures[] = {
    {FAIL_SYSTEM_ELECTRICAL_PANELS, FAIL_ACTION_ZERO},
    {FAIL_GAUGE_ALTIMETER, FAIL_ACTION_FREEZE},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR altimeter_gauge = GAUGE_HEADER("Velkoaltimeter", altimeter_elements, altimeter_mouse_rects, altimeter_gauge_cb, 100);
