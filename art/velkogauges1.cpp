// The artwork of the first instrument module, and the dial tools its gauges
// share.
#include "velkogauges1.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace art {

namespace gauges1 {

namespace {

constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
constexpr double PIXEL_CENTRE = 0.5; // a pixel's centre, half a pixel into it

constexpr const char* FONT_DIR = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* FONT_FIGURES = "DejaVuSansCondensed-Bold.ttf";
constexpr const char* FONT_LEGEND = "DejaVuSans-Bold.ttf";

// The dial's shading: the light falls from the upper left.
constexpr double LIGHT_OFFSET = 0.35; // of the radius, up and left of the centre
constexpr double GROUND_LIGHT = 1.18; // the ground's brightness under the light
constexpr double GROUND_RIM = 0.78; // and at its rim
constexpr double RIM_SHADOW_WIDTH = 2.0;
constexpr double DRUM_EDGE_SHADE = 0.6; // a drum's ground at its sides

[[noreturn]] void die(const std::string& message)
{
    std::fprintf(stderr, "velko_art: %s\n", message.c_str());
    std::exit(1);
}

// The lettering is loaded from the font files themselves, so that it is the
// same wherever the art is drawn. The faces live as long as the process.
cairo_font_face_t* font_face(Font font)
{
    static FT_Library library = nullptr;
    static cairo_font_face_t* faces[2] = {nullptr, nullptr};
    const int index = font == Font::figures ? 0 : 1;
    if (faces[index] != nullptr) {
        return faces[index];
    }
    if (library == nullptr && FT_Init_FreeType(&library) != 0) {
        die("cannot start FreeType");
    }
    const std::string path = std::string(FONT_DIR) + (font == Font::figures ? FONT_FIGURES : FONT_LEGEND);
    FT_Face ft_face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &ft_face) != 0) {
        die("cannot load the font " + path);
    }
    faces[index] = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
    return faces[index];
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

void add_stop(cairo_pattern_t* pattern, double at, Rgb c)
{
    cairo_pattern_add_color_stop_rgb(pattern, at, clamp01(c.r), clamp01(c.g), clamp01(c.b));
}

} // namespace

void set_colour(cairo_t* cr, Rgb colour) { cairo_set_source_rgb(cr, clamp01(colour.r), clamp01(colour.g), clamp01(colour.b)); }

DialColours dial_colours(Light light, Rgb day_ground)
{
    if (light == Light::day) {
        return DialColours{day_ground, DAY_INK};
    }
    return DialColours{NIGHT_GROUND, NIGHT_INK};
}

PELEMENT_HEADER layer_element(const ModuleArt& art, const std::string& gauge_name, UINT32 layer_size, Light light,
                              UINT32 position)
{
    return art.element(gauge_name, light == Light::day ? position + layer_size : position);
}

DialScale::DialScale(PELEMENT_HEADER needle, PIXPOINT face)
{
    if (needle->element_type != ELEMENT_TYPE_NEEDLE) {
        die("a dial is drawn from an element that is not a needle (bitmap " + resource_file_name(needle->resource_id) +
            ")");
    }
    const auto* record = reinterpret_cast<const ELEMENT_NEEDLE*>(needle);
    scale_ = velko::needle_scale(record->nonlinearity, record->nonlinearity_count, record->header.position);
    pivot_x_ = record->header.position.x - face.x + PIXEL_CENTRE;
    pivot_y_ = record->header.position.y - face.y + PIXEL_CENTRE;
}

double DialScale::angle(double value) const
{
    const auto& values = scale_.values;
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    if (values.size() < 2 || (value >= *lowest && value <= *highest)) {
        return velko::needle_angle(scale_, value);
    }
    // Beyond the table: carry the end segment on.
    const size_t end = size_t((value < *lowest ? lowest : highest) - values.begin());
    const size_t next = end == 0 ? 1 : end - 1;
    const double slope = (scale_.angles[next] - scale_.angles[end]) / (values[next] - values[end]);
    return scale_.angles[end] + (value - values[end]) * slope;
}

double DialScale::x(double value, double radius) const
{
    return pivot_x_ + radius * std::cos(angle(value) * RADIANS_PER_DEGREE);
}

double DialScale::y(double value, double radius) const
{
    return pivot_y_ + radius * std::sin(angle(value) * RADIANS_PER_DEGREE);
}

void radial_mark(cairo_t* cr, const DialScale& dial, double value, double r0, double r1, double width)
{
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, dial.x(value, r0), dial.y(value, r0));
    cairo_line_to(cr, dial.x(value, r1), dial.y(value, r1));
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
    cairo_arc(cr, dial.pivot_x(), dial.pivot_y(), r1, a0, a1);
    cairo_arc_negative(cr, dial.pivot_x(), dial.pivot_y(), r0, a1, a0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void dotted_arc(cairo_t* cr, const DialScale& dial, double from_value, double to_value, double r, double dot_radius,
                double spacing)
{
    const double sweep = std::fabs(dial.angle(to_value) - dial.angle(from_value)) * RADIANS_PER_DEGREE * r;
    const int gaps = std::max(1, int(std::lround(sweep / spacing)));
    for (int i = 0; i <= gaps; ++i) {
        const double value = from_value + (to_value - from_value) * i / gaps;
        cairo_new_path(cr);
        cairo_arc(cr, dial.x(value, r), dial.y(value, r), dot_radius, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void figure(cairo_t* cr, const DialScale& dial, double value, double r, const std::string& text, double size)
{
    text_centred(cr, text, dial.x(value, r), dial.y(value, r), size, Font::figures);
}

void dial_disc(cairo_t* cr, double cx, double cy, double radius, Rgb ground)
{
    cairo_save(cr);
    const double lx = cx - radius * LIGHT_OFFSET;
    const double ly = cy - radius * LIGHT_OFFSET;
    cairo_pattern_t* shade = cairo_pattern_create_radial(lx, ly, 0.0, cx, cy, radius);
    add_stop(shade, 0.0, scaled(ground, GROUND_LIGHT));
    add_stop(shade, 0.75, ground);
    add_stop(shade, 1.0, scaled(ground, GROUND_RIM));
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    // A thin shadow inside the rim, where the bezel overhangs the dial.
    cairo_arc(cr, cx, cy, radius - RIM_SHADOW_WIDTH / 2, 0, 2 * M_PI);
    cairo_set_line_width(cr, RIM_SHADOW_WIDTH);
    set_colour(cr, scaled(ground, GROUND_RIM * GROUND_RIM));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drum_ground(cairo_t* cr, int width, int height, Rgb ground)
{
    cairo_save(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, width, 0);
    add_stop(shade, 0.0, scaled(ground, DRUM_EDGE_SHADE));
    add_stop(shade, 0.5, ground);
    add_stop(shade, 1.0, scaled(ground, DRUM_EDGE_SHADE));
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    cairo_restore(cr);
}

void text_centred(cairo_t* cr, const std::string& text, double x, double y, double size, Font font)
{
    cairo_save(cr);
    cairo_set_font_face(cr, font_face(font));
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_bearing - extents.width / 2.0, y - extents.y_bearing - extents.height / 2.0);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

} // namespace gauges1

void draw_velkogauges1(ModuleArt& art)
{
    const gauges1::SharedPictures shared{
        round_case_picture(),
        long_needle_picture(Light::day),
        long_needle_picture(Light::night),
    };
    gauges1::draw_airspeed(art, shared);
    gauges1::draw_pressures(art, shared);
    gauges1::draw_altimeter(art, shared);
    gauges1::draw_tachometer(art, shared);
}

} // namespace art
