// "Velkopressures": oil temperature across the upper half, oil pressure and
// fuel pressure on two small dials below. Each needle shows its host value
// over a fixed divisor, held within its scale, and drops to zero while the
// electrical system has no power: power is there while the battery switch is
// on, or the alternator switch is on and the engine turns at 300 rpm or more.
#include <cmath>

#include "gauges1_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_PRESSURES_CASE = 0x2000,
    BMP_PRESSURES_DIAL_DAY = 0x2003,
    BMP_PRESSURES_TEMPERATURE_NEEDLE_DAY = 0x2006,
    BMP_PRESSURES_OIL_NEEDLE_DAY = 0x2009,
    BMP_PRESSURES_FUEL_NEEDLE_DAY = 0x200C,
    BMP_PRESSURES_DIAL_NIGHT = 0x200F,
    BMP_PRESSURES_TEMPERATURE_NEEDLE_NIGHT = 0x2012,
    BMP_PRESSURES_OIL_NEEDLE_NIGHT = 0x2015,
    BMP_PRESSURES_FUEL_NEEDLE_NIGHT = 0x2018,
};

// Tooltip help ids of the three readings.
enum : UINT32 {
    HELP_OIL_TEMPERATURE = 0xAB4F,
    HELP_OIL_PRESSURE = 0xAB4E,
    HELP_FUEL_PRESSURE = 0xAB2C,
};

constexpr FLOAT64 READING_MIN = 0.0; // every scale starts at 0
constexpr FLOAT64 POWER_MIN_ENGINE_RPM = 300.0; // the alternator powers the needles from this speed on
constexpr FLOAT64 NEEDLE_DEGREES_PER_SECOND = 6.0;
constexpr UINT32 PRESSURES_LAYER_SIZE = 4; // night 1-4, day 5-8

// Layout, in pixels of the background.
constexpr SINT32 DIAL_X = 26, DIAL_Y = 26;
constexpr SINT32 TEMPERATURE_NEEDLE_X = 175, TEMPERATURE_NEEDLE_Y = 165; // the pivots on the gauge
constexpr SINT32 OIL_NEEDLE_X = 145, OIL_NEEDLE_Y = 230;
constexpr SINT32 FUEL_NEEDLE_X = 200, FUEL_NEEDLE_Y = 230;
constexpr SINT32 TEMPERATURE_PIVOT_X = 10, TEMPERATURE_PIVOT_Y = 13; // the pivots in the needle bitmaps
constexpr SINT32 PRESSURE_PIVOT_X = 14, PRESSURE_PIVOT_Y = 13; // both pressure needles
constexpr SINT32 AREAS_RIGHT = 345, AREAS_BOTTOM = 345; // the tooltip areas end here
constexpr SINT32 PARTING_ROW = 150; // between the temperature and the pressures: no area's
constexpr SINT32 PARTING_COLUMN = 175; // between the two pressures, below that row

// ---------------------------------------------------------------------------
// Host-variable records. The battery, alternator and engine records serve the
// needles' power test and the backlighting alike: the gauge callback and the
// temperature callback look them up, the two pressure callbacks read them as
// they stand.
// ---------------------------------------------------------------------------

MODULE_VAR temperature_var = HOST_VARIABLE(TOKEN_OIL_TEMPERATURE);
MODULE_VAR oil_pressure_var = HOST_VARIABLE(TOKEN_OIL_PRESSURE);
MODULE_VAR fuel_pressure_var = HOST_VARIABLE(TOKEN_FUEL_PRESSURE);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);

const BACKLIGHT_INPUTS pressures_backlight = {&panel_lights_var, &battery_var, &alternator_var, &engine_rpm_var, NULL};

// One reading: its host value over the divisor, held within 0 .. upper_limit.
struct PRESSURES_READING {
    PMODULE_VAR source;
    FLOAT64 divisor; // host units per unit of the scale
    FLOAT64 upper_limit; // in units of the scale
    bool looks_up_power; // refreshes the battery, alternator and engine records itself
};

const PRESSURES_READING temperature_reading = {&temperature_var, 55.0, 250.0, true}; // degrees F
const PRESSURES_READING oil_pressure_reading = {&oil_pressure_var, 140.0, 200.0, false};
const PRESSURES_READING fuel_pressure_reading = {&fuel_pressure_var, 140.0, 40.0, false};

// ---------------------------------------------------------------------------
// Calibration tables: gauge pixel the needle points at, for a scale value
// ---------------------------------------------------------------------------

// Pivot 175,165: clockwise over the top, about ten o'clock at 0 to three o'clock at 250.
const NONLINEARITY temperature_table[] = {
    {{76, 111}, 0, 0},  {{108, 80}, 50, 0},  {{149, 60}, 100, 0},
    {{213, 61}, 150, 0}, {{269, 101}, 200, 0}, {{289, 152}, 250, 0},
};

// Pivot 145,230: clockwise up the left side, 0 at six o'clock, 200 at twelve.
const NONLINEARITY oil_pressure_table[] = {
    {{145, 296}, 0, 0}, {{100, 275}, 50, 0}, {{81, 229}, 100, 0}, {{97, 183}, 150, 0}, {{144, 163}, 200, 0},
};

// Pivot 200,230, highest value first: counter-clockwise up the right side as
// the value grows, 0 at six o'clock, 40 at twelve.
const NONLINEARITY fuel_pressure_table[] = {
    {{203, 163}, 40, 0}, {{248, 184}, 30, 0}, {{265, 230}, 20, 0}, {{247, 275}, 10, 0}, {{200, 295}, 0, 0},
};

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// The limits come first, so that without power every needle reads exactly 0.
FLOAT64 reading_value(const PRESSURES_READING& reading)
{
    lookup_var(reading.source);
    FLOAT64 v = reading.source->var_value.n / reading.divisor;
    if (v > reading.upper_limit) {
        v = reading.upper_limit;
    }
    if (v < READING_MIN || std::isnan(v)) {
        v = READING_MIN;
    }
    if (reading.looks_up_power) {
        lookup_var(&battery_var);
        lookup_var(&alternator_var);
        lookup_var(&engine_rpm_var);
    }
    if (!bus_powered(battery_var.var_value.n, alternator_var.var_value.n, engine_rpm_var.var_value.n, POWER_MIN_ENGINE_RPM)) {
        v = READING_MIN;
    }
    return v;
}

FLOAT64 temperature_needle_cb(PELEMENT_NEEDLE) { return reading_value(temperature_reading); }
FLOAT64 oil_pressure_needle_cb(PELEMENT_NEEDLE) { return reading_value(oil_pressure_reading); }
FLOAT64 fuel_pressure_needle_cb(PELEMENT_NEEDLE) { return reading_value(fuel_pressure_reading); }

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK pressures_gauge_cb = backlit_gauge_callback<PRESSURES_LAYER_SIZE, pressures_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD pressures_failures[];

extern ELEMENT_ICON pressures_dial_night, pressures_dial_day;
extern ELEMENT_NEEDLE pressures_fuel_needle_night, pressures_oil_needle_night, pressures_temperature_needle_night,
    pressures_fuel_needle_day, pressures_oil_needle_day, pressures_temperature_needle_day;

NEXT_ELEMENT_LIST(case_next, pressures_dial_night);
NEXT_ELEMENT_LIST(dial_night_next, pressures_fuel_needle_night);
NEXT_ELEMENT_LIST(fuel_needle_night_next, pressures_oil_needle_night);
NEXT_ELEMENT_LIST(oil_needle_night_next, pressures_temperature_needle_night);
NEXT_ELEMENT_LIST(temperature_needle_night_next, pressures_dial_day);
NEXT_ELEMENT_LIST(dial_day_next, pressures_fuel_needle_day);
NEXT_ELEMENT_LIST(fuel_needle_day_next, pressures_oil_needle_day);
NEXT_ELEMENT_LIST(oil_needle_day_next, pressures_temperature_needle_day);

ELEMENT_STATIC_IMAGE pressures_case = MAKE_STATIC(pressures_gauge, BMP_PRESSURES_CASE, case_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// Night layer, positions 1-4.
ELEMENT_ICON pressures_dial_night = MAKE_FACE(pressures_gauge, BMP_PRESSURES_DIAL_NIGHT, dial_night_next, NIGHT_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE pressures_fuel_needle_night = MAKE_NEEDLE(pressures_gauge, BMP_PRESSURES_FUEL_NEEDLE_NIGHT, fuel_needle_night_next, pressures_failures, NIGHT_NEEDLE_FLAGS,
                                                         FUEL_NEEDLE_X, FUEL_NEEDLE_Y, PRESSURE_PIVOT_X, PRESSURE_PIVOT_Y, NO_SOURCE, fuel_pressure_needle_cb, fuel_pressure_table, NEEDLE_DEGREES_PER_SECOND);
ELEMENT_NEEDLE pressures_oil_needle_night = MAKE_NEEDLE(pressures_gauge, BMP_PRESSURES_OIL_NEEDLE_NIGHT, oil_needle_night_next, pressures_failures, NIGHT_NEEDLE_FLAGS,
                                                        OIL_NEEDLE_X, OIL_NEEDLE_Y, PRESSURE_PIVOT_X, PRESSURE_PIVOT_Y, NO_SOURCE, oil_pressure_needle_cb, oil_pressure_table, NEEDLE_DEGREES_PER_SECOND);
ELEMENT_NEEDLE pressures_temperature_needle_night = MAKE_NEEDLE(pressures_gauge, BMP_PRESSURES_TEMPERATURE_NEEDLE_NIGHT, temperature_needle_night_next, pressures_failures, NIGHT_NEEDLE_FLAGS,
                                                                TEMPERATURE_NEEDLE_X, TEMPERATURE_NEEDLE_Y, TEMPERATURE_PIVOT_X, TEMPERATURE_PIVOT_Y, NO_SOURCE, temperature_needle_cb, temperature_table, NEEDLE_DEGREES_PER_SECOND);
// Day layer, positions 5-8.
ELEMENT_ICON pressures_dial_day = MAKE_FACE(pressures_gauge, BMP_PRESSURES_DIAL_DAY, dial_day_next, DAY_FLAGS, DIAL_X, DIAL_Y);
ELEMENT_NEEDLE pressures_fuel_needle_day = MAKE_NEEDLE(pressures_gauge, BMP_PRESSURES_FUEL_NEEDLE_DAY, fuel_needle_day_next, pressures_failures, DAY_NEEDLE_FLAGS,
                                                       FUEL_NEEDLE_X, FUEL_NEEDLE_Y, PRESSURE_PIVOT_X, PRESSURE_PIVOT_Y, NO_SOURCE, fuel_pressure_needle_cb, fuel_pressure_table, NEEDLE_DEGREES_PER_SECOND);
ELEMENT_NEEDLE pressures_oil_needle_day = MAKE_NEEDLE(pressures_gauge, BMP_PRESSURES_OIL_NEEDLE_DAY, oil_needle_day_next, pressures_failures, DAY_NEEDLE_FLAGS,
                                                      OIL_NEEDLE_X, OIL_NEEDLE_Y, PRESSURE_PIVOT_X, PRESSURE_PIVOT_Y, NO_SOURCE, oil_pressure_needle_cb, oil_pressure_table, NEEDLE_DEGREES_PER_SECOND);
ELEMENT_NEEDLE pressures_temperature_needle_day = MAKE_NEEDLE(pressures_gauge, BMP_PRESSURES_TEMPERATURE_NEEDLE_DAY, NO_NEXT_ELEMENT, pressures_failures, DAY_NEEDLE_FLAGS,
                                                              TEMPERATURE_NEEDLE_X, TEMPERATURE_NEEDLE_Y, TEMPERATURE_PIVOT_X, TEMPERATURE_PIVOT_Y, NO_SOURCE, temperature_needle_cb, temperature_table, NEEDLE_DEGREES_PER_SECOND);

ROOT_ELEMENT_LIST(pressures_elements, pressures_case);

// ---------------------------------------------------------------------------
// Mouse rectangles: one tooltip per reading. Row 150 and column 175 below it
// lie between the areas and belong to none; the areas end at x 345, y 345.
// ---------------------------------------------------------------------------

MOUSERECT pressures_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT(0, 0, AREAS_RIGHT, PARTING_ROW, CURSOR_NONE, HELP_OIL_TEMPERATURE),
    MOUSE_PARENT(0, PARTING_ROW + 1, PARTING_COLUMN, AREAS_BOTTOM - PARTING_ROW - 1, CURSOR_NONE, HELP_OIL_PRESSURE),
    MOUSE_PARENT(PARTING_COLUMN + 1, PARTING_ROW + 1, AREAS_RIGHT - PARTING_COLUMN - 1, AREAS_BOTTOM - PARTING_ROW - 1,
                 CURSOR_NONE, HELP_FUEL_PRESSURE),
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

const FAILURE_RECORD pressures_failures[] = {
    {FAIL_SYSTEM_ELECTRICAL_PANELS, FAIL_ACTION_ZERO},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR pressures_gauge = GAUGE_HEADER("Velkopressures", pressures_elements, pressures_mouse_rects, pressures_gauge_cb, 100);
