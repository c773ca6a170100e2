// The artwork of "Velkopressures": the case, and in each layer the dial with
// its three scales (oil temperature over the top, oil pressure lower left,
// fuel pressure lower right) and the needles. The two pressure needles of a
// layer are one picture.
#include <algorithm>
#include <cmath>
#include <string>

#include "velkogauges1.h"

namespace art::gauges1 {

namespace {

// Builds every picture of this gauge and hands each to the module's art under the resource id
// found in the gauge's element list. draw_pressures() drives it: the case goes in once, then each
// light gets a dial, a temperature needle and a pressure needle. The three DialScale objects of a
// light are built from its needle elements and the dial's position, and dial_picture() places
// marks, bands and legends through them. Fixed sizes and radii are in the constants, so a change
// to a needle picture and one to the dial must be weighed together.
constexpr const char* GAUGE = "Velkopressures";

// List positions within a layer (night 1-4, day 5-8).
constexpr UINT32 LAYER_SIZE = 4;
// The case belongs to no layer, so this position goes straight to element(); the four below are
// looked up with a light through layer_element(). The day dial, for example, is at 1 + 4 = 5.
constexpr UINT32 POS_CASE = 0;
constexpr UINT32 POS_DIAL = 1;
constexpr UINT32 POS_FUEL_NEEDLE = 2;
constexpr UINT32 POS_OIL_NEEDLE = 3;
constexpr UINT32 POS_TEMPERATURE_NEEDLE = 4;

// The dial picture.
constexpr int DIAL_SIZE = 296;
constexpr double DIAL_CENTRE = DIAL_SIZE / 2.0;
// Half a pixel short of the 148 to the picture's edge, so the disc runs from 0.5 to 295.5 and its
// rim is not cut off.
constexpr double DIAL_RADIUS = 147.5;

// A graduated scale: radii in pixels from its pivot, values in its units.
struct ScaleLayout {
    // Long and short marks share this outer end and differ in how far they reach inward: 125 - 16
    // = 109 against 125 - 8 = 117 for the temperature.
    double mark_outer;
    double major_length;
    double minor_length;
    double major_width;
    double minor_width;
    int first, last; // the first and last marks
    // Both steps count from first, not from zero. last - first must be a multiple of minor_step,
    // or the mark at last is not drawn.
    int minor_step, major_step; // every minor_step a mark, every major_step a long one
    double figure_radius;
    double figure_size;
    int figure_step; // figures at first, first + step, ... last
    // An integer division, so figure values should be multiples of it: -50 / 10 gives "-5".
    int figure_divisor; // the figure is the value divided by this
};

// Oil temperature, °F; lettered in tens.
constexpr ScaleLayout TEMPERATURE_SCALE = {
    .mark_outer = 125.0, .major_length = 16.0, .minor_length = 8.0, .major_width = 3.0, .minor_width = 1.6,
    .first = -50, .last = 250, .minor_step = 10, .major_step = 50,
    .figure_radius = 99.0, .figure_size = 20.0, .figure_step = 50, .figure_divisor = 10,
};
constexpr double TEMPERATURE_GREEN_FROM = 100.0;
constexpr double TEMPERATURE_GREEN_TO = 225.0;
// The band starts 2 pixels outside the marks' outer end at 125, so neither covers the other.
constexpr double TEMPERATURE_GREEN_INNER = 127.0;
constexpr double TEMPERATURE_GREEN_OUTER = 134.0;
constexpr double TEMPERATURE_RED_LINES[] = {100.0, 230.0};
constexpr double TEMPERATURE_RED_INNER = 111.0;
constexpr double TEMPERATURE_RED_OUTER = 136.0;
constexpr double TEMPERATURE_LEGEND_RISE = 60.0; // above the pivot
constexpr double TEMPERATURE_UNIT_RISE = 44.0;
constexpr double TEMPERATURE_LEGEND_SIZE = 12.0;
constexpr double TEMPERATURE_UNIT_SIZE = 11.0;

// Oil pressure and fuel pressure: the same layout on either side.
constexpr ScaleLayout OIL_SCALE = {
    .mark_outer = 72.0, .major_length = 11.0, .minor_length = 6.0, .major_width = 2.6, .minor_width = 1.4,
    .first = 0, .last = 200, .minor_step = 10, .major_step = 50,
    .figure_radius = 46.0, .figure_size = 15.0, .figure_step = 100, .figure_divisor = 1,
};
constexpr ScaleLayout FUEL_SCALE = {
    .mark_outer = 72.0, .major_length = 11.0, .minor_length = 6.0, .major_width = 2.6, .minor_width = 1.4,
    .first = 0, .last = 40, .minor_step = 2, .major_step = 10,
    .figure_radius = 46.0, .figure_size = 15.0, .figure_step = 20, .figure_divisor = 1,
};
// With a dot radius of 1.9 the dots cover 55.1 to 58.9, clear of the long marks, which end inward
// at 72 - 11 = 61.
constexpr double PRESSURE_DOTS_RADIUS = 57.0;
constexpr double PRESSURE_DOT_SIZE = 1.9; // radius of a dot
constexpr double PRESSURE_DOT_SPACING = 5.5;
constexpr double PRESSURE_RED_INNER = 55.0;
constexpr double PRESSURE_RED_OUTER = 75.0;
constexpr double PRESSURE_RED_WIDTH = 3.0;
constexpr double OIL_GREEN_FROM = 30.0;
constexpr double OIL_GREEN_TO = 95.0;
// Exactly two values, here and for the fuel: dial_picture() gets only a pointer to them and reads
// two.
constexpr double OIL_RED_MARKS[] = {10.0, 100.0};
constexpr double FUEL_GREEN_FROM = 11.0;
constexpr double FUEL_GREEN_TO = 34.0;
constexpr double FUEL_RED_MARKS[] = {10.0, 35.0};
// The legends sit inside each scale's sweep, toward its lower end.
constexpr double PRESSURE_LEGEND_DISTANCE = 30.0;
constexpr double PRESSURE_LEGEND_DROP = 24.0; // below the pivot
constexpr double PRESSURE_LEGEND_SIZE = 12.0;

// A red line edged in yellow.
constexpr double EDGED_LINE_WIDTH = 3.0;
constexpr double EDGE_WIDTH = 1.5;

// The needles, drawn pointing right. A pivot's pixel centre is half a pixel in.
constexpr int TEMPERATURE_NEEDLE_WIDTH = 140;
constexpr int TEMPERATURE_NEEDLE_HEIGHT = 26;
// The blade reaches 140 - 10.5 = 129.5 pixels from the pivot, past the marks at 125 and into the
// green band.
constexpr double TEMPERATURE_PIVOT_X = 10.5;
constexpr double TEMPERATURE_PIVOT_Y = 13.5;
constexpr double TEMPERATURE_BLADE_ROOT = 3.2; // half width at the hub
constexpr double TEMPERATURE_BLADE_NECK = 1.8; // half width where the point begins
constexpr double TEMPERATURE_POINT_LENGTH = 14.0;
constexpr double TEMPERATURE_HUB_RADIUS = 8.5;

constexpr int PRESSURE_NEEDLE_WIDTH = 92;
constexpr int PRESSURE_NEEDLE_HEIGHT = 26;
constexpr double PRESSURE_PIVOT_X = 14.5;
constexpr double PRESSURE_PIVOT_Y = 13.5;
constexpr double PRESSURE_BLADE_ROOT = 3.0;
constexpr double PRESSURE_BLADE_NECK = 1.6;
constexpr double PRESSURE_POINT_LENGTH = 10.0;
// The stroke covers 6 to 11 pixels from the pivot. With the cap ending at 3, a gap is left in
// which the blade's root shows; the outer 11 must fit between the pivot and the picture's edges.
constexpr double PRESSURE_RING_RADIUS = 8.5; // centre line of the ring hub
constexpr double PRESSURE_RING_WIDTH = 5.0;
constexpr double PRESSURE_CAP_RADIUS = 3.0;

constexpr Rgb DAY_HUB = rgb8(72, 52, 80); // dark purple
constexpr Rgb DAY_RING = rgb8(40, 40, 44);
// Close to black but not black: bmp_file() gives pure black pixels entry 0, the see-through one,
// in an 8-bit picture.
constexpr Rgb NIGHT_HUB = rgb8(22, 22, 20);
constexpr double BLADE_SHADE = 0.82; // the lower edge of a blade

// Sets no colour of its own: the caller chooses the ink first. Both ends of the scale are
// included, so -50 to 250 in tens gives 31 marks, and in fifties 7 figures.
void graduate(cairo_t* cr, const DialScale& dial, const ScaleLayout& s)
{
    for (int v = s.first; v <= s.last; v += s.minor_step) {
        // Taking first away keeps the remainder counting from the scale's start: at 0 on the
        // temperature scale it is 50 % 50, a long mark.
        const bool major = (v - s.first) % s.major_step == 0;
        radial_mark(cr, dial, v, s.mark_outer - (major ? s.major_length : s.minor_length), s.mark_outer,
                    major ? s.major_width : s.minor_width);
    }
    for (int v = s.first; v <= s.last; v += s.figure_step) {
        figure(cr, dial, v, s.figure_radius, std::to_string(v / s.figure_divisor), s.figure_size, Font::condensed_bold);
    }
}

// Yellow goes down first, 3 + 2 * 1.5 = 6 wide and 1.5 longer at each end, and the red on top
// leaves an even border. The context is left red, so the caller must set its ink again.
void edged_red_line(cairo_t* cr, const DialScale& dial, double value, double r0, double r1)
{
    set_colour(cr, ARC_YELLOW);
    radial_mark(cr, dial, value, r0 - EDGE_WIDTH, r1 + EDGE_WIDTH, EDGED_LINE_WIDTH + 2 * EDGE_WIDTH);
    set_colour(cr, ARC_RED);
    radial_mark(cr, dial, value, r0, r1, EDGED_LINE_WIDTH);
}

struct Scales {
    DialScale temperature;
    DialScale oil;
    DialScale fuel;
};

Picture dial_picture(const Scales& scales, Light light)
{
    const DialColours colours = dial_colours(light, DAY_DARK_GREY);
    return draw_picture(DIAL_SIZE, DIAL_SIZE, [&](cairo_t* cr) {
        dial_disc(cr, DIAL_CENTRE, DIAL_CENTRE, DIAL_RADIUS, colours.ground);

        // Oil temperature over the top.
        const DialScale& t = scales.temperature;
        set_colour(cr, ARC_GREEN);
        arc_band(cr, t, TEMPERATURE_GREEN_FROM, TEMPERATURE_GREEN_TO, TEMPERATURE_GREEN_INNER, TEMPERATURE_GREEN_OUTER);
        set_colour(cr, colours.ink);
        graduate(cr, t, TEMPERATURE_SCALE);
        // Drawn last of the graduation, since these lines run across both the marks and the green
        // band; the one at 100 lies on the band's start.
        for (double v : TEMPERATURE_RED_LINES) {
            edged_red_line(cr, t, v, TEMPERATURE_RED_INNER, TEMPERATURE_RED_OUTER);
        }
        set_colour(cr, colours.ink);
        draw_text_centered(cr, "OIL TEMP", t.pivot_x(), t.pivot_y() - TEMPERATURE_LEGEND_RISE, TEMPERATURE_LEGEND_SIZE,
                           Font::sans_bold);
        draw_text_centered(cr, "\u00B0F \u00D7 10", t.pivot_x(), t.pivot_y() - TEMPERATURE_UNIT_RISE,
                           TEMPERATURE_UNIT_SIZE, Font::condensed_bold);

        // The two pressure dials.
        struct Pressure {
            const DialScale& dial;
            const ScaleLayout& layout;
            double green_from, green_to;
            // Carries no length; the loop over the red marks below relies on two entries.
            const double* red_marks;
            const char* legend;
            double legend_side; // -1 left of the pivot, +1 right
        };
        const Pressure pressures[] = {
            {scales.oil, OIL_SCALE, OIL_GREEN_FROM, OIL_GREEN_TO, OIL_RED_MARKS, "OIL", -1.0},
            {scales.fuel, FUEL_SCALE, FUEL_GREEN_FROM, FUEL_GREEN_TO, FUEL_RED_MARKS, "FUEL", 1.0},
        };
        for (const Pressure& p : pressures) {
            set_colour(cr, colours.ink);
            graduate(cr, p.dial, p.layout);
            set_colour(cr, ARC_GREEN);
            dotted_arc(cr, p.dial, p.green_from, p.green_to, PRESSURE_DOTS_RADIUS, PRESSURE_DOT_SIZE,
                       PRESSURE_DOT_SPACING);
            set_colour(cr, ARC_RED);
            for (int i = 0; i < 2; ++i) {
                radial_mark(cr, p.dial, p.red_marks[i], PRESSURE_RED_INNER, PRESSURE_RED_OUTER, PRESSURE_RED_WIDTH);
            }
            set_colour(cr, colours.ink);
            draw_text_centered(cr, p.legend, p.dial.pivot_x() + p.legend_side * PRESSURE_LEGEND_DISTANCE,
                               p.dial.pivot_y() + PRESSURE_LEGEND_DROP, PRESSURE_LEGEND_SIZE, Font::sans_bold);
        }
    });
}

// A blade along the axis from the pivot to the picture's right end, tapering
// to a point; the lower edge a little shaded.
void blade(cairo_t* cr, double pivot_x, double axis_y, double tip_x, double root, double neck, double point_length,
           Rgb colour)
{
    // The sides taper slowly from root to neck, then close to the point over point_length: with a
    // tip at 140 and a length of 14 the neck is at 126.
    const double neck_x = tip_x - point_length;
    cairo_move_to(cr, pivot_x, axis_y - root);
    cairo_line_to(cr, neck_x, axis_y - neck);
    cairo_line_to(cr, tip_x, axis_y);
    cairo_line_to(cr, neck_x, axis_y + neck);
    cairo_line_to(cr, pivot_x, axis_y + root);
    cairo_close_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, axis_y - root, 0, axis_y + root);
    // The first stop is at the axis, and cairo extends it upward, so the upper half keeps the
    // plain colour and only the lower half darkens, to 82 % at the root's lower edge.
    cairo_pattern_add_color_stop_rgb(shade, 0.5, colour.r, colour.g, colour.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, colour.r * BLADE_SHADE, colour.g * BLADE_SHADE, colour.b * BLADE_SHADE);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
}

Picture temperature_needle_picture(Light light)
{
    const Rgb ink = light == Light::day ? DAY_INK : NIGHT_INK;
    const Rgb hub = light == Light::day ? DAY_HUB : NIGHT_HUB;
    return draw_picture(TEMPERATURE_NEEDLE_WIDTH, TEMPERATURE_NEEDLE_HEIGHT, [&](cairo_t* cr) {
        blade(cr, TEMPERATURE_PIVOT_X, TEMPERATURE_PIVOT_Y, TEMPERATURE_NEEDLE_WIDTH, TEMPERATURE_BLADE_ROOT,
              TEMPERATURE_BLADE_NECK, TEMPERATURE_POINT_LENGTH, ink);
        // The bright spot sits up and left of the pivot, which makes the flat disc look domed. The
        // hub is painted after the blade to cover its square root end.
        cairo_pattern_t* dome = cairo_pattern_create_radial(TEMPERATURE_PIVOT_X - 2.5, TEMPERATURE_PIVOT_Y - 2.5, 0.5,
                                                            TEMPERATURE_PIVOT_X, TEMPERATURE_PIVOT_Y,
                                                            TEMPERATURE_HUB_RADIUS);
        const Rgb lit = scaled(hub, 1.6);
        // Brightening by 1.6 can carry a light hub colour past 1, the top of cairo's range, so
        // each channel is limited.
        cairo_pattern_add_color_stop_rgb(dome, 0.0, std::min(lit.r, 1.0), std::min(lit.g, 1.0), std::min(lit.b, 1.0));
        cairo_pattern_add_color_stop_rgb(dome, 1.0, hub.r, hub.g, hub.b);
        cairo_arc(cr, TEMPERATURE_PIVOT_X, TEMPERATURE_PIVOT_Y, TEMPERATURE_HUB_RADIUS, 0, 2 * M_PI);
        cairo_set_source(cr, dome);
        cairo_fill(cr);
        cairo_pattern_destroy(dome);
    });
}

Picture pressure_needle_picture(Light light)
{
    const Rgb ink = light == Light::day ? DAY_INK : NIGHT_INK;
    const Rgb ring = light == Light::day ? DAY_RING : NIGHT_HUB;
    return draw_picture(PRESSURE_NEEDLE_WIDTH, PRESSURE_NEEDLE_HEIGHT, [&](cairo_t* cr) {
        blade(cr, PRESSURE_PIVOT_X, PRESSURE_PIVOT_Y, PRESSURE_NEEDLE_WIDTH, PRESSURE_BLADE_ROOT, PRESSURE_BLADE_NECK,
              PRESSURE_POINT_LENGTH, ink);
        // The blade's fill has emptied the path, so this arc starts afresh; with a current point
        // left over, cairo would join it to the arc by a line.
        cairo_arc(cr, PRESSURE_PIVOT_X, PRESSURE_PIVOT_Y, PRESSURE_RING_RADIUS, 0, 2 * M_PI);
        cairo_set_line_width(cr, PRESSURE_RING_WIDTH);
        set_colour(cr, ring);
        cairo_stroke(cr);
        // The cap takes the ring's colour, which is still the source.
        cairo_arc(cr, PRESSURE_PIVOT_X, PRESSURE_PIVOT_Y, PRESSURE_CAP_RADIUS, 0, 2 * M_PI);
        cairo_fill(cr);
    });
}

} // namespace

void draw_pressures(ModuleArt& art, const SharedPictures& shared)
{
    // Outside the loop because both lights share the case, and add() stops the program when an id
    // is given twice.
    art.add(art.element(GAUGE, POS_CASE)->resource_id, shared.round_case, Depth::palette8);
    for (Light light : {Light::day, Light::night}) {
        const PELEMENT_HEADER dial = layer_element(art, GAUGE, LAYER_SIZE, light, POS_DIAL);
        const PELEMENT_HEADER temperature = layer_element(art, GAUGE, LAYER_SIZE, light, POS_TEMPERATURE_NEEDLE);
        const PELEMENT_HEADER oil = layer_element(art, GAUGE, LAYER_SIZE, light, POS_OIL_NEEDLE);
        const PELEMENT_HEADER fuel = layer_element(art, GAUGE, LAYER_SIZE, light, POS_FUEL_NEEDLE);
        // Each scale is built from the needle that will point at it, together with the position of
        // the same light's dial, so the layers must not be mixed here.
        const Scales scales{
            DialScale(temperature, dial->position, DIAL_BEYOND),
            DialScale(oil, dial->position, DIAL_BEYOND),
            DialScale(fuel, dial->position, DIAL_BEYOND),
        };
        art.add(dial->resource_id, dial_picture(scales, light), Depth::palette8);
        art.add(temperature->resource_id, temperature_needle_picture(light), Depth::palette8);
        // Drawn once and stored under two ids: oil and fuel needles have separate resources, which
        // must differ for add() to accept both.
        const Picture pressure_needle = pressure_needle_picture(light);
        art.add(oil->resource_id, pressure_needle, Depth::palette8);
        art.add(fuel->resource_id, pressure_needle, Depth::palette8);
    }
}

} // namespace art::gauges1
