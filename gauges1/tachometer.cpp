// "Velkotachometer": the engine speed indicator, 0 to 3500 rpm, with an hour
// meter of six drums behind windows of the dial: five figure drums and, at
// the right, a running indicator of hourglass symbols that steps while the
// meter runs. The meter counts the host's clock seconds while the engine
// turns at 100 rpm or more; it starts from zero at every load.
#include "gauges1_module.h"

// ---------------------------------------------------------------------------
// Module-level state: zero at load
// ---------------------------------------------------------------------------

FLOAT64 tachometer_rpm = 0.0;
SINT32 hour_meter_started = 0;
FLOAT64 hour_meter_prev_seconds = 0.0;
FLOAT64 hour_meter_seconds = 0.0;
FLOAT64 run_indicator_step = 0.0;
FLOAT64 run_indicator_turns = 0.0;
FLOAT64 hour_drum_5 = 0.0;
FLOAT64 hour_drum_4 = 0.0;
FLOAT64 hour_drum_3 = 0.0;
FLOAT64 hour_drum_2 = 0.0;
FLOAT64 hour_drum_1 = 0.0;

namespace {

// Bitmaps, both sets from 0x4100: day first, night after it in the same order.
enum : UINT32 {
    BMP_TACHOMETER_CASE = 0x4000,
    BMP_TACHOMETER_DIAL_DAY = 0x4100,
    BMP_TACHOMETER_NEEDLE_DAY = 0x4103,
    BMP_TACHOMETER_DIGIT_DRUM_DAY = 0x4106, // drums 1 to 4; the window is 0x4107
    BMP_TACHOMETER_FIFTH_DRUM_DAY = 0x410A, // the window is 0x410B
    BMP_TACHOMETER_RUN_INDICATOR_DAY = 0x410E, // the window is 0x410F
    BMP_TACHOMETER_DIAL_NIGHT = 0x4112,
    BMP_TACHOMETER_NEEDLE_NIGHT = 0x4115,
    BMP_TACHOMETER_DIGIT_DRUM_NIGHT = 0x4118,
    BMP_TACHOMETER_FIFTH_DRUM_NIGHT = 0x411C,
    BMP_TACHOMETER_RUN_INDICATOR_NIGHT = 0x4120,
};

// Tooltip help ids.
enum : UINT32 {
    HELP_TACHOMETER = 0xAB68,
};

constexpr FLOAT64 RPM_MAX = 3500.0; // the last table entry
constexpr FLOAT64 METER_MIN_RPM = 100.0; // the meter counts from this speed on
constexpr FLOAT64 BACKWARD_CLOCK_SECONDS = 1.0; // a clock that went back counts as one second
constexpr FLOAT64 SECONDS_PER_STEP = 5.0; // the indicator steps once the gathered time passes this
constexpr FLOAT64 STEPS_PER_TURN = 9.0; // indicator steps 0 .. 8
constexpr FLOAT64 TURNS_PER_FIFTH_DRUM = 5.0; // indicator turns per step of drum 5
constexpr FLOAT64 FIFTH_DRUM_MAX = 9.0; // drum 5 shows 0 .. 9
constexpr FLOAT64 DRUM_TURNOVER = 9.0; // drums 2 to 4 show 0 .. 8
constexpr FLOAT64 DRUM_MIN = 0.0; // the vertical range of every drum
constexpr FLOAT64 DRUM_MAX = 10.0;
constexpr FLOAT64 NEEDLE_DEGREES_PER_SECOND = 6.0;
constexpr UINT32 TACHOMETER_LAYER_SIZE = 8; // night 1-8, day 9-16

// Layout, in pixels of the background.
constexpr SINT32 DIAL_X = 26, DIAL_Y = 26;
constexpr SINT32 NEEDLE_X = 175, NEEDLE_Y = 175; // the pivot on the gauge
constexpr SINT32 NEEDLE_PIVOT_X = 51, NEEDLE_PIVOT_Y = 10; // the pivot in the needle bitmap
constexpr SINT32 DRUM_Y = 216; // the top of the dial's six windows
constexpr SINT32 FIRST_DRUM_X = 94, DRUM_PITCH = 26; // drum 1's window, and the step to the next to its right

// ---------------------------------------------------------------------------
// Host-variable records, shared by the needle and the hour meter
// ---------------------------------------------------------------------------

MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);
MODULE_VAR clock_second_var = HOST_VARIABLE(TOKEN_CLOCK_SECOND);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);

// The engine speed of the backlighting test is the needle's last result: the
// gauge callback runs before the needles, so the lighting follows the engine
// one update late.
const BACKLIGHT_INPUTS tachometer_backlight = {&panel_lights_var, &battery_var, &alternator_var, NULL, &tachometer_rpm};

// ---------------------------------------------------------------------------
// Calibration table: gauge pixel the needle points at, for an engine speed in
// rpm. Seen from the pivot (175,175) a clockwise sweep of about 290 degrees
// from just past seven o'clock at 0 to five o'clock at 3500.
// ---------------------------------------------------------------------------

const NONLINEARITY tachometer_table[] = {
    {{111, 270}, 0, 0},   {{67, 210}, 500, 0},  {{71, 129}, 1000, 0},  {{134, 71}, 1500, 0},
    {{215, 63}, 2000, 0}, {{276, 119}, 2500, 0}, {{295, 197}, 3000, 0}, {{243, 270}, 3500, 0},
};

// ---------------------------------------------------------------------------
// Callbacks. The night and day element of a drum call the same callback in
// one update; the second call sees the clock unchanged and changes nothing.
// ---------------------------------------------------------------------------

// Both needles; no lower limit.
FLOAT64 tachometer_needle_cb(PELEMENT_NEEDLE)
{
    lookup_var(&engine_rpm_var);
    tachometer_rpm = engine_rpm_var.var_value.n;
    if (tachometer_rpm >= RPM_MAX) {
        tachometer_rpm = RPM_MAX;
    }
    return tachometer_rpm;
}

// Positions 6 and 14: the one callback that reads the clock. Time spent with
// the engine below 100 rpm is never counted, not even later.
FLOAT64 run_indicator_cb(PELEMENT_MOVING_IMAGE)
{
    lookup_var(&clock_second_var);
    const FLOAT64 clock_second = clock_second_var.var_value.n;
    FLOAT64 elapsed = clock_second - hour_meter_prev_seconds;

    lookup_var(&engine_rpm_var);
    if (!(engine_rpm_var.var_value.n >= METER_MIN_RPM)) {
        elapsed = 0.0;
    }
    if (!(elapsed >= 0.0)) {
        elapsed = BACKWARD_CLOCK_SECONDS; // the clock wrapped, or is not a number
    }
    if (hour_meter_started == 0) {
        elapsed = 0.0; // the first call only records the clock
    }
    hour_meter_started = 1;

    hour_meter_seconds += elapsed;
    if (hour_meter_seconds > SECONDS_PER_STEP) {
        hour_meter_seconds = 0.0; // any excess is dropped
        run_indicator_step += 1.0;
    }
    if (run_indicator_step == STEPS_PER_TURN) {
        run_indicator_step = 0.0;
        run_indicator_turns += 1.0;
    }
    hour_meter_prev_seconds = clock_second;
    return run_indicator_step;
}

// Positions 5 and 13.
FLOAT64 fifth_drum_cb(PELEMENT_MOVING_IMAGE)
{
    if (run_indicator_turns == TURNS_PER_FIFTH_DRUM) {
        run_indicator_turns = 0.0;
        hour_drum_5 += 1.0;
    }
    if (hour_drum_5 > FIFTH_DRUM_MAX) {
        hour_drum_5 = 0.0;
        hour_drum_4 += 1.0;
    }
    return hour_drum_5;
}

// Drums 4, 3 and 2: a drum that has reached 9 turns over to 0 and carries
// into the drum to its left before the 9 is ever shown.
FLOAT64 carrying_drum(FLOAT64& drum, FLOAT64& left_drum)
{
    if (drum == DRUM_TURNOVER) {
        drum = 0.0;
        left_drum += 1.0;
    }
    return drum;
}

FLOAT64 fourth_drum_cb(PELEMENT_MOVING_IMAGE) { return carrying_drum(hour_drum_4, hour_drum_3); } // positions 4 and 12
FLOAT64 third_drum_cb(PELEMENT_MOVING_IMAGE) { return carrying_drum(hour_drum_3, hour_drum_2); } // positions 3 and 11
FLOAT64 second_drum_cb(PELEMENT_MOVING_IMAGE) { return carrying_drum(hour_drum_2, hour_drum_1); } // positions 2 and 10

// Positions 1 and 9: never set back.
FLOAT64 first_drum_cb(PELEMENT_MOVING_IMAGE) { return hour_drum_1; }

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK tachometer_gauge_cb = backlit_gauge_callback<TACHOMETER_LAYER_SIZE, tachometer_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards. In each layer the drums lie
// under the face and show through its six windows (y 216 to 241).
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD tachometer_failures[];

extern ELEMENT_MOVING_IMAGE tachometer_drum_1_night, tachometer_drum_2_night, tachometer_drum_3_night, tachometer_drum_4_night,
    tachometer_drum_5_night, tachometer_run_indicator_night, tachometer_drum_1_day, tachometer_drum_2_day, tachometer_drum_3_day,
    tachometer_drum_4_day, tachometer_drum_5_day, tachometer_run_indicator_day;
extern ELEMENT_ICON tachometer_dial_night, tachometer_dial_day;
extern ELEMENT_NEEDLE tachometer_needle_night, tachometer_needle_day;

NEXT_ELEMENT_LIST(case_next, tachometer_drum_1_night);
NEXT_ELEMENT_LIST(drum_1_night_next, tachometer_drum_2_night);
NEXT_ELEMENT_LIST(drum_2_night_next, tachometer_drum_3_night);
NEXT_ELEMENT_LIST(drum_3_night_next, tachometer_drum_4_night);
NEXT_ELEMENT_LIST(drum_4_night_next, tachometer_drum_5_night);
NEXT_ELEMENT_LIST(drum_5_night_next, tachometer_run_indicator_night);
NEXT_ELEMENT_LIST(run_indicator_night_next, tachometer_dial_night);
NEXT_ELEMENT_LIST(dial_night_next, tachometer_needle_night);
NEXT_ELEMENT_LIST(needle_night_next, tachometer_drum_1_day);
NEXT_ELEMENT_LIST(drum_1_day_next, tachometer_drum_2_day);
NEXT_ELEMENT_LIST(drum_2_day_next, tachometer_drum_3_day);
NEXT_ELEMENT_LIST(drum_3_day_next, tachometer_drum_4_day);
NEXT_ELEMENT_LIST(drum_4_day_next, tachometer_drum_5_day);
NEXT_ELEMENT_LIST(drum_5_day_next, tachometer_run_indicator_day);
NEXT_ELEMENT_LIST(run_indicator_day_next, tachometer_dial_day);
NEXT_ELEMENT_LIST(dial_day_next, tachometer_needle_day);

// A drum of the hour meter, behind its window at DRUM_Y; its value from 0 to 10.
#define HOUR_DRUM(RES_ID, NEXT, FLAGS, X, CALLBACK)                                         \
    MAKE_MOVING(tachometer_gauge, RES_ID, NEXT, tachometer_failures, FLAGS, X, DRUM_Y,      \
                /* x */ NO_SOURCE, 0.0, 0.0, NO_CALLBACK,                                   \
                /* y */ NO_SOURCE, DRUM_MIN, DRUM_MAX, CALLBACK)
#define TACHOMETER_NEEDLE(RES_ID, NEXT, FLAGS)                                                      \
    MAKE_NEEDLE(tachometer_gauge, RES_ID, NEXT, tachometer_failures, FLAGS, NEEDLE_X, NEEDLE_Y,    \
                NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y,                                                     \
                NO_SOURCE, tachometer_needle_cb, tachometer_table, NEEDLE_DEGREES_PER_SECOND)

ELEMENT_STATIC_IMAGE tachometer_case = MAKE_STATIC(tachometer_gauge, BMP_TACHOMETER_CASE, case_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// Night layer, positions 1-8.
ELEMENT_MOVING_IMAGE tachometer_drum_1_night        = HOUR_DRUM(BMP_TACHOMETER_DIGIT_DRUM_NIGHT, drum_1_night_next, NIGHT_FLAGS, FIRST_DRUM_X, first_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_drum_2_night        = HOUR_DRUM(BMP_TACHOMETER_DIGIT_DRUM_NIGHT, drum_2_night_next, NIGHT_FLAGS, FIRST_DRUM_X + DRUM_PITCH, second_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_drum_3_night        = HOUR_DRUM(BMP_TACHOMETER_DIGIT_DRUM_NIGHT, drum_3_night_next, NIGHT_FLAGS, FIRST_DRUM_X + 2 * DRUM_PITCH, third_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_drum_4_night        = HOUR_DRUM(BMP_TACHOMETER_DIGIT_DRUM_NIGHT, drum_4_night_next, NIGHT_FLAGS, FIRST_DRUM_X + 3 * DRUM_PITCH, fourth_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_drum_5_night        = HOUR_DRUM(BMP_TACHOMETER_FIFTH_DRUM_NIGHT, drum_5_night_next, NIGHT_FLAGS, FIRST_DRUM_X + 4 * DRUM_PITCH, fifth_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_run_indicator_night = HOUR_DRUM(BMP_TACHOMETER_RUN_INDICATOR_NIGHT, run_indicator_night_next, NIGHT_FLAGS, FIRST_DRUM_X + 5 * DRUM_PITCH, run_indicator_cb);
ELEMENT_ICON tachometer_dial_night = MAKE_FACE(tachometer_gauge, BMP_TACHOMETER_DIAL_NIGHT, dial_night_next, NIGHT_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE tachometer_needle_night = TACHOMETER_NEEDLE(BMP_TACHOMETER_NEEDLE_NIGHT, needle_night_next, NIGHT_NEEDLE_FLAGS);
// Day layer, positions 9-16.
ELEMENT_MOVING_IMAGE tachometer_drum_1_day        = HOUR_DRUM(BMP_TACHOMETER_DIGIT_DRUM_DAY, drum_1_day_next, DAY_FLAGS, FIRST_DRUM_X, first_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_drum_2_day        = HOUR_DRUM(BMP_TACHOMETER_DIGIT_DRUM_DAY, drum_2_day_next, DAY_FLAGS, FIRST_DRUM_X + DRUM_PITCH, second_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_drum_3_day        = HOUR_DRUM(BMP_TACHOMETER_DIGIT_DRUM_DAY, drum_3_day_next, DAY_FLAGS, FIRST_DRUM_X + 2 * DRUM_PITCH, third_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_drum_4_day        = HOUR_DRUM(BMP_TACHOMETER_DIGIT_DRUM_DAY, drum_4_day_next, DAY_FLAGS, FIRST_DRUM_X + 3 * DRUM_PITCH, fourth_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_drum_5_day        = HOUR_DRUM(BMP_TACHOMETER_FIFTH_DRUM_DAY, drum_5_day_next, DAY_FLAGS, FIRST_DRUM_X + 4 * DRUM_PITCH, fifth_drum_cb);
ELEMENT_MOVING_IMAGE tachometer_run_indicator_day = HOUR_DRUM(BMP_TACHOMETER_RUN_INDICATOR_DAY, run_indicator_day_next, DAY_FLAGS, FIRST_DRUM_X + 5 * DRUM_PITCH, run_indicator_cb);
ELEMENT_ICON tachometer_dial_day = MAKE_FACE(tachometer_gauge, BMP_TACHOMETER_DIAL_DAY, dial_day_next, DAY_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE tachometer_needle_day = TACHOMETER_NEEDLE(BMP_TACHOMETER_NEEDLE_DAY, NO_NEXT_ELEMENT, DAY_NEEDLE_FLAGS);

ROOT_ELEMENT_LIST(tachometer_elements, tachometer_case);

// ---------------------------------------------------------------------------
// Mouse rectangles: the instrument's tooltip; no controls
// ---------------------------------------------------------------------------

MOUSERECT tachometer_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, HELP_TACHOMETER),
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

const FAILURE_RECORD tachometer_failures[] = {
    {FAIL_SYSTEM_ELECTRICAL_PANELS, FAIL_ACTION_ZERO},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR tachometer_gauge = GAUGE_HEADER("Velkotachometer", tachometer_elements, tachometer_mouse_rects, tachometer_gauge_cb, 100);
