// "Velkowiskey": the magnetic compass. The compass card is an unrolled strip
// that slides sideways behind the housing's window with the host's compass
// heading; the heading under the lubber line is the one shown.
#include <cmath>

#include "gauges2_module.h"

namespace {

// Bitmaps. Each card is a strip; its window is the next id.
enum : UINT32 {
    BMP_WISKEY_HOUSING = 0x4000,
    BMP_WISKEY_CARD_DAY = 0x4003, // window 0x4004
    BMP_WISKEY_CARD_NIGHT = 0x4007, // window 0x4008
};

// Tooltip help ids.
enum : UINT32 {
    HELP_MAGNETIC_COMPASS = 0xAB77,
};

// The card's x range: 0 shows the strip's left end, 360 its right end (both
// north); the x value 360 - h brings the mark of heading h under the lubber
// line, 1.6 strip pixels per degree.
constexpr FLOAT64 CARD_X_MIN = 0.0;
constexpr FLOAT64 CARD_X_MAX = 360.0;
constexpr FLOAT64 CARD_Y_MIN = 0.0; // the strip has the window's height:
constexpr FLOAT64 CARD_Y_MAX = 0.0; // the card never moves vertically
constexpr FLOAT64 CARD_Y_VALUE = 1.0;
constexpr UINT32 WISKEY_LAYER_SIZE = 1; // night 1, day 2

// Layout, in pixels of the housing (118 x 124).
constexpr SINT32 CARD_X = 22, CARD_Y = 41;

// ---------------------------------------------------------------------------
// Host-variable records (the cards hold their own heading record)
// ---------------------------------------------------------------------------

MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);
MODULE_VAR panel_lights_var = HOST_VARIABLE(TOKEN_PANEL_LIGHTS);

const BACKLIGHT_INPUTS wiskey_backlight = {&panel_lights_var, &battery_var, &alternator_var, &engine_rpm_var, NULL};

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// Both cards: the host has fetched the heading into the x source variable.
// A heading outside 0 to 360 (or not a number) shows north.
FLOAT64 wiskey_card_x_cb(PELEMENT_MOVING_IMAGE element)
{
    const FLOAT64 heading = element->x.source_var.var_value.n;
    const FLOAT64 travel = CARD_X_MAX - heading;
    if (travel < CARD_X_MIN || std::isnan(travel)) {
        return CARD_X_MIN;
    }
    if (travel > CARD_X_MAX) {
        return CARD_X_MIN;
    }
    return travel;
}

FLOAT64 wiskey_card_y_cb(PELEMENT_MOVING_IMAGE) { return CARD_Y_VALUE; }

// The gauge callback: the backlighting before every update.
constexpr GAUGE_CALLBACK wiskey_gauge_cb = backlit_gauge_callback<WISKEY_LAYER_SIZE, wiskey_backlight>;

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD wiskey_failures[];

extern ELEMENT_MOVING_IMAGE wiskey_card_night, wiskey_card_day;

NEXT_ELEMENT_LIST(housing_next, wiskey_card_night);
NEXT_ELEMENT_LIST(card_night_next, wiskey_card_day);

#define COMPASS_CARD(RES_ID, NEXT, FLAGS)                                                            \
    MAKE_MOVING(wiskey_gauge, RES_ID, NEXT, wiskey_failures, FLAGS, CARD_X, CARD_Y,                  \
                /* x */ TOKEN_COMPASS_HEADING, CARD_X_MIN, CARD_X_MAX, wiskey_card_x_cb,             \
                /* y */ NO_SOURCE, CARD_Y_MIN, CARD_Y_MAX, wiskey_card_y_cb)

ELEMENT_STATIC_IMAGE wiskey_housing = MAKE_STATIC(wiskey_gauge, BMP_WISKEY_HOUSING, housing_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// Night layer, position 1.
ELEMENT_MOVING_IMAGE wiskey_card_night = COMPASS_CARD(BMP_WISKEY_CARD_NIGHT, card_night_next, NIGHT_FLAGS);
// Day layer, position 2.
ELEMENT_MOVING_IMAGE wiskey_card_day = COMPASS_CARD(BMP_WISKEY_CARD_DAY, NO_NEXT_ELEMENT, DAY_FLAGS);

ROOT_ELEMENT_LIST(wiskey_elements, wiskey_housing);

// ---------------------------------------------------------------------------
// Mouse rectangles: the instrument's tooltip over the whole gauge
// ---------------------------------------------------------------------------

MOUSERECT wiskey_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, HELP_MAGNETIC_COMPASS),
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

// Both cards: a failed compass stays where it stood.
const FAILURE_RECORD wiskey_failures[] = {
    {FAIL_GAUGE_MAGNETIC_COMPASS, FAIL_ACTION_FREEZE},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR wiskey_gauge = GAUGE_HEADER("Velkowiskey", wiskey_elements, wiskey_mouse_rects, wiskey_gauge_cb, 100);
