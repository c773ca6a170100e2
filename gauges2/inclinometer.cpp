// "Velkoinclinometer": the ball inclinometer. The ball is drawn on a texture
// that the host turns about its centre by twice the returned bank, swinging
// the ball along the curve of the tube; it stays centred until the engine
// turns at 850 rpm or more. One layer only: no night artwork, no gauge
// callback.
#include <cmath>

#include "gauges2_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_INCLINOMETER_HOUSING = 0x5000,
    BMP_INCLINOMETER_BALL = 0x5003, // the texture; its window is 0x5004
};

// Tooltip help ids.
enum : UINT32 {
    HELP_INCLINOMETER = 0xAB61,
};

constexpr FLOAT64 BANK_LIMIT = 10.0; // degrees either way: the ball's travel
constexpr FLOAT64 BANK_INVERTED = 170.0; // from this size on the bank passes with its sign inverted
constexpr FLOAT64 BANK_INVERTED_TEST = 169.0; // the inversion's own test (no size lies between 10 and 170 by then)
constexpr FLOAT64 BANK_UPSIDE_DOWN = -180.0;
constexpr FLOAT64 BALL_CENTRED = 0.0;
constexpr FLOAT64 BALL_MIN_ENGINE_RPM = 850.0;

constexpr FLOAT64 BALL_ROTATION_SCALE = 2.0; // degrees of texture turn per degree returned
constexpr FLOAT32 BALL_TEXTURE_SCALE = 1.05f; // the texture is drawn at 1 / 1.05
constexpr FLAGS32 BALL_FLAGS = IMAGE_USE_TRANSPARENCY; // 0x1

// Layout, in pixels of the housing (100 x 100).
constexpr SINT32 BALL_WINDOW_X = 13, BALL_WINDOW_Y = 75;
constexpr SINT32 BALL_TEXTURE_CENTER_X = 48, BALL_TEXTURE_CENTER_Y = 8;
constexpr SINT32 TOOLTIP_Y = 55, TOOLTIP_W = 100, TOOLTIP_H = 45; // the lower part: housing and tube

// ---------------------------------------------------------------------------
// Host-variable records (the ball holds its own bank-angle record)
// ---------------------------------------------------------------------------

MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// The host has fetched the bank angle into the rotation source variable.
FLOAT64 inclinometer_ball_cb(PELEMENT_SPRITE element)
{
    FLOAT64 bank = element->rotation.source_var.var_value.n;
    if (bank > BANK_LIMIT && bank < BANK_INVERTED) {
        bank = BANK_LIMIT;
    }
    if (bank < -BANK_LIMIT && bank > -BANK_INVERTED) {
        bank = -BANK_LIMIT;
    }
    if (bank == BANK_UPSIDE_DOWN) {
        bank = BALL_CENTRED;
    }
    if (bank > BANK_INVERTED_TEST) {
        bank = -bank;
    } else if (bank < -BANK_INVERTED_TEST) {
        bank = -bank;
    }
    lookup_var(&engine_rpm_var);
    if (engine_rpm_var.var_value.n < BALL_MIN_ENGINE_RPM || std::isnan(engine_rpm_var.var_value.n)) {
        bank = BALL_CENTRED;
    }
    // A bank angle that is not a number passes every test above; the host
    // cannot turn the texture by it, so the ball stays centred.
    if (std::isnan(bank)) {
        bank = BALL_CENTRED;
    }
    return bank;
}

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern const FAILURE_RECORD inclinometer_failures[];

extern ELEMENT_SPRITE inclinometer_ball;

NEXT_ELEMENT_LIST(housing_next, inclinometer_ball);

ELEMENT_STATIC_IMAGE inclinometer_housing = MAKE_STATIC(inclinometer_gauge, BMP_INCLINOMETER_HOUSING, housing_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// The ball, position 1.
ELEMENT_SPRITE inclinometer_ball = MAKE_SPRITE(inclinometer_gauge, BMP_INCLINOMETER_BALL, NO_NEXT_ELEMENT, inclinometer_failures, BALL_FLAGS,
                                               BALL_WINDOW_X, BALL_WINDOW_Y, BALL_TEXTURE_CENTER_X, BALL_TEXTURE_CENTER_Y,
                                               BALL_TEXTURE_SCALE, BALL_TEXTURE_SCALE,
                                               /* x */ NO_SOURCE, NO_CALLBACK, 0.0,
                                               /* y */ NO_SOURCE, NO_CALLBACK, 0.0,
                                               /* rotation */ TOKEN_BANK_ANGLE, inclinometer_ball_cb, BALL_ROTATION_SCALE);

ROOT_ELEMENT_LIST(inclinometer_elements, inclinometer_housing);

// ---------------------------------------------------------------------------
// Mouse rectangles: the instrument's tooltip over the housing and the tube
// ---------------------------------------------------------------------------

MOUSERECT inclinometer_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_PARENT(0, TOOLTIP_Y, TOOLTIP_W, TOOLTIP_H, CURSOR_NONE, HELP_INCLINOMETER),
    MOUSE_END,
};

// ---------------------------------------------------------------------------
// Failure lists
// ---------------------------------------------------------------------------

// The ball: a failed attitude system holds it where it stood.
const FAILURE_RECORD inclinometer_failures[] = {
    {FAIL_GAUGE_ATTITUDE, FAIL_ACTION_FREEZE},
    {FAIL_NONE, FAIL_ACTION_NONE},
};

} // namespace

GAUGEHDR inclinometer_gauge = GAUGE_HEADER("Velkoinclinometer", inclinometer_elements, inclinometer_mouse_rects, NO_GAUGE_CALLBACK, 100);
