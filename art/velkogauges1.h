// The artwork of the first instrument module: one drawing function per
// gauge, and the dial tools its four gauges share.
//
// Every drawing follows the module's own records: a bitmap's id is read from
// the element that shows it, and every mark and figure of a dial is placed
// through the calibration table of the needle that reads it.
#pragma once

#include <string>

#include "art.h"
#include "mapping.h"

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

struct Rgb {
    double r, g, b; // 0 .. 1
};

constexpr Rgb rgb8(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }
constexpr Rgb scaled(Rgb c, double k) { return Rgb{c.r * k, c.g * k, c.b * k}; }

void set_colour(cairo_t* cr, Rgb colour);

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

// A needle's scale seen in the coordinates of the dial picture that lies
// under it. Within the table, angle() is the host's own needle_angle, so a
// mark drawn at a value lies exactly where the needle points for it; beyond
// the table (figures such as a -5 that the needle never reaches) the end
// segments are carried on.
class DialScale {
public:
    // `needle`: a needle element (its pivot on the gauge and its table);
    // `face`: the dial picture's top left on the gauge.
    DialScale(PELEMENT_HEADER needle, PIXPOINT face);

    double angle(double value) const; // degrees, clockwise from 3 o'clock
    double x(double value, double radius) const;
    double y(double value, double radius) const;
    double pivot_x() const { return pivot_x_; }
    double pivot_y() const { return pivot_y_; }

private:
    velko::NeedleScale scale_;
    double pivot_x_ = 0.0; // picture pixels; a pixel's centre is half a pixel into it
    double pivot_y_ = 0.0;
};

// A radial mark at a value from radius r0 to r1 (pixels from the pivot).
void radial_mark(cairo_t* cr, const DialScale& dial, double value, double r0, double r1, double width);

// A band about the pivot between two values' angles, from radius r0 to r1.
void arc_band(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r0, double r1);

// A row of round dots along radius r between two values, about `spacing`
// pixels apart, the first and last on the ends.
void dotted_arc(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r, double dot_radius,
                double spacing);

// Upright text at the point of a value on radius r.
void figure(cairo_t* cr, const DialScale& dial, double value, double r, const std::string& text, double size);

// The dial's ground: a disc with a soft light from the upper left and a
// darker rim.
void dial_disc(cairo_t* cr, double cx, double cy, double radius, Rgb ground);

// The ground of a drum strip, darkening toward its sides as a drum does.
void drum_ground(cairo_t* cr, int width, int height, Rgb ground);

enum class Font {
    figures, // DejaVu Sans Condensed Bold
    legend, // DejaVu Sans Bold
};

// Text with its ink box centred on x, y.
void text_centred(cairo_t* cr, const std::string& text, double x, double y, double size, Font font = Font::figures);

// A Picture of a canvas drawn with `draw`.
template <typename Draw>
Picture draw_picture(int width, int height, Draw draw)
{
    Canvas canvas(width, height);
    draw(canvas.cr());
    return canvas.picture();
}

} // namespace art::gauges1
