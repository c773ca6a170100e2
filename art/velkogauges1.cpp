// The artwork of the first instrument module, and the drawing its gauges
// share.
#include "velkogauges1.h"

#include <cmath>

namespace art {

namespace gauges1 {

namespace {

// The dial's shading: the light falls from the upper left.
constexpr double LIGHT_OFFSET = 0.35; // of the radius, up and left of the centre
constexpr double GROUND_LIGHT = 1.18; // the ground's brightness under the light
constexpr double GROUND_RIM = 0.78; // and at its rim
constexpr double RIM_SHADOW_WIDTH = 2.0;
constexpr double DRUM_EDGE_SHADE = 0.6; // a drum's ground at its sides

} // namespace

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
