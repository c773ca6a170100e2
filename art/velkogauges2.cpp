// The artwork of the second instrument module, and the drawing helpers its
// gauges share.
#include "velkogauges2.h"

#include <cmath>

namespace art {

namespace gauges2 {

namespace {

constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

} // namespace

void set_colour(cairo_t* cr, Rgb colour) { cairo_set_source_rgb(cr, colour.r, colour.g, colour.b); }

double DialScale::x(double angle_degrees, double radius) const
{
    return pivot_x + radius * std::cos(angle_degrees * RADIANS_PER_DEGREE);
}

double DialScale::y(double angle_degrees, double radius) const
{
    return pivot_y + radius * std::sin(angle_degrees * RADIANS_PER_DEGREE);
}

DialScale dial_scale(const ModuleArt& art, const std::string& gauge_name, UINT32 needle_position,
                     UINT32 face_position)
{
    const PIXPOINT face = art.element(gauge_name, face_position)->position;
    const int face_x = face.x;
    const int face_y = face.y;
    const auto* needle = reinterpret_cast<const ELEMENT_NEEDLE*>(art.element(gauge_name, needle_position));
    DialScale dial;
    dial.scale = velko::needle_scale(needle->nonlinearity, needle->nonlinearity_count, needle->header.position);
    // A gauge pixel's centre sits half a pixel into it, in the picture as on the gauge.
    dial.pivot_x = needle->header.position.x - face_x + 0.5;
    dial.pivot_y = needle->header.position.y - face_y + 0.5;
    return dial;
}

void dial_disc(cairo_t* cr, double radius, Rgb centre, Rgb rim)
{
    cairo_pattern_t* shade = cairo_pattern_create_radial(radius, radius, radius * 0.2, radius, radius, radius);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, centre.r, centre.g, centre.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, rim.r, rim.g, rim.b);
    cairo_arc(cr, radius, radius, radius, 0.0, 2.0 * M_PI);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
}

void radial_mark(cairo_t* cr, const DialScale& dial, double angle_degrees, double r0, double r1, double width)
{
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_new_path(cr);
    cairo_move_to(cr, dial.x(angle_degrees, r0), dial.y(angle_degrees, r0));
    cairo_line_to(cr, dial.x(angle_degrees, r1), dial.y(angle_degrees, r1));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void arc_band(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r0, double r1)
{
    double a0 = dial.angle(from_value) * RADIANS_PER_DEGREE;
    double a1 = dial.angle(to_value) * RADIANS_PER_DEGREE;
    if (a1 < a0) {
        std::swap(a0, a1);
    }
    cairo_new_path(cr);
    cairo_arc(cr, dial.pivot_x, dial.pivot_y, r1, a0, a1);
    cairo_arc_negative(cr, dial.pivot_x, dial.pivot_y, r0, a1, a0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void text_centred(cairo_t* cr, const std::string& text, double x, double y, double size, bool bold)
{
    cairo_save(cr);
    cairo_select_font_face(cr, "DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    // Unhinted outlines: figures sit where they are placed, to the fraction.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_bearing - extents.width / 2.0, y - extents.y_bearing - extents.height / 2.0);
    cairo_show_text(cr, text.c_str());
    cairo_new_path(cr);
    cairo_restore(cr);
}

void screw_head(cairo_t* cr, double x, double y, double r, double slot_degrees, Rgb light, Rgb dark)
{
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_radial(x - r * 0.35, y - r * 0.35, r * 0.1, x, y, r);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, dark.r, dark.g, dark.b);
    cairo_arc(cr, x, y, r, 0.0, 2.0 * M_PI);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    cairo_set_line_width(cr, std::max(0.6, r * 0.12));
    set_colour(cr, dark);
    cairo_stroke(cr);
    // The slot.
    const double a = slot_degrees * RADIANS_PER_DEGREE;
    const double reach = r * 0.75;
    cairo_set_line_width(cr, std::max(0.8, r * 0.22));
    cairo_move_to(cr, x - reach * std::cos(a), y - reach * std::sin(a));
    cairo_line_to(cr, x + reach * std::cos(a), y + reach * std::sin(a));
    cairo_set_source_rgb(cr, dark.r * 0.5, dark.g * 0.5, dark.b * 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace gauges2

void draw_velkogauges2(ModuleArt& art)
{
    gauges2::draw_fuel(art);
    gauges2::draw_manpress(art);
    gauges2::draw_cht(art);
    gauges2::draw_wiskey(art);
    gauges2::draw_inclinometer(art);
}

} // namespace art

// The lettering of this module is chosen by font name, through fontconfig,
// which keeps its pattern cache until the process ends, by design. The
// sanitizer build's leak checker is told so; in other builds nothing calls
// this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
