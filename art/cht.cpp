// Artwork of "Velkocht": the small case, the day and night dials lettered in
// hundreds of degrees, and the two needles.
#include <string>

#include "velkogauges2.h"

namespace art::gauges2 {

namespace {


// Draws the five pictures of one gauge: a case, two dials and two needles. draw_cht looks up the
// resource id of each element by its list position and hands the finished picture to ModuleArt
// under that id. Both dials share one DialScale, built from the day needle and the day dial, so
// the night marks fit the night needle only if its records have the same pivot offset and
// calibration table. The day and night pictures differ in colour alone.
constexpr const char* GAUGE_NAME = "Velkocht";
// List positions of the elements (the gauge's records give their bitmaps
// and places): the case, the night layer, the day layer.
constexpr UINT32 CASE_POSITION = 0;
constexpr UINT32 NIGHT_FACE_POSITION = 1;
constexpr UINT32 NIGHT_NEEDLE_POSITION = 2;
constexpr UINT32 DAY_FACE_POSITION = 3;
constexpr UINT32 DAY_NEEDLE_POSITION = 4;

// The case.
constexpr int CASE_SIZE = 150;
// 75.0 is the boundary between pixels 74 and 75, so the circles are symmetrical in the even-sized
// picture. The outer radius of 74.5 leaves half a pixel at each edge for smoothing.
constexpr double CASE_CENTRE = CASE_SIZE / 2.0;
constexpr double BEZEL_OUTER = 74.5;
constexpr double BEZEL_INNER = 66.0;

// The dial.
constexpr int FACE_SIZE = 130;
constexpr double FACE_RADIUS = FACE_SIZE / 2.0;
constexpr int SCALE_LOW = 100;
constexpr int SCALE_HIGH = 700;
constexpr int FIGURE_STEP = 100;
constexpr int SHORT_STEP = 50;
// This is more than the dial's own radius of 65: with the pivot at the dial's centre the marks
// would fall outside the picture.
constexpr double MARK_OUTER = 79.0; // radii from the pivot
constexpr double LONG_MARK_INNER = 65.0;
constexpr double SHORT_MARK_INNER = 71.0;
constexpr double LONG_MARK_WIDTH = 2.6;
constexpr double SHORT_MARK_WIDTH = 1.6;
constexpr double FIGURE_RADIUS = 55.0;
constexpr double FIGURE_SIZE = 12.5;
constexpr double UNIT_LEGEND_ABOVE_PIVOT = 33.0;
constexpr double UNIT_LEGEND_SIZE = 9.0;
constexpr double NAME_LEGEND_BELOW_PIVOT = 17.0;
constexpr double NAME_LEGEND_SIZE = 11.0;
constexpr double STUD_X = 22.0; // from the dial's left and right edges
constexpr double STUD_Y = 95.0;
constexpr double STUD_RADIUS = 3.5;

// The needles.
constexpr int NEEDLE_WIDTH = 84;
constexpr int NEEDLE_HEIGHT = 14;
constexpr double NEEDLE_PIVOT_X = 12.5; // the centre of pivot pixel 12,7
constexpr double NEEDLE_PIVOT_Y = 7.5;
constexpr double BLADE_ROOT_HALF_WIDTH = 2.6;
constexpr double BLADE_TIP_HALF_WIDTH = 0.6;
// Around the pivot at row 7.5 the hub spans 1.1 to 13.9 of the 14 rows; a radius above 6.5 would
// be cut off at the bottom.
constexpr double HUB_OUTER = 6.4;
constexpr double HUB_INNER = 2.8;

struct Palette {
    Rgb disc_centre;
    Rgb disc_rim;
    Rgb ink;
    Rgb stud;
};

constexpr Palette DAY = {rgb8(40, 48, 42), rgb8(24, 30, 26), rgb8(250, 250, 248), rgb8(150, 150, 154)};
constexpr Palette NIGHT = {rgb8(16, 17, 15), rgb8(9, 10, 9), rgb8(240, 230, 142), rgb8(80, 80, 70)};

constexpr Rgb CASE_LIGHT = rgb8(104, 88, 112);
constexpr Rgb CASE_DARK = rgb8(46, 36, 52);
constexpr Rgb OPENING = rgb8(12, 12, 14);
constexpr Rgb DAY_BLADE = rgb8(252, 252, 252);
constexpr Rgb DAY_HUB = rgb8(54, 54, 58);
constexpr Rgb NIGHT_BLADE = rgb8(242, 232, 140);
constexpr Rgb NIGHT_HUB = rgb8(4, 4, 4);

constexpr double PI = 3.14159265358979323846;

// Paints three discs over one another, largest first, so each leaves a ring of the one before:
// 74.5 to 68.5 is the bezel, 68.5 to 66 the bevel, and the rest the opening.
Picture case_picture()
{
    return draw_picture(CASE_SIZE, CASE_SIZE, [](cairo_t* cr) {
        cairo_pattern_t* ring = cairo_pattern_create_linear(0, 0, CASE_SIZE, CASE_SIZE);
        cairo_pattern_add_color_stop_rgb(ring, 0.0, CASE_LIGHT.r, CASE_LIGHT.g, CASE_LIGHT.b);
        cairo_pattern_add_color_stop_rgb(ring, 1.0, CASE_DARK.r, CASE_DARK.g, CASE_DARK.b);
        cairo_arc(cr, CASE_CENTRE, CASE_CENTRE, BEZEL_OUTER, 0.0, 2.0 * PI);
        cairo_set_source(cr, ring);
        cairo_fill(cr);
        // The context holds its own reference to the pattern, so this gives up just the one from
        // the create call.
        cairo_pattern_destroy(ring);
        // The ring's inner edge, shaded the other way, reads as a bevel.
        cairo_pattern_t* bevel = cairo_pattern_create_linear(0, 0, CASE_SIZE, CASE_SIZE);
        cairo_pattern_add_color_stop_rgb(bevel, 0.0, CASE_DARK.r, CASE_DARK.g, CASE_DARK.b);
        cairo_pattern_add_color_stop_rgb(bevel, 1.0, CASE_LIGHT.r, CASE_LIGHT.g, CASE_LIGHT.b);
        cairo_arc(cr, CASE_CENTRE, CASE_CENTRE, BEZEL_INNER + 2.5, 0.0, 2.0 * PI);
        cairo_set_source(cr, bevel);
        cairo_fill(cr);
        cairo_pattern_destroy(bevel);
        cairo_arc(cr, CASE_CENTRE, CASE_CENTRE, BEZEL_INNER, 0.0, 2.0 * PI);
        set_colour(cr, OPENING);
        cairo_fill(cr);
    });
}

Picture face_picture(const DialScale& dial, const Palette& palette)
{
    return draw_picture(FACE_SIZE, FACE_SIZE, [&](cairo_t* cr) {
        dial_disc(cr, FACE_RADIUS, palette.disc_centre, palette.disc_rim);

        set_colour(cr, palette.ink);
        // Steps through 100, 150 .. 700. Multiples of 100 get a long mark and a figure (300 is
        // lettered 3), and those between, such as 150, a short mark. Whole numbers keep the
        // remainder test and the last step exact.
        for (int value = SCALE_LOW; value <= SCALE_HIGH; value += SHORT_STEP) {
            if (value % FIGURE_STEP == 0) {
                radial_mark(cr, dial, value, LONG_MARK_INNER, MARK_OUTER, LONG_MARK_WIDTH);
                figure(cr, dial, value, FIGURE_RADIUS, std::to_string(value / FIGURE_STEP), FIGURE_SIZE,
                       Font::condensed_bold_by_name);
            } else {
                radial_mark(cr, dial, value, SHORT_MARK_INNER, MARK_OUTER, SHORT_MARK_WIDTH);
            }
        }
        draw_text_centered(cr, "\u00B0F \u00D7 100", dial.pivot_x(), dial.pivot_y() - UNIT_LEGEND_ABOVE_PIVOT,
                           UNIT_LEGEND_SIZE, Font::condensed_bold_by_name);
        draw_text_centered(cr, "CHT", dial.pivot_x(), dial.pivot_y() + NAME_LEGEND_BELOW_PIVOT, NAME_LEGEND_SIZE,
                           Font::condensed_bold_by_name);

        // The studs stand at x 22 and 130 - 22 = 108, mirrored about the dial's centre line.
        for (const double x : {STUD_X, FACE_SIZE - STUD_X}) {
            screw_head(cr, x, STUD_Y, STUD_RADIUS, 0.0, palette.stud, palette.disc_rim);
        }
    });
}

// The needle is drawn lying along 3 o'clock, the zero of the dial's angles. Its blade runs to the
// right edge, 84 - 12.5 = 71.5 pixels from the pivot, and so overlaps the long marks, which begin
// at 65.
Picture needle_picture(Rgb blade, Rgb hub)
{
    return draw_picture(NEEDLE_WIDTH, NEEDLE_HEIGHT, [&](cairo_t* cr) {
        cairo_move_to(cr, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y - BLADE_ROOT_HALF_WIDTH);
        cairo_line_to(cr, NEEDLE_WIDTH, NEEDLE_PIVOT_Y - BLADE_TIP_HALF_WIDTH);
        cairo_line_to(cr, NEEDLE_WIDTH, NEEDLE_PIVOT_Y + BLADE_TIP_HALF_WIDTH);
        cairo_line_to(cr, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y + BLADE_ROOT_HALF_WIDTH);
        cairo_close_path(cr);
        set_colour(cr, blade);
        cairo_fill(cr);
        // The ring-shaped hub; the dial shows through its middle.
        cairo_arc(cr, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, HUB_OUTER, 0.0, 2.0 * PI);
        set_colour(cr, hub);
        cairo_fill(cr);
        cairo_arc(cr, NEEDLE_PIVOT_X, NEEDLE_PIVOT_Y, HUB_INNER, 0.0, 2.0 * PI);
        // CLEAR erases to transparent whatever the source colour is, and takes the blade's root
        // inside the hole with it. OVER is put back so that later drawing would paint again.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    });
}

} // namespace

void draw_cht(ModuleArt& art)
{
    // The element is dereferenced at once, so the gauge must have one at each position asked for.
    auto id = [&](UINT32 position) { return art.element(GAUGE_NAME, position)->resource_id; };
    const DialScale dial = dial_scale(art, GAUGE_NAME, DAY_NEEDLE_POSITION, DAY_FACE_POSITION);
    art.add(id(CASE_POSITION), case_picture(), Depth::palette8);
    art.add(id(DAY_FACE_POSITION), face_picture(dial, DAY), Depth::palette8);
    art.add(id(DAY_NEEDLE_POSITION), needle_picture(DAY_BLADE, DAY_HUB), Depth::palette8);
    art.add(id(NIGHT_FACE_POSITION), face_picture(dial, NIGHT), Depth::palette8);
    art.add(id(NIGHT_NEEDLE_POSITION), needle_picture(NIGHT_BLADE, NIGHT_HUB), Depth::palette8);
}

} // namespace art::gauges2
