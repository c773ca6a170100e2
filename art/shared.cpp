// Pictures shared by both instrument modules: the case of the round
// instruments and the long needle.
#include <cmath>

#include "art.h"
#include "paint.h"

namespace art {

namespace {

// The round case. The dial (296 x 296) is drawn at 26,26, so the opening is
// centred on it; the needles turn about gauge pixel 175,175.
constexpr int CASE_SIZE = 349;
constexpr double CASE_CENTRE = 174.5;
constexpr double CASE_CORNER_RADIUS = 34.0;
constexpr double OPENING_RADIUS = 150.0;
constexpr double BEZEL_OUTER_RADIUS = 168.0;
constexpr double SCREW_RADIUS = 11.0;
constexpr double SCREW_INSET = 24.0; // from the case's side and bottom edges

// The long needle, drawn pointing right; it turns about pixel 51,10.
constexpr int NEEDLE_WIDTH = 180;
constexpr int NEEDLE_HEIGHT = 20;
constexpr double NEEDLE_PIVOT_X = 51.5; // centre of pixel 51
constexpr double NEEDLE_AXIS_Y = 10.5; // centre of row 10
constexpr double NEEDLE_HUB_RADIUS = 7.5;
constexpr double NEEDLE_BLADE_ROOT = 3.0; // half width at the hub
constexpr double NEEDLE_BLADE_NECK = 2.0; // half width where the point begins
constexpr double NEEDLE_POINT_LENGTH = 22.0;
constexpr double NEEDLE_TIP_HALF = 0.6; // half width at the right edge: the tip stays visible
constexpr double NEEDLE_TAIL_END = 2.0; // left end of the counterweight
constexpr double NEEDLE_WEIGHT_LENGTH = 17.0;
constexpr double NEEDLE_WEIGHT_HALF = 6.0;
constexpr double NEEDLE_TAIL_HALF = 2.5;

using paint::Rgb;
using paint::set;
using paint::add_stop;
using paint::rounded_rectangle;

// A slotted screw head, lit from the upper left.
void draw_screw(cairo_t* cr, double cx, double cy, double radius, double slot_turn)
{
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx - radius, cy - radius, cx + radius, cy + radius);
    add_stop(rim, 0, {40, 36, 44});
    add_stop(rim, 1, {118, 112, 124});
    cairo_arc(cr, cx, cy, radius + 1.5, 0, 2 * M_PI);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);

    cairo_pattern_t* head = cairo_pattern_create_radial(cx - radius * 0.4, cy - radius * 0.4, radius * 0.1, cx, cy, radius);
    add_stop(head, 0, {226, 224, 228});
    add_stop(head, 0.6, {168, 164, 172});
    add_stop(head, 1, {104, 100, 110});
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_set_source(cr, head);
    cairo_fill(cr);
    cairo_pattern_destroy(head);

    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, slot_turn);
    cairo_rectangle(cr, -radius * 0.85, -1.4, radius * 1.7, 2.8);
    set(cr, {44, 40, 48});
    cairo_fill(cr);
    cairo_move_to(cr, -radius * 0.85, 1.9);
    cairo_line_to(cr, radius * 0.85, 1.9);
    cairo_set_line_width(cr, 0.8);
    set(cr, {208, 206, 212});
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace

Picture round_case_picture()
{
    Canvas canvas(CASE_SIZE, CASE_SIZE);
    cairo_t* cr = canvas.cr();
    const double c = CASE_CENTRE;

    // The case: dark purple-grey, a little lighter towards the top.
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, CASE_SIZE);
    add_stop(body, 0, {84, 76, 90});
    add_stop(body, 1, {50, 45, 56});
    rounded_rectangle(cr, 0.5, 0.5, CASE_SIZE - 1, CASE_SIZE - 1, CASE_CORNER_RADIUS);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, 1.5);
    set(cr, {34, 30, 38});
    cairo_stroke(cr);
    // A soft highlight along the upper edge of the case.
    rounded_rectangle(cr, 2.5, 2.5, CASE_SIZE - 5, CASE_SIZE - 5, CASE_CORNER_RADIUS - 2);
    cairo_set_line_width(cr, 1.0);
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, 0, 0, CASE_SIZE);
    cairo_pattern_add_color_stop_rgba(edge, 0, 1, 1, 1, 0.28);
    cairo_pattern_add_color_stop_rgba(edge, 0.5, 1, 1, 1, 0.0);
    cairo_set_source(cr, edge);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);

    // A shadow that the bezel casts on the case.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(c + 3, c + 4, BEZEL_OUTER_RADIUS - 2, c + 3, c + 4, BEZEL_OUTER_RADIUS + 7);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0.08, 0.06, 0.1, 0.7);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0.08, 0.06, 0.1, 0.0);
    cairo_arc(cr, c + 3, c + 4, BEZEL_OUTER_RADIUS + 7, 0, 2 * M_PI);
    cairo_set_source(cr, shadow);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);

    // The bezel ring: brushed light metal, lit from the upper left, with a
    // bevel down into the opening.
    cairo_pattern_t* ring = cairo_pattern_create_linear(c - BEZEL_OUTER_RADIUS, c - BEZEL_OUTER_RADIUS,
                                                        c + BEZEL_OUTER_RADIUS, c + BEZEL_OUTER_RADIUS);
    add_stop(ring, 0, {236, 236, 240});
    add_stop(ring, 0.5, {188, 186, 194});
    add_stop(ring, 1, {128, 124, 136});
    cairo_arc(cr, c, c, BEZEL_OUTER_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, ring);
    cairo_fill(cr);
    cairo_pattern_destroy(ring);

    cairo_pattern_t* bevel = cairo_pattern_create_linear(c - OPENING_RADIUS, c - OPENING_RADIUS, c + OPENING_RADIUS,
                                                         c + OPENING_RADIUS);
    add_stop(bevel, 0, {120, 116, 128});
    add_stop(bevel, 1, {232, 232, 236});
    cairo_arc(cr, c, c, OPENING_RADIUS + 6, 0, 2 * M_PI);
    cairo_set_source(cr, bevel);
    cairo_fill(cr);
    cairo_pattern_destroy(bevel);

    cairo_arc(cr, c, c, BEZEL_OUTER_RADIUS - 0.75, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.5);
    set(cr, {70, 66, 76});
    cairo_stroke(cr);

    // The opening: dark grey, deeper towards its upper rim where the bezel
    // shades it.
    cairo_pattern_t* opening = cairo_pattern_create_radial(c + 10, c + 14, OPENING_RADIUS * 0.3, c, c, OPENING_RADIUS);
    add_stop(opening, 0, {64, 64, 68});
    add_stop(opening, 0.85, {52, 52, 56});
    add_stop(opening, 1, {30, 30, 33});
    cairo_arc(cr, c, c, OPENING_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, opening);
    cairo_fill(cr);
    cairo_pattern_destroy(opening);
    cairo_arc(cr, c, c, OPENING_RADIUS - 0.5, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.0);
    set(cr, {24, 24, 27});
    cairo_stroke(cr);

    // A screw head in each lower corner.
    draw_screw(cr, SCREW_INSET, CASE_SIZE - SCREW_INSET, SCREW_RADIUS, 0.6);
    draw_screw(cr, CASE_SIZE - SCREW_INSET, CASE_SIZE - SCREW_INSET, SCREW_RADIUS, -0.35);
    return canvas.picture();
}

Picture long_needle_picture(Light light)
{
    const bool day = light == Light::day;
    const Rgb blade_light = day ? Rgb{255, 255, 252} : Rgb{226, 240, 170};
    const Rgb blade_dark = day ? Rgb{206, 206, 204} : Rgb{176, 196, 122};
    const Rgb hub_light = day ? Rgb{108, 98, 114} : Rgb{40, 40, 44};
    const Rgb hub_dark = day ? Rgb{50, 44, 56} : Rgb{10, 10, 12};

    Canvas canvas(NEEDLE_WIDTH, NEEDLE_HEIGHT);
    cairo_t* cr = canvas.cr();
    const double px = NEEDLE_PIVOT_X;
    const double ay = NEEDLE_AXIS_Y;

    // The counterweight tail, left of the pivot.
    const double weight_end = NEEDLE_TAIL_END + NEEDLE_WEIGHT_LENGTH;
    cairo_move_to(cr, px, ay - NEEDLE_TAIL_HALF);
    cairo_line_to(cr, weight_end + 4, ay - NEEDLE_TAIL_HALF);
    cairo_line_to(cr, weight_end, ay - NEEDLE_WEIGHT_HALF);
    cairo_line_to(cr, NEEDLE_TAIL_END + 3, ay - NEEDLE_WEIGHT_HALF);
    cairo_curve_to(cr, NEEDLE_TAIL_END, ay - NEEDLE_WEIGHT_HALF, NEEDLE_TAIL_END, ay - NEEDLE_WEIGHT_HALF,
                   NEEDLE_TAIL_END, ay - NEEDLE_WEIGHT_HALF + 3);
    cairo_line_to(cr, NEEDLE_TAIL_END, ay + NEEDLE_WEIGHT_HALF - 3);
    cairo_curve_to(cr, NEEDLE_TAIL_END, ay + NEEDLE_WEIGHT_HALF, NEEDLE_TAIL_END, ay + NEEDLE_WEIGHT_HALF,
                   NEEDLE_TAIL_END + 3, ay + NEEDLE_WEIGHT_HALF);
    cairo_line_to(cr, weight_end, ay + NEEDLE_WEIGHT_HALF);
    cairo_line_to(cr, weight_end + 4, ay + NEEDLE_TAIL_HALF);
    cairo_line_to(cr, px, ay + NEEDLE_TAIL_HALF);
    cairo_close_path(cr);
    cairo_pattern_t* tail = cairo_pattern_create_linear(0, ay - NEEDLE_WEIGHT_HALF, 0, ay + NEEDLE_WEIGHT_HALF);
    add_stop(tail, 0, hub_light);
    add_stop(tail, 1, hub_dark);
    cairo_set_source(cr, tail);
    cairo_fill(cr);
    cairo_pattern_destroy(tail);

    // The blade, right of the pivot: a long taper that ends in a point at
    // the picture's right edge. The upper half catches the light.
    const double neck = NEEDLE_WIDTH - NEEDLE_POINT_LENGTH;
    cairo_move_to(cr, px, ay - NEEDLE_BLADE_ROOT);
    cairo_line_to(cr, neck, ay - NEEDLE_BLADE_NECK);
    cairo_line_to(cr, NEEDLE_WIDTH, ay - NEEDLE_TIP_HALF);
    cairo_line_to(cr, NEEDLE_WIDTH, ay + NEEDLE_TIP_HALF);
    cairo_line_to(cr, neck, ay + NEEDLE_BLADE_NECK);
    cairo_line_to(cr, px, ay + NEEDLE_BLADE_ROOT);
    cairo_close_path(cr);
    cairo_pattern_t* blade = cairo_pattern_create_linear(0, ay - NEEDLE_BLADE_ROOT, 0, ay + NEEDLE_BLADE_ROOT);
    add_stop(blade, 0, blade_light);
    add_stop(blade, 0.5, blade_light);
    add_stop(blade, 1, blade_dark);
    cairo_set_source(cr, blade);
    cairo_fill(cr);
    cairo_pattern_destroy(blade);

    // The hub over the pivot, a domed cap.
    cairo_pattern_t* hub = cairo_pattern_create_radial(px - 2.5, ay - 2.5, 0.5, px, ay, NEEDLE_HUB_RADIUS);
    add_stop(hub, 0, {hub_light.r + 40, hub_light.g + 40, hub_light.b + 40});
    add_stop(hub, 0.7, hub_light);
    add_stop(hub, 1, hub_dark);
    cairo_arc(cr, px, ay, NEEDLE_HUB_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, hub);
    cairo_fill(cr);
    cairo_pattern_destroy(hub);
    cairo_arc(cr, px, ay, 2.0, 0, 2 * M_PI);
    set(cr, hub_dark);
    cairo_fill(cr);
    return canvas.picture();
}

} // namespace art
