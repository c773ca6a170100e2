// The artwork of the first instrument module: one drawing function per
// gauge, and the drawing its four gauges share beyond the common dial tools.
//
// Every drawing follows the module's own records: a bitmap's id is read from
// the element that shows it, and every mark and figure of a dial is placed
// through the calibration table of the needle that reads it.
#pragma once

#include <string>

#include "dial.h"

namespace art::gauges1 {

// The pictures that several gauges store under ids of their own; drawn once,
// so that every id stores the same bytes.
struct SharedPictures {
    Picture round_case; // the background of all four gauges
    Picture long_needle_day; // airspeed and tachometer needles
    Picture long_needle_night;
};

// The drawing functions, one per gauge, in gauge-table order.
void draw_airspeed(ModuleArt& art, const SharedPictures& shared);
void draw_pressures(ModuleArt& art, const SharedPictures& shared);
void draw_altimeter(ModuleArt& art, const SharedPictures& shared);
void draw_tachometer(ModuleArt& art, const SharedPictures& shared);

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

// Day grounds of the dials, and the two inks.
constexpr Rgb DAY_PURPLE_GREY = rgb8(60, 54, 68); // airspeed, tachometer
constexpr Rgb DAY_DARK_GREY = rgb8(54, 54, 57); // pressures
constexpr Rgb DAY_SLATE = rgb8(46, 56, 66); // altimeter
constexpr Rgb DAY_INK = rgb8(246, 246, 242);
constexpr Rgb NIGHT_GROUND = rgb8(16, 16, 13);
constexpr Rgb NIGHT_INK = rgb8(214, 232, 156);
// The range marks, the same by day and by night.
constexpr Rgb ARC_GREEN = rgb8(38, 178, 74);
constexpr Rgb ARC_YELLOW = rgb8(240, 204, 38);
constexpr Rgb ARC_RED = rgb8(222, 38, 30);

// The colours of one layer of a dial: its ground, and the ink of its marks,
// figures and legends.
struct DialColours {
    Rgb ground;
    Rgb ink;
};
DialColours dial_colours(Light light, Rgb day_ground);

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// The element at list position `position` of a layer of a lit gauge: the
// night layer holds positions 1..layer_size, the day layer the same parts at
// layer_size + 1 .. 2 * layer_size.
PELEMENT_HEADER layer_element(const ModuleArt& art, const std::string& gauge_name, UINT32 layer_size, Light light,
                              UINT32 position);

// ---------------------------------------------------------------------------
// Dials
// ---------------------------------------------------------------------------

// The module's dials carry their scales on beyond the needle's table.
constexpr DialScale::Beyond DIAL_BEYOND = DialScale::Beyond::carry_on;

// The dial's ground: a disc with a soft light from the upper left and a
// darker rim.
void dial_disc(cairo_t* cr, double cx, double cy, double radius, Rgb ground);

// The ground of a drum strip, darkening toward its sides as a drum does.
void drum_ground(cairo_t* cr, int width, int height, Rgb ground);

} // namespace art::gauges1
