// The artwork of the second instrument module: one drawing function per
// gauge, and the few drawing helpers its dials share beyond the common dial
// tools.
#pragma once

#include <string>

#include "dial.h"

namespace art::gauges2 {

// The drawing functions, one per gauge, called in gauge-table order.
void draw_fuel(ModuleArt& art);
void draw_manpress(ModuleArt& art);
void draw_cht(ModuleArt& art);
void draw_wiskey(ModuleArt& art);
void draw_inclinometer(ModuleArt& art);

// The scale of the needle at list position `needle_position` of `gauge_name`,
// for the dial picture of the element at `face_position`; beyond the table it
// holds at the ends, as the needle does.
DialScale dial_scale(const ModuleArt& art, const std::string& gauge_name, UINT32 needle_position,
                     UINT32 face_position);

// A dial's disc of radius r filling its picture: shaded from `centre` (from a
// fifth of the radius outward) to `rim`.
void dial_disc(cairo_t* cr, double radius, Rgb centre, Rgb rim);

} // namespace art::gauges2
