// The artwork of the second instrument module, and the drawing helpers its
// dials share.
#include "velkogauges2.h"

#include <cmath>

namespace art {

namespace gauges2 {

// Runs the second module's five gauge drawings in turn on one ModuleArt, and offers two helpers: a
// scale joining a needle's record to its face's position, and a shaded disc.
DialScale dial_scale(const ModuleArt& art, const std::string& gauge_name, UINT32 needle_position,
                     UINT32 face_position)
{
    return DialScale(art.element(gauge_name, needle_position), art.element(gauge_name, face_position)->position,
                     DialScale::Beyond::hold);
}

void dial_disc(cairo_t* cr, double radius, Rgb centre, Rgb rim)
{
    // The radius doubles as the centre's coordinates, so radius 50 fills a 100 by 100 picture.
    // Within the inner circle Cairo pads with the first stop, a flat `centre` colour.
    cairo_pattern_t* shade = cairo_pattern_create_radial(radius, radius, radius * 0.2, radius, radius, radius);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, centre.r, centre.g, centre.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, rim.r, rim.g, rim.b);
    cairo_arc(cr, radius, radius, radius, 0.0, 2.0 * M_PI);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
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

