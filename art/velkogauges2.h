// The artwork of the second instrument module: one drawing function per
// gauge, and the few drawing helpers its dials and housings share.
#pragma once

#include <string>

#include "art.h"
#include "mapping.h"

namespace art::gauges2 {

// The drawing functions, one per gauge, called in gauge-table order.
void draw_fuel(ModuleArt& art);
void draw_manpress(ModuleArt& art);
void draw_cht(ModuleArt& art);
void draw_wiskey(ModuleArt& art);
void draw_inclinometer(ModuleArt& art);

struct Rgb {
    double r, g, b; // 0 .. 1
};

constexpr Rgb rgb8(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }

void set_colour(cairo_t* cr, Rgb colour);

// A needle's scale seen in the coordinates of the dial picture that lies
// under it: the needle's pivot and calibration table come from the module's
// own records, so every mark drawn through a DialScale lies exactly where the
// needle points for that value.
struct DialScale {
    velko::NeedleScale scale;
    double pivot_x = 0.0; // dial picture pixels
    double pivot_y = 0.0;

    double angle(double value) const { return velko::needle_angle(scale, value); } // degrees, clockwise from 3 o'clock
    double x(double angle_degrees, double radius) const;
    double y(double angle_degrees, double radius) const;
};

// The scale of the needle at list position `needle_position` of `gauge_name`,
// for the dial picture of the element at `face_position`.
DialScale dial_scale(const ModuleArt& art, const std::string& gauge_name, UINT32 needle_position,
                     UINT32 face_position);

// A dial's disc of radius r filling its picture: shaded from `centre` (from a
// fifth of the radius outward) to `rim`.
void dial_disc(cairo_t* cr, double radius, Rgb centre, Rgb rim);

// A radial mark from radius r0 to r1 (pixels from the pivot), butt ends.
void radial_mark(cairo_t* cr, const DialScale& dial, double angle_degrees, double r0, double r1, double width);

// An arc band about the pivot between two values' angles.
void arc_band(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r0, double r1);

// Text in DejaVu Sans Condensed, its ink box centred on x, y.
void text_centred(cairo_t* cr, const std::string& text, double x, double y, double size, bool bold = true);

// A slotted round screw head of radius r, the slot turned by slot_degrees.
void screw_head(cairo_t* cr, double x, double y, double r, double slot_degrees, Rgb light, Rgb dark);

// A Picture of a canvas drawn with `draw`: a small convenience for the many
// one-off pictures.
template <typename Draw>
Picture draw_picture(int width, int height, Draw draw)
{
    Canvas canvas(width, height);
    draw(canvas.cr());
    return canvas.picture();
}

} // namespace art::gauges2
