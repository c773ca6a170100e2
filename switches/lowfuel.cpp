// "Velkolowfuel": the low fuel pressure warning light. The lamp lights amber
// while the fuel pressure reads below 8 on the fuel pressure dial, and is
// shown at all only while the electrical system has power.
#include "switches_module.h"

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_LOWFUEL_PLACARD = 0x2000,
    BMP_LOWFUEL_LAMP = 0x2100, // the strip; its window is 0x2101
};

constexpr FLOAT64 FUEL_PRESSURE_DIVISOR = 140.0; // host units per unit of the fuel pressure dial
constexpr FLOAT64 LOW_FUEL_PRESSURE = 8.0; // dial units; the lamp lights below this
constexpr FLOAT64 POWER_MIN_ENGINE_RPM = 200.0; // the alternator powers the bus from this speed on

constexpr FLOAT64 LAMP_DARK = 0.0; // the strip's empty upper half
constexpr FLOAT64 LAMP_LIT = 1.0; // the strip's lower half, the lit lamp
constexpr UINT32 LAMP_POSITION = 1;
constexpr FLAGS32 LAMP_FLAGS = IMAGE_USE_TRANSPARENCY | IMAGE_USE_ERASE | IMAGE_USE_BRIGHT; // 0x7

// ---------------------------------------------------------------------------
// Host-variable records
// ---------------------------------------------------------------------------

MODULE_VAR fuel_pressure_var = HOST_VARIABLE(TOKEN_FUEL_PRESSURE);
MODULE_VAR battery_var = HOST_VARIABLE(TOKEN_BATTERY);
MODULE_VAR alternator_var = HOST_VARIABLE(TOKEN_ALTERNATOR);
MODULE_VAR engine_rpm_var = HOST_VARIABLE(TOKEN_ENGINE_RPM);

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

FLOAT64 lowfuel_lamp_cb(PELEMENT_MOVING_IMAGE)
{
    lookup_var(&fuel_pressure_var);
    const FLOAT64 pressure = fuel_pressure_var.var_value.n / FUEL_PRESSURE_DIVISOR;
    if (pressure >= LOW_FUEL_PRESSURE) {
        return LAMP_DARK;
    }
    return LAMP_LIT; // also when the pressure is not a number
}

// The gauge callback: the lamp is shown only while the bus has power.
void lowfuel_gauge_cb(PGAUGEHDR gauge, SINT32 service_id, UINT32)
{
    if (service_id != PANEL_SERVICE_PRE_UPDATE) {
        return;
    }
    lookup_var(&battery_var);
    lookup_var(&alternator_var);
    lookup_var(&engine_rpm_var);
    if (bus_powered(battery_var.var_value.n, alternator_var.var_value.n, engine_rpm_var.var_value.n, POWER_MIN_ENGINE_RPM)) {
        clear_element_flags(gauge_root(gauge), LAMP_POSITION, IMAGE_HIDDEN);
    } else {
        set_element_flags(gauge_root(gauge), LAMP_POSITION, IMAGE_HIDDEN);
    }
}

// ---------------------------------------------------------------------------
// Element chain, drawn from position 0 upwards
// ---------------------------------------------------------------------------

extern ELEMENT_MOVING_IMAGE lowfuel_lamp;

NEXT_ELEMENT_LIST(placard_next, lowfuel_lamp);

ELEMENT_STATIC_IMAGE lowfuel_placard = MAKE_STATIC(lowfuel_gauge, BMP_LOWFUEL_PLACARD, placard_next, NO_FAILURES, BACKGROUND_FLAGS, 0, 0);
// The lamp, position 1.
ELEMENT_MOVING_IMAGE lowfuel_lamp = MAKE_MOVING(lowfuel_gauge, BMP_LOWFUEL_LAMP, NO_NEXT_ELEMENT, NO_FAILURES, LAMP_FLAGS, 20, 0,
                                                /* x */ NO_SOURCE, 0.0, 0.0, NO_CALLBACK,
                                                /* y */ NO_SOURCE, LAMP_DARK, LAMP_LIT, lowfuel_lamp_cb);

ROOT_ELEMENT_LIST(lowfuel_elements, lowfuel_placard);

// ---------------------------------------------------------------------------
// Mouse rectangles: none; no tooltip
// ---------------------------------------------------------------------------

MOUSERECT lowfuel_mouse_rects[] = {
    MOUSE_BEGIN(0, 0, 0),
    MOUSE_END,
};

} // namespace

// No failure lists: only the power condition hides the lamp.

GAUGEHDR lowfuel_gauge = GAUGE_HEADER("Velkolowfuel", lowfuel_elements, lowfuel_mouse_rects, lowfuel_gauge_cb, 80);
