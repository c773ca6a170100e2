// Artwork of "Velkofuel": the case with the placard space below it, the day
// and night dials, the two needles and the three tank selector placards.
#include <cmath>

#include "paint.h"
#include "velkogauges2.h"

namespace art::gauges2 {

namespace {


// Draws the eight pictures of one gauge: a tall case, two dials, two needles and three placards
// that differ only in the position of a lever. draw_fuel reads the element records for the
// resource ids, the dial's scale and the dial's centre, then passes each finished picture to
// ModuleArt. Both dials use the scale of the day needle over the day dial, so the night records
// need the same geometry for their marks to fit. Within a picture the shapes are painted from back
// to front, so the order of the drawing steps decides what stays visible.
constexpr const char* GAUGE_NAME = "Velkofuel";
// List positions of the elements (the gauge's records give their bitmaps
// and places): the case, the night layer, the day layer.
constexpr UINT32 CASE_POSITION = 0;
constexpr UINT32 NIGHT_FACE_POSITION = 1;
constexpr UINT32 NIGHT_NEEDLE_POSITION = 2;
constexpr UINT32 DAY_FACE_POSITION = 3;
constexpr UINT32 DAY_NEEDLE_POSITION = 4;
constexpr UINT32 PLACARD_POSITION = 5; // its bitmap and the next two: L.H MAIN, CENTER, R.H MAIN

// The case.
constexpr int CASE_WIDTH = 349;
constexpr int CASE_HEIGHT = 459; // rows 339 .. 458 stay see-through for the placard
// The outline and the screws are measured from this height, not from the picture's full 459 rows.
constexpr int CASE_BODY_HEIGHT = 339;
constexpr double CASE_TOP_RADIUS = 22.0;
constexpr double CASE_BOTTOM_RADIUS = 60.0;
constexpr double BEZEL_OUTER = 163.0;
constexpr double BEZEL_INNER = 150.0;
constexpr double CASE_SCREW_INSET = 30.0;
constexpr double CASE_SCREW_RADIUS = 10.0;

// The dial.
constexpr int FACE_SIZE = 296;
constexpr double FACE_RADIUS = FACE_SIZE / 2.0;
// The arc's radius is larger than the dial's own 148, so it fits the picture only with the pivot
// away from the dial's centre.
constexpr double ARC_RADIUS = 150.0; // from the pivot
constexpr double ARC_WIDTH = 2.2;
constexpr double BAR_INNER = 151.0;
constexpr double BAR_OUTER = 171.0;
constexpr double BAR_WIDTH = 7.0;
// With a half length of 10 the diamond spans radii 150 to 170, its inner point on the middle of
// the arc's line. The fraction bars cover nearly the same stretch, 151 to 171.
constexpr double DIAMOND_CENTRE = 160.0;
constexpr double DIAMOND_HALF_LENGTH = 10.0; // along the radius
constexpr double DIAMOND_HALF_WIDTH = 5.5;
constexpr double END_LETTER_RADIUS = 126.0; // inside the arc, like the fractions
constexpr double END_LETTER_SIZE = 24.0;
constexpr double FRACTION_RADIUS = 124.0;
constexpr double FRACTION_SIZE = 17.0;
constexpr double LEGEND_RADIUS = 78.0; // straight up from the pivot
constexpr double LEGEND_SIZE = 28.0;
constexpr double DOME_RADIUS = 22.0;
constexpr double BRACKET_INNER = 27.0;
constexpr double BRACKET_OUTER = 34.0;
constexpr double BRACKET_SPAN = 72.0; // degrees either side of straight up
constexpr double RIM_SEGMENT_BELOW_PIVOT = 27.0; // the chord of the dark segment

constexpr double FUEL_EMPTY = 0.0;
constexpr double FUEL_FULL = 100.0;
struct Fraction {
    double value;
    const char* text;
};
// These are values on the needle's scale and not angles, so 1/2 stands where the needle points at
// 50 even if the table is not linear.
constexpr Fraction FRACTIONS[] = {{25.0, "1/4"}, {50.0, "1/2"}, {75.0, "3/4"}};

// The needles.
constexpr int NEEDLE_WIDTH = 200;
constexpr int NEEDLE_HEIGHT = 5;
// Columns 0 to 60 stay transparent, which leaves a bar 139 pixels long.
constexpr int NEEDLE_BAR_START = 61; // columns 61 .. 199

// The selector placard.
constexpr int PLACARD_WIDTH = 293;
constexpr int PLACARD_HEIGHT = 110;
constexpr double PLATE_RADIUS = 10.0;
constexpr double SKY_INSET = 6.0;
constexpr double KNOB_X = 153.5; // the knob fills the click area x 116 .. 190, y 20 .. 94
constexpr double KNOB_Y = 57.5;
constexpr double KNOB_RADIUS = 36.0;
constexpr double LEVER_REACH = 34.0; // from the knob's centre to the lever's point
constexpr double LEVER_TAIL = 22.0;
constexpr double LEVER_HALF_WIDTH = 9.0;
constexpr double LEVER_END_RADIUS = 13.0;
constexpr double SIDE_LABEL_X = 52.0; // L.H MAIN; R.H MAIN mirrored
constexpr double SIDE_LABEL_Y = 55.0;
constexpr double SIDE_LABEL_SIZE = 15.0;
constexpr double CENTER_LABEL_Y = 100.5;
constexpr double CENTER_LABEL_SIZE = 11.0;
constexpr double POINTER_TIP_GAP = 3.0; // the small white pointers beside the knob

constexpr Rgb CASE_PURPLE = rgb8(64, 48, 72);
constexpr Rgb CASE_PURPLE_LIGHT = rgb8(92, 72, 102);
constexpr Rgb CASE_PURPLE_DARK = rgb8(40, 28, 46);
constexpr Rgb BEZEL_LIGHT = rgb8(226, 224, 230);
constexpr Rgb BEZEL_DARK = rgb8(128, 124, 136);
constexpr Rgb OPENING = rgb8(10, 9, 12);
constexpr Rgb SCREW_LIGHT = rgb8(200, 198, 204);
constexpr Rgb SCREW_DARK = rgb8(84, 80, 90);
constexpr Rgb DAY_DISC = rgb8(252, 252, 250);
constexpr Rgb DAY_DISC_RIM = rgb8(222, 222, 218);
constexpr Rgb NIGHT_DISC = rgb8(220, 234, 158);
constexpr Rgb NIGHT_DISC_RIM = rgb8(184, 198, 128);
constexpr Rgb INK = rgb8(12, 12, 12);
constexpr Rgb BRACKET = rgb8(206, 206, 210);
constexpr Rgb BRACKET_EDGE = rgb8(140, 140, 146);
constexpr Rgb DOME = rgb8(44, 44, 48);
constexpr Rgb DOME_LIGHT = rgb8(110, 110, 118);
constexpr Rgb RIM_SEGMENT = rgb8(78, 78, 82);
constexpr Rgb DAY_NEEDLE = rgb8(68, 68, 72);
constexpr Rgb DAY_NEEDLE_LIGHT = rgb8(96, 96, 100);
constexpr Rgb NIGHT_NEEDLE = rgb8(40, 44, 22);
constexpr Rgb NIGHT_NEEDLE_LIGHT = rgb8(56, 60, 32);
constexpr Rgb PLATE_LIGHT = rgb8(206, 206, 210);
constexpr Rgb PLATE_DARK = rgb8(130, 130, 138);
constexpr Rgb SKY_TOP = rgb8(46, 88, 168);
constexpr Rgb SKY_MIDDLE = rgb8(128, 150, 176);
constexpr Rgb SKY_BOTTOM = rgb8(226, 150, 62);
constexpr Rgb LABEL = rgb8(255, 255, 255);
constexpr Rgb KNOB_LIGHT = rgb8(244, 242, 236);
constexpr Rgb KNOB_DARK = rgb8(168, 166, 160);
constexpr Rgb LEVER_LIGHT = rgb8(96, 94, 100);
constexpr Rgb LEVER_DARK = rgb8(22, 22, 26);

constexpr double PI = 3.14159265358979323846;
constexpr double RAD = PI / 180.0;

// The three lever pictures. end_on is the middle position, with the handle towards the viewer.
enum class Lever { left, end_on, right };

// Leaves the outline of the case body as the current path for the caller to fill and stroke. The
// corner arcs run clockwise from the upper left, and cairo joins each to the next with a straight
// edge, so only the arcs are spelled out.
void rounded_case_path(cairo_t* cr)
{
    const double w = CASE_WIDTH;
    const double h = CASE_BODY_HEIGHT;
    const double t = CASE_TOP_RADIUS;
    const double b = CASE_BOTTOM_RADIUS;
    cairo_new_path(cr);
    cairo_arc(cr, t, t, t, PI, 1.5 * PI);
    cairo_arc(cr, w - t, t, t, 1.5 * PI, 2.0 * PI);
    cairo_arc(cr, w - b, h - b, b, 0.0, 0.5 * PI);
    cairo_arc(cr, b, h - b, b, 0.5 * PI, PI);
    cairo_close_path(cr);
}

// `centre`: the dial's centre on the gauge, on both axes.
Picture case_picture(double centre)
{
    return draw_picture(CASE_WIDTH, CASE_HEIGHT, [centre](cairo_t* cr) {
        // Nothing, not even the case's edge line, reaches the placard rows.
        cairo_rectangle(cr, 0, 0, CASE_WIDTH, CASE_BODY_HEIGHT);
        // The clip stays on for the rest of this picture. Without it the edge line, 2 pixels wide
        // and centred on the outline, would spill one pixel into row 339.
        cairo_clip(cr);
        rounded_case_path(cr);
        cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, CASE_BODY_HEIGHT);
        cairo_pattern_add_color_stop_rgb(body, 0.0, CASE_PURPLE_LIGHT.r, CASE_PURPLE_LIGHT.g, CASE_PURPLE_LIGHT.b);
        cairo_pattern_add_color_stop_rgb(body, 0.5, CASE_PURPLE.r, CASE_PURPLE.g, CASE_PURPLE.b);
        cairo_pattern_add_color_stop_rgb(body, 1.0, CASE_PURPLE_DARK.r, CASE_PURPLE_DARK.g, CASE_PURPLE_DARK.b);
        cairo_set_source(cr, body);
        // The path is kept because the edge line below strokes the same outline.
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(body);
        cairo_set_line_width(cr, 2.0);
        set_colour(cr, CASE_PURPLE_DARK);
        cairo_stroke(cr);

        // The bezel ring, lit from the upper left.
        cairo_pattern_t* ring = cairo_pattern_create_linear(centre - BEZEL_OUTER, centre - BEZEL_OUTER,
                                                            centre + BEZEL_OUTER, centre + BEZEL_OUTER);
        cairo_pattern_add_color_stop_rgb(ring, 0.0, BEZEL_LIGHT.r, BEZEL_LIGHT.g, BEZEL_LIGHT.b);
        cairo_pattern_add_color_stop_rgb(ring, 1.0, BEZEL_DARK.r, BEZEL_DARK.g, BEZEL_DARK.b);
        cairo_arc(cr, centre, centre, BEZEL_OUTER, 0.0, 2.0 * PI);
        cairo_set_source(cr, ring);
        cairo_fill(cr);
        cairo_pattern_destroy(ring);
        // Discs of falling size leave rings: the lit bezel from 163 to 152, a dark lip from 152 to
        // 150, then the opening. A dial of radius 148 laid on the same centre leaves 2 pixels of
        // the opening showing around it.
        cairo_arc(cr, centre, centre, BEZEL_INNER + 2.0, 0.0, 2.0 * PI);
        set_colour(cr, BEZEL_DARK);
        cairo_fill(cr);
        cairo_arc(cr, centre, centre, BEZEL_INNER, 0.0, 2.0 * PI);
        set_colour(cr, OPENING);
        cairo_fill(cr);

        // The screws sit inside the rounded lower corners: the left one at 30,309 is about 42
        // pixels from the corner's centre at 60,279, and with its radius of 10 stays within the
        // corner's 60.
        const double screw_y = CASE_BODY_HEIGHT - CASE_SCREW_INSET;
        screw_head(cr, CASE_SCREW_INSET, screw_y, CASE_SCREW_RADIUS, 35.0, SCREW_LIGHT, SCREW_DARK);
        screw_head(cr, CASE_WIDTH - CASE_SCREW_INSET, screw_y, CASE_SCREW_RADIUS, -20.0, SCREW_LIGHT, SCREW_DARK);
    });
}

// Takes an angle in degrees, not a value, and fills in the current colour. The long axis points at
// the pivot, so the shape turns with its place on the arc.
void diamond(cairo_t* cr, const DialScale& dial, double angle)
{
    const double a = angle * RAD;
    const double cx = dial.x_at_angle(angle, DIAMOND_CENTRE);
    const double cy = dial.y_at_angle(angle, DIAMOND_CENTRE);
    const double rx = std::cos(a), ry = std::sin(a); // along the radius
    // The radial direction turned by a quarter. At angle 0 the corners lie at 170,0 then 160,5.5
    // then 150,0 then 160,-5.5 from the pivot, which goes round the shape without crossing.
    const double tx = -ry, ty = rx; // across it
    cairo_move_to(cr, cx + rx * DIAMOND_HALF_LENGTH, cy + ry * DIAMOND_HALF_LENGTH);
    cairo_line_to(cr, cx + tx * DIAMOND_HALF_WIDTH, cy + ty * DIAMOND_HALF_WIDTH);
    cairo_line_to(cr, cx - rx * DIAMOND_HALF_LENGTH, cy - ry * DIAMOND_HALF_LENGTH);
    cairo_line_to(cr, cx - tx * DIAMOND_HALF_WIDTH, cy - ty * DIAMOND_HALF_WIDTH);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Paints the disc, the dark segment, the scale and its lettering, and last the bracket and dome.
// The disc is placed by the picture's centre, everything on it by the needle's pivot.
Picture face_picture(const DialScale& dial, Rgb disc, Rgb disc_rim)
{
    return draw_picture(FACE_SIZE, FACE_SIZE, [&](cairo_t* cr) {
        // The highlight's centre lies 29.6 pixels above the middle, with a radius of 44.4.
        // Together that is 74, well inside the disc's 148, so the gradient covers the whole disc.
        cairo_pattern_t* shade = cairo_pattern_create_radial(FACE_RADIUS, FACE_RADIUS * 0.8, FACE_RADIUS * 0.3,
                                                             FACE_RADIUS, FACE_RADIUS, FACE_RADIUS);
        cairo_pattern_add_color_stop_rgb(shade, 0.0, disc.r, disc.g, disc.b);
        cairo_pattern_add_color_stop_rgb(shade, 1.0, disc_rim.r, disc_rim.g, disc_rim.b);
        cairo_arc(cr, FACE_RADIUS, FACE_RADIUS, FACE_RADIUS, 0.0, 2.0 * PI);
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);

        // The dark segment along the lower rim.
        cairo_save(cr);
        cairo_arc(cr, FACE_RADIUS, FACE_RADIUS, FACE_RADIUS, 0.0, 2.0 * PI);
        cairo_clip(cr);
        // The rectangle is deliberately too large; the clip trims it to the part of the disc below
        // the chord.
        cairo_rectangle(cr, 0, dial.pivot_y() + RIM_SEGMENT_BELOW_PIVOT, FACE_SIZE, FACE_SIZE);
        set_colour(cr, RIM_SEGMENT);
        cairo_fill(cr);
        // Lifts the clip to the disc, which would otherwise apply to the scale as well.
        cairo_restore(cr);

        set_colour(cr, INK);
        const double empty = dial.angle(FUEL_EMPTY);
        const double full = dial.angle(FUEL_FULL);
        cairo_set_line_width(cr, ARC_WIDTH);
        // The angles are sorted because cairo_arc runs from the first to the second with rising
        // angle; a table that falls from empty to full would otherwise draw the long way round.
        cairo_arc(cr, dial.pivot_x(), dial.pivot_y(), ARC_RADIUS, std::min(empty, full) * RAD,
                  std::max(empty, full) * RAD);
        cairo_stroke(cr);
        // The end marks reuse the two angles already worked out, so diamonds, letters and arc ends
        // all agree.
        diamond(cr, dial, empty);
        diamond(cr, dial, full);
        draw_text_centered(cr, "E", dial.x_at_angle(empty, END_LETTER_RADIUS),
                           dial.y_at_angle(empty, END_LETTER_RADIUS), END_LETTER_SIZE, Font::condensed_bold_by_name);
        draw_text_centered(cr, "F", dial.x_at_angle(full, END_LETTER_RADIUS), dial.y_at_angle(full, END_LETTER_RADIUS),
                           END_LETTER_SIZE, Font::condensed_bold_by_name);
        for (const Fraction& fraction : FRACTIONS) {
            // The bar and its figure go through the same value, so both lie on one line from the
            // pivot, the figure inside the arc and the bar outside.
            radial_mark(cr, dial, fraction.value, BAR_INNER, BAR_OUTER, BAR_WIDTH);
            figure(cr, dial, fraction.value, FRACTION_RADIUS, fraction.text, FRACTION_SIZE,
                   Font::condensed_bold_by_name);
        }
        draw_text_centered(cr, "FUEL", dial.pivot_x(), dial.pivot_y() - LEGEND_RADIUS, LEGEND_SIZE,
                           Font::condensed_bold_by_name);

        // The bow-shaped bracket over the dome the needle turns in.
        const double up = -90.0;
        // A fresh path, so that no leftover point gets joined to the arc. Straight up is -90
        // degrees, and the bracket runs from -162 to -18.
        cairo_new_path(cr);
        cairo_arc(cr, dial.pivot_x(), dial.pivot_y(), BRACKET_OUTER, (up - BRACKET_SPAN) * RAD,
                  (up + BRACKET_SPAN) * RAD);
        // Going back along the inner radius closes the outline into a band 7 pixels wide; a second
        // forward arc would sweep the other way round the pivot.
        cairo_arc_negative(cr, dial.pivot_x(), dial.pivot_y(), BRACKET_INNER, (up + BRACKET_SPAN) * RAD,
                           (up - BRACKET_SPAN) * RAD);
        cairo_close_path(cr);
        set_colour(cr, BRACKET);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.0);
        set_colour(cr, BRACKET_EDGE);
        cairo_stroke(cr);

        // The dome ends at radius 22 and the bracket begins at 27, so 5 pixels of the disc show
        // between them.
        cairo_pattern_t* dome = cairo_pattern_create_radial(dial.pivot_x() - 6.0, dial.pivot_y() - 8.0, 2.0,
                                                            dial.pivot_x(), dial.pivot_y(), DOME_RADIUS);
        cairo_pattern_add_color_stop_rgb(dome, 0.0, DOME_LIGHT.r, DOME_LIGHT.g, DOME_LIGHT.b);
        cairo_pattern_add_color_stop_rgb(dome, 1.0, DOME.r, DOME.g, DOME.b);
        cairo_arc(cr, dial.pivot_x(), dial.pivot_y(), DOME_RADIUS, 0.0, 2.0 * PI);
        cairo_set_source(cr, dome);
        cairo_fill(cr);
        cairo_pattern_destroy(dome);
    });
}

// The bar fills whole pixels, so its edges stay sharp with no smoothing. It lies along 3 o'clock,
// the zero of the dial's angles.
Picture needle_picture(Rgb bar, Rgb highlight)
{
    return draw_picture(NEEDLE_WIDTH, NEEDLE_HEIGHT, [&](cairo_t* cr) {
        cairo_rectangle(cr, NEEDLE_BAR_START, 0, NEEDLE_WIDTH - NEEDLE_BAR_START, NEEDLE_HEIGHT);
        set_colour(cr, bar);
        cairo_fill(cr);
        // The whole-number division gives row 2, the middle of rows 0 to 4. A fractional 2.5 would
        // smear the highlight over two rows.
        cairo_rectangle(cr, NEEDLE_BAR_START, NEEDLE_HEIGHT / 2, NEEDLE_WIDTH - NEEDLE_BAR_START, 1);
        set_colour(cr, highlight);
        cairo_fill(cr);
    });
}

// Paints the picture panel inside the metal plate, 6 pixels in on each side: 281 by 98 pixels with
// corners of radius 7. It must follow the plate, which it covers, and come before the lettering.
void sky(cairo_t* cr)
{
    const double x0 = SKY_INSET, y0 = SKY_INSET;
    const double w = PLACARD_WIDTH - 2 * SKY_INSET, h = PLACARD_HEIGHT - 2 * SKY_INSET;
    const double r = PLATE_RADIUS - SKY_INSET / 2;
    cairo_new_path(cr);
    cairo_arc(cr, x0 + r, y0 + r, r, PI, 1.5 * PI);
    cairo_arc(cr, x0 + w - r, y0 + r, r, 1.5 * PI, 2.0 * PI);
    cairo_arc(cr, x0 + w - r, y0 + h - r, r, 0.0, 0.5 * PI);
    cairo_arc(cr, x0 + r, y0 + h - r, r, 0.5 * PI, PI);
    cairo_close_path(cr);
    cairo_save(cr);
    // The outline serves twice: as the clip that keeps the clouds inside the rounded corners, and
    // as the path of the gradient fill. The save before it lets the restore at the end remove the
    // clip.
    cairo_clip_preserve(cr);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y0, 0, y0 + h);
    cairo_pattern_add_color_stop_rgb(gradient, 0.0, SKY_TOP.r, SKY_TOP.g, SKY_TOP.b);
    cairo_pattern_add_color_stop_rgb(gradient, 0.55, SKY_MIDDLE.r, SKY_MIDDLE.g, SKY_MIDDLE.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1.0, SKY_BOTTOM.r, SKY_BOTTOM.g, SKY_BOTTOM.b);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    // Soft clouds: the picture behind the lettering is out of focus.
    struct Cloud {
        double x, y, radius, alpha;
    };
    // Positions are in placard pixels, not measured from the panel's corner. Some clouds run past
    // the panel's edge, such as the first, which spans x 6 to 74 and y -4 to 64.
    constexpr Cloud CLOUDS[] = {{40, 30, 34, 0.35}, {110, 22, 26, 0.25}, {215, 34, 38, 0.30},
                                {270, 70, 30, 0.25}, {70, 84, 40, 0.20}, {180, 90, 36, 0.22}};
    for (const Cloud& cloud : CLOUDS) {
        cairo_pattern_t* puff = cairo_pattern_create_radial(cloud.x, cloud.y, 0, cloud.x, cloud.y, cloud.radius);
        cairo_pattern_add_color_stop_rgba(puff, 0.0, 1.0, 0.96, 0.90, cloud.alpha);
        cairo_pattern_add_color_stop_rgba(puff, 1.0, 1.0, 0.96, 0.90, 0.0);
        cairo_set_source(cr, puff);
        // Painting the whole clip area is enough: the outer stop has alpha 0, and by default a
        // cairo gradient carries its end colour on, so nothing is added beyond the cloud's radius.
        cairo_paint(cr);
        cairo_pattern_destroy(puff);
    }
    cairo_restore(cr);
}

// Expects the knob to be painted already. The point reaches 34 pixels and the rounded tail 22 +
// 7.2 = 29.2, so the handle stays within the knob's radius of 36.
void lever_bar(cairo_t* cr, double direction)
{
    // A tapered handle across the knob, its point towards `direction` (-1
    // left, +1 right): drawn pointing left and mirrored for the right.
    cairo_save(cr);
    cairo_translate(cr, KNOB_X, KNOB_Y);
    // Moving the origin to the knob first makes the mirroring turn about its centre. For direction
    // +1 the x scale is -1, and the point drawn at -34 lands at +34.
    cairo_scale(cr, -direction, 1.0);
    const double tail_radius = LEVER_HALF_WIDTH * 0.8;
    cairo_new_path(cr);
    cairo_move_to(cr, -LEVER_REACH, 0.0);
    cairo_line_to(cr, 0.0, -LEVER_HALF_WIDTH);
    cairo_line_to(cr, LEVER_TAIL, -tail_radius);
    // A half circle from the upper edge through the far right to the lower edge, which rounds off
    // the tail.
    cairo_arc(cr, LEVER_TAIL, 0.0, tail_radius, -0.5 * PI, 0.5 * PI);
    cairo_line_to(cr, 0.0, LEVER_HALF_WIDTH);
    cairo_close_path(cr);
    // The bar's top face catches the light, its lower edge is in shadow.
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, -LEVER_HALF_WIDTH, 0, LEVER_HALF_WIDTH);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, LEVER_LIGHT.r, LEVER_LIGHT.g, LEVER_LIGHT.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, LEVER_DARK.r, LEVER_DARK.g, LEVER_DARK.b);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    // The path outlasts the restore because cairo does not keep it in the saved state, so the
    // outline below is stroked where the handle was filled, with the mirroring gone.
    cairo_restore(cr);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, LEVER_DARK);
    cairo_stroke(cr);
}

void lever_end_on(cairo_t* cr)
{
    // The lever's end towards the viewer: a short round stub in perspective.
    cairo_pattern_t* shade = cairo_pattern_create_radial(KNOB_X - 3.0, KNOB_Y - 3.0, 1.0, KNOB_X, KNOB_Y,
                                                         LEVER_END_RADIUS);
    // Brightened beyond the handle's light colour; the largest channel becomes 100 * 1.4 = 140 of
    // 255, still in range.
    cairo_pattern_add_color_stop_rgb(shade, 0.0, LEVER_LIGHT.r * 1.4, LEVER_LIGHT.g * 1.4, LEVER_LIGHT.b * 1.4);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, LEVER_DARK.r, LEVER_DARK.g, LEVER_DARK.b);
    cairo_arc(cr, KNOB_X, KNOB_Y, LEVER_END_RADIUS, 0.0, 2.0 * PI);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, LEVER_DARK);
    cairo_stroke(cr);
}

// The direction must have length 1, or the triangle changes size. It fills in the current colour.
void pointer(cairo_t* cr, double tip_x, double tip_y, double dx, double dy)
{
    // A small white triangle pointing along (dx, dy) at the tip.
    const double length = 7.0, half = 4.0;
    cairo_move_to(cr, tip_x, tip_y);
    // The base lies 7 pixels behind the tip and 4 to each side. For the tip 114.5,57.5 and
    // direction 1,0 its corners are 107.5,61.5 and 107.5,53.5.
    cairo_line_to(cr, tip_x - dx * length - dy * half, tip_y - dy * length + dx * half);
    cairo_line_to(cr, tip_x - dx * length + dy * half, tip_y - dy * length - dx * half);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The three placards share everything up to the knob; the lever goes on last, over it.
Picture placard_picture(Lever lever)
{
    return draw_picture(PLACARD_WIDTH, PLACARD_HEIGHT, [&](cairo_t* cr) {
        const double h = PLACARD_HEIGHT;
        cairo_new_path(cr);
        paint::rounded_rectangle(cr, 0.0, 0.0, PLACARD_WIDTH, PLACARD_HEIGHT, PLATE_RADIUS);
        cairo_pattern_t* metal = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgb(metal, 0.0, PLATE_LIGHT.r, PLATE_LIGHT.g, PLATE_LIGHT.b);
        cairo_pattern_add_color_stop_rgb(metal, 1.0, PLATE_DARK.r, PLATE_DARK.g, PLATE_DARK.b);
        cairo_set_source(cr, metal);
        cairo_fill(cr);
        cairo_pattern_destroy(metal);
        sky(cr);

        // Has to follow sky(), whose restore brings back the metal pattern as the source.
        set_colour(cr, LABEL);
        draw_text_centered(cr, "L.H MAIN", SIDE_LABEL_X, SIDE_LABEL_Y, SIDE_LABEL_SIZE, Font::condensed_bold_by_name);
        draw_text_centered(cr, "R.H MAIN", PLACARD_WIDTH - SIDE_LABEL_X, SIDE_LABEL_Y, SIDE_LABEL_SIZE,
                           Font::condensed_bold_by_name);
        draw_text_centered(cr, "CENTER", KNOB_X, CENTER_LABEL_Y, CENTER_LABEL_SIZE, Font::condensed_bold_by_name);
        // Each tip stops 3 pixels short of the knob, at x 114.5 and 192.5, and points inwards at
        // it.
        pointer(cr, KNOB_X - KNOB_RADIUS - POINTER_TIP_GAP, KNOB_Y, 1.0, 0.0);
        pointer(cr, KNOB_X + KNOB_RADIUS + POINTER_TIP_GAP, KNOB_Y, -1.0, 0.0);

        // The knob, with a soft shadow below and to the right.
        cairo_arc(cr, KNOB_X + 1.5, KNOB_Y + 2.0, KNOB_RADIUS + 0.5, 0.0, 2.0 * PI);
        // Painted before the knob, which hides all but a sliver: the shadow reaches x 191.5 and y
        // 96, the knob 189.5 and 93.5.
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.45);
        cairo_fill(cr);
        cairo_pattern_t* knob = cairo_pattern_create_radial(KNOB_X - 10.0, KNOB_Y - 12.0, 4.0, KNOB_X, KNOB_Y,
                                                            KNOB_RADIUS);
        cairo_pattern_add_color_stop_rgb(knob, 0.0, KNOB_LIGHT.r, KNOB_LIGHT.g, KNOB_LIGHT.b);
        cairo_pattern_add_color_stop_rgb(knob, 1.0, KNOB_DARK.r, KNOB_DARK.g, KNOB_DARK.b);
        cairo_arc(cr, KNOB_X, KNOB_Y, KNOB_RADIUS, 0.0, 2.0 * PI);
        cairo_set_source(cr, knob);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(knob);
        cairo_set_line_width(cr, 1.2);
        set_colour(cr, KNOB_DARK);
        cairo_stroke(cr);

        // Each value of Lever has its case and there is no default, so a new position needs its
        // own branch to get a handle.
        switch (lever) {
        case Lever::left:
            lever_bar(cr, -1.0);
            break;
        case Lever::end_on:
            lever_end_on(cr);
            break;
        case Lever::right:
            lever_bar(cr, 1.0);
            break;
        }
    });
}

} // namespace

// Registers the pictures by id. The positions in the gauge's list tie each one to its element, so
// the order of the calls here need not follow the list.
void draw_fuel(ModuleArt& art)
{
    auto id = [&](UINT32 position) { return art.element(GAUGE_NAME, position)->resource_id; };
    const DialScale dial = dial_scale(art, GAUGE_NAME, DAY_NEEDLE_POSITION, DAY_FACE_POSITION);
    // One number serves both axes, so the dial must lie as far from the top of the gauge as from
    // the left. A face at x 26 gives a centre of 26 + 148 = 174.
    const double dial_centre = art.element(GAUGE_NAME, DAY_FACE_POSITION)->position.x + FACE_RADIUS;
    art.add(id(CASE_POSITION), case_picture(dial_centre), Depth::palette8);
    art.add(id(DAY_FACE_POSITION), face_picture(dial, DAY_DISC, DAY_DISC_RIM), Depth::rgb24);
    art.add(id(DAY_NEEDLE_POSITION), needle_picture(DAY_NEEDLE, DAY_NEEDLE_LIGHT), Depth::palette8);
    art.add(id(NIGHT_FACE_POSITION), face_picture(dial, NIGHT_DISC, NIGHT_DISC_RIM), Depth::palette8);
    art.add(id(NIGHT_NEEDLE_POSITION), needle_picture(NIGHT_NEEDLE, NIGHT_NEEDLE_LIGHT), Depth::palette8);
    // The record gives the id of the first placard only; the other two take the next ids, so the
    // three must be consecutive and in the order left, centre, right.
    const UINT32 placard = id(PLACARD_POSITION);
    art.add(placard + 0, placard_picture(Lever::left), Depth::palette8);
    art.add(placard + 1, placard_picture(Lever::end_on), Depth::palette8);
    art.add(placard + 2, placard_picture(Lever::right), Depth::palette8);
}

} // namespace art::gauges2
