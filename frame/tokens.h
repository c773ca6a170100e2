// The host variables that the gauges read and the host keeps, by token: the
// one list of them, used by the modules and by the stand-in host. Every
// variable is a 64-bit float but the tank selector, a 32-bit whole number.
#pragma once

#include "gauge_host.h"

enum : UINT32 {
    TOKEN_CLOCK_SECOND = 5, // 0 to 59, the host's clock
    TOKEN_PANEL_LIGHTS = 10, // switch: 0 off, 1 on
    TOKEN_STROBE_LIGHTS = 11, // switch MAIN
    TOKEN_PITOT_HEAT = 13, // switch
    TOKEN_AIRSPEED = 61, // miles per hour
    TOKEN_ALTITUDE = 74, // feet
    TOKEN_ALTIMETER_SETTING = 76, // inches of mercury
    TOKEN_BANK_ANGLE = 80, // degrees, -180 to 180, left wing down positive
    TOKEN_COMPASS_HEADING = 83, // degrees, 0 to 360
    TOKEN_CYLINDER_HEAD_TEMPERATURE = 146, // degrees Fahrenheit
    TOKEN_OIL_TEMPERATURE = 147, // host units, 55 a degree Fahrenheit
    TOKEN_FUEL_RIGHT_MAIN = 303, // quantity, 80 a full tank
    TOKEN_FUEL_LEFT_MAIN = 304, // quantity, 80 a full tank
    TOKEN_FUEL_CENTER = 305, // quantity, 20 a full tank
    TOKEN_FUEL_TANK_SELECTOR = 307, // a 32-bit whole number: 2 L.H MAIN, 3 R.H MAIN, 6 CENTER
    TOKEN_FLAPS_HANDLE = 328, // 0 up to 16383 full down
    TOKEN_ALTERNATOR = 363, // switch
    TOKEN_BATTERY = 364, // switch
    TOKEN_FUEL_PUMP = 367, // switch
    TOKEN_ENGINE_RPM = 390, // revolutions a minute
    TOKEN_MANIFOLD_PRESSURE = 391, // host units, 75 a unit of the dial
    TOKEN_OIL_PRESSURE = 418, // host units, 140 a psi
    TOKEN_FUEL_PRESSURE = 425, // host units, 140 a psi
    TOKEN_NAV_LIGHTS = 619, // switch
};
