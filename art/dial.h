// The dial tools both instrument modules draw with: colours, a needle's scale
// seen from the dial picture under it, radial marks, arc bands, rows of dots,
// figures on a scale and slotted screw heads.
//
// Every mark and figure of a dial is placed through the calibration table of
// the needle that reads it, so it lies exactly where the needle points.
#pragma once

#include <string>

#include "art.h"
#include "common/mapping.h"

namespace art {

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

struct Rgb {
    double r, g, b; // 0 .. 1
};

constexpr Rgb rgb8(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }
constexpr Rgb scaled(Rgb c, double k) { return Rgb{c.r * k, c.g * k, c.b * k}; }

// The source colour, each channel held to 0 .. 1.
void set_colour(cairo_t* cr, Rgb colour);
// A gradient stop, each channel held to 0 .. 1.
void add_stop(cairo_pattern_t* pattern, double at, Rgb colour);

// ---------------------------------------------------------------------------
// Scales
// ---------------------------------------------------------------------------

// A needle's scale seen in the coordinates of the dial picture that lies
// under it. Within the table, angle() is the host's own needle_angle, so a
// mark drawn at a value lies exactly where the needle points for it.
class DialScale {
public:
    // What angle() gives beyond the ends of the table.
    enum class Beyond {
        hold, // the angle of the end, where the needle stops
        carry_on, // the end segment carried on (figures such as a -5 that the needle never reaches)
    };

    // `needle`: a needle element (its pivot on the gauge and its table);
    // `face`: the dial picture's top left on the gauge.
    DialScale(PELEMENT_HEADER needle, PIXPOINT face, Beyond beyond);

    double angle(double value) const; // degrees, clockwise from 3 o'clock
    // The point at a value's angle on `radius` (pixels from the pivot).
    double x(double value, double radius) const { return x_at_angle(angle(value), radius); }
    double y(double value, double radius) const { return y_at_angle(angle(value), radius); }
    // The point at an angle (degrees, clockwise from 3 o'clock) on `radius`.
    double x_at_angle(double angle_degrees, double radius) const;
    double y_at_angle(double angle_degrees, double radius) const;
    double pivot_x() const { return pivot_x_; }
    double pivot_y() const { return pivot_y_; }

private:
    velko::NeedleScale scale_;
    Beyond beyond_;
    double pivot_x_ = 0.0; // picture pixels; a pixel's centre is half a pixel into it
    double pivot_y_ = 0.0;
};

// ---------------------------------------------------------------------------
// Marks
// ---------------------------------------------------------------------------

// A radial mark at a value from radius r0 to r1 (pixels from the pivot),
// butt ends.
void radial_mark(cairo_t* cr, const DialScale& dial, double value, double r0, double r1, double width);

// A band about the pivot between two values' angles, from radius r0 to r1.
void arc_band(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r0, double r1);

// A row of round dots along radius r between two values, about `spacing`
// pixels apart, the first and last on the ends.
void dotted_arc(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r, double dot_radius,
                double spacing);

// Upright text at the point of a value on radius r.
void figure(cairo_t* cr, const DialScale& dial, double value, double r, const std::string& text, double size,
            Font font);

// A slotted round screw head of radius r, the slot turned by slot_degrees.
void screw_head(cairo_t* cr, double x, double y, double r, double slot_degrees, Rgb light, Rgb dark);

// A Picture of a canvas drawn with `draw`.
template <typename Draw>
Picture draw_picture(int width, int height, Draw draw)
{
    Canvas canvas(width, height);
    draw(canvas.cr());
    return canvas.picture();
}

} // namespace art
