// The dial tools both instrument modules draw with.
#include "dial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace art {

namespace {

// Turns gauge values into points on a dial picture and draws marks, bands, dots, figures and screw
// heads there with cairo. A DialScale takes its pivot and table from a needle element; angle()
// maps a value to degrees, and the point functions add the radius and pivot. The mark functions go
// through these and paint in the context's current source colour, so the caller sets that first.
// screw_head uses no scale and brings its own colours.
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
constexpr double PIXEL_CENTRE = 0.5; // a pixel's centre, half a pixel into it

// A screw head: the light falls from the upper left.
constexpr double SCREW_LIGHT_OFFSET = 0.35; // of the radius, up and left of the centre
// The small light circle must stay inside the head for a clean gradient: its centre lies about
// 0.49 of the radius out, and 0.49 + 0.1 is below 1.
constexpr double SCREW_LIGHT_RADIUS = 0.1; // of the radius
constexpr double SCREW_RIM_WIDTH = 0.12; // of the radius
// Keeps small heads legible: at radius 3.5 the rim would be 0.42 wide and is raised to 0.6, while
// at radius 10 it is 1.2.
constexpr double SCREW_MIN_RIM_WIDTH = 0.6; // pixels
constexpr double SCREW_SLOT_REACH = 0.75; // of the radius, each way from the centre
constexpr double SCREW_SLOT_WIDTH = 0.22; // of the radius
constexpr double SCREW_MIN_SLOT_WIDTH = 0.8; // pixels
constexpr double SCREW_SLOT_SHADE = 0.5; // of the dark side

[[noreturn]] void die(const std::string& message)
{
    std::fprintf(stderr, "velko_art: %s\n", message.c_str());
    std::exit(1);
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

void set_colour(cairo_t* cr, Rgb colour) { cairo_set_source_rgb(cr, clamp01(colour.r), clamp01(colour.g),
                clamp01(colour.b)); }

void add_stop(cairo_pattern_t* pattern, double at, Rgb colour)
{
    cairo_pattern_add_color_stop_rgb(pattern, at, clamp01(colour.r), clamp01(colour.g), clamp01(colour.b));
}

DialScale::DialScale(PELEMENT_HEADER needle, PIXPOINT face, Beyond beyond) : beyond_(beyond)
{
    // This test has to come before the cast below, which is valid for needle elements alone.
    if (needle->element_type != ELEMENT_TYPE_NEEDLE) {
        die("a dial is drawn from an element that is not a needle (bitmap " + resource_file_name(needle->resource_id) +
            ")");
    }
    const auto* record = reinterpret_cast<const ELEMENT_NEEDLE*>(needle);
    scale_ = velko::needle_scale(record->nonlinearity, record->nonlinearity_count, record->header.position);
    // Both positions are on the gauge, so their difference is the pivot within the picture: a
    // needle at x 70 over a face at x 10 gives 60.5.
    pivot_x_ = record->header.position.x - face.x + PIXEL_CENTRE;
    pivot_y_ = record->header.position.y - face.y + PIXEL_CENTRE;
}

double DialScale::angle(double value) const
{
    const auto& values = scale_.values;
    if (beyond_ == Beyond::hold) {
        return velko::needle_angle(scale_, value);
    }
    // Searching for the extremes lets the table run upwards or downwards. For an empty table the
    // iterators must not be dereferenced, so the size is tested first.
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    if (values.size() < 2 || (value >= *lowest && value <= *highest)) {
        return velko::needle_angle(scale_, value);
    }
    // Beyond the table: carry the end segment on.
    const size_t end = size_t((value < *lowest ? lowest : highest) - values.begin());
    // The neighbour inward from the end. With values 0, 50, 100 and angles -150, -90, -30, a value
    // of -5 takes points 0 and 1, a slope of 1.2, and gives -156. The two values must differ, as
    // the slope divides by their difference.
    const size_t next = end == 0 ? 1 : end - 1;
    const double slope = (scale_.angles[next] - scale_.angles[end]) / (values[next] - values[end]);
    return scale_.angles[end] + (value - values[end]) * slope;
}

double DialScale::x_at_angle(double angle_degrees, double radius) const
{
    return pivot_x_ + radius * std::cos(angle_degrees * RADIANS_PER_DEGREE);
}

// Picture rows grow downwards, so adding the sine turns clockwise: 90 degrees lies straight below
// the pivot.
double DialScale::y_at_angle(double angle_degrees, double radius) const
{
    return pivot_y_ + radius * std::sin(angle_degrees * RADIANS_PER_DEGREE);
}

void radial_mark(cairo_t* cr, const DialScale& dial, double value, double r0, double r1, double width)
{
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // cairo_save does not cover the path, so a leftover one is dropped here and is not brought
    // back by the restore.
    cairo_new_path(cr);
    cairo_move_to(cr, dial.x(value, r0), dial.y(value, r0));
    cairo_line_to(cr, dial.x(value, r1), dial.y(value, r1));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void arc_band(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r0, double r1)
{
    double a0 = dial.angle(from_value) * RADIANS_PER_DEGREE;
    double a1 = dial.angle(to_value) * RADIANS_PER_DEGREE;
    // cairo_arc adds full turns until its end angle is not below its start, so unsorted angles
    // would paint the rest of the circle instead.
    if (a1 < a0) {
        std::swap(a0, a1);
    }
    cairo_new_path(cr);
    cairo_arc(cr, dial.pivot_x(), dial.pivot_y(), r1, a0, a1);
    cairo_arc_negative(cr, dial.pivot_x(), dial.pivot_y(), r0, a1, a0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void dotted_arc(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r, double dot_radius,
                double spacing)
{
    const double sweep = std::fabs(dial.angle(to_value) - dial.angle(from_value)) * RADIANS_PER_DEGREE * r;
    // A sweep of 47 pixels at spacing 10 rounds to 5 gaps, hence 6 dots 9.4 apart. At least one
    // gap avoids a division by zero below. The dots are even in value, so a table with uneven
    // slopes spaces them unevenly.
    const int gaps = std::max(1, int(std::lround(sweep / spacing)));
    for (int i = 0; i <= gaps; ++i) {
        const double value = from_value + (to_value - from_value) * i / gaps;
        cairo_new_path(cr);
        cairo_arc(cr, dial.x(value, r), dial.y(value, r), dot_radius, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void figure(cairo_t* cr, const DialScale& dial, double value, double r, const std::string& text, double size,
            Font font)
{
    draw_text_centered(cr, text, dial.x(value, r), dial.y(value, r), size, font);
}

void screw_head(cairo_t* cr, double x, double y, double r, double slot_degrees, Rgb light, Rgb dark)
{
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_radial(x - r * SCREW_LIGHT_OFFSET, y - r * SCREW_LIGHT_OFFSET,
                                                         r * SCREW_LIGHT_RADIUS, x, y, r);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, dark.r, dark.g, dark.b);
    cairo_arc(cr, x, y, r, 0.0, 2.0 * M_PI);
    cairo_set_source(cr, shade);
    // The circle is kept for the rim, whose line straddles it and so reaches half its width beyond
    // r.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    cairo_set_line_width(cr, std::max(SCREW_MIN_RIM_WIDTH, r * SCREW_RIM_WIDTH));
    set_colour(cr, dark);
    cairo_stroke(cr);
    // The slot.
    const double a = slot_degrees * RADIANS_PER_DEGREE;
    const double reach = r * SCREW_SLOT_REACH;
    cairo_set_line_width(cr, std::max(SCREW_MIN_SLOT_WIDTH, r * SCREW_SLOT_WIDTH));
    cairo_move_to(cr, x - reach * std::cos(a), y - reach * std::sin(a));
    cairo_line_to(cr, x + reach * std::cos(a), y + reach * std::sin(a));
    cairo_set_source_rgb(cr, dark.r * SCREW_SLOT_SHADE, dark.g * SCREW_SLOT_SHADE, dark.b * SCREW_SLOT_SHADE);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace art
