// Artwork of "Velkomanpress": the shared round case and long needles, and
// the day and night dials graduated 10 to 70.
#include <string>

#include "velkogauges2.h"

namespace art::gauges2 {

namespace {


constexpr const char* GAUGE_NAME = "Velkomanpress";
// List positions of the elements (the gauge's records give their bitmaps
// and places): the case, the night layer, the day layer.
constexpr UINT32 CASE_POSITION = 0;
// These values are passed to art.element as they stand, so they must follow the order of the
// gauge's element list. A shifted number would put a picture under another element's bitmap.
constexpr UINT32 NIGHT_FACE_POSITION = 1;
constexpr UINT32 NIGHT_NEEDLE_POSITION = 2;
constexpr UINT32 DAY_FACE_POSITION = 3;
constexpr UINT32 DAY_NEEDLE_POSITION = 4;

constexpr int FACE_SIZE = 296;
// Half of 296 is 148, which bounds the radii below: the longest mark, the red line, ends at 145.
constexpr double FACE_RADIUS = FACE_SIZE / 2.0;

// The scale, in dial units; one mark for each unit.
constexpr int SCALE_LOW = 10;
constexpr int SCALE_HIGH = 70;
// Both steps are tested against whole units from zero, so figures fall on 10, 20 and so on up to
// 70, and half marks on 15, 25 up to 65.
constexpr int FIGURE_STEP = 10;
constexpr int HALF_STEP = 5;

// Radii from the pivot.
constexpr double MARK_OUTER = 142.0;
constexpr double UNIT_MARK_INNER = 133.0;
constexpr double HALF_MARK_INNER = 128.0;
constexpr double FIGURE_MARK_INNER = 121.0;
constexpr double UNIT_MARK_WIDTH = 1.6;
constexpr double HALF_MARK_WIDTH = 2.2;
constexpr double FIGURE_MARK_WIDTH = 3.4;
constexpr double FIGURE_RADIUS = 103.0;
constexpr double FIGURE_SIZE = 26.0;
// The bands share their outer radius with the marks and begin at 135, outside the 133 where the
// shortest mark starts, so each mark crosses the full depth of the colour.
constexpr double ARC_INNER = 135.0;
constexpr double ARC_OUTER = 142.0;
constexpr double RED_LINE_INNER = 119.0;
constexpr double RED_LINE_OUTER = 145.0;
constexpr double RED_LINE_WIDTH = 3.6;
constexpr double LEGEND_FIRST_LINE = 36.0; // below the pivot
constexpr double LEGEND_SECOND_LINE = 54.0;
constexpr double LEGEND_SIZE = 15.0;
constexpr double RIM_SHADOW_WIDTH = 4.0;

// The coloured ranges, in dial units.
constexpr double GREEN_FROM = 15.0;
constexpr double GREEN_TO = 33.0;
constexpr double YELLOW_TO = 35.0;
// Equal to YELLOW_TO, so the line closes the yellow band.
constexpr double RED_LINE = 35.0;

// DAY and NIGHT fill these members by position, so reordering them swaps colours without a compile
// error.
struct Palette {
    Rgb disc_centre;
    Rgb disc_rim;
    Rgb ink; // marks, figures, legend
    Rgb green;
    Rgb yellow;
    Rgb red;
};

constexpr Palette DAY = {rgb8(70, 62, 76), rgb8(46, 40, 52), rgb8(250, 250, 250),
                         rgb8(44, 170, 64), rgb8(236, 200, 40), rgb8(158, 18, 24)};
constexpr Palette NIGHT = {rgb8(18, 17, 20), rgb8(10, 10, 12), rgb8(238, 232, 156),
                           rgb8(22, 88, 34), rgb8(132, 112, 20), rgb8(104, 14, 16)};

constexpr double PI = 3.14159265358979323846;

// One routine serves both lightings: geometry comes from the dial and colours from the palette.
// Later strokes cover earlier ones, so the order is disc, shadow, bands, ink, red line.
Picture face_picture(const DialScale& dial, const Palette& palette)
{
    return draw_picture(FACE_SIZE, FACE_SIZE, [&](cairo_t* cr) {
        dial_disc(cr, FACE_RADIUS, palette.disc_centre, palette.disc_rim);
        // A faint shadow of the bezel on the dial's edge.
        cairo_arc(cr, FACE_RADIUS, FACE_RADIUS, FACE_RADIUS - RIM_SHADOW_WIDTH / 2.0, 0.0, 2.0 * PI);
        // The stroke straddles its path at radius 146, so it covers 144 to 148 and ends flush with
        // the disc's edge.
        cairo_set_line_width(cr, RIM_SHADOW_WIDTH);
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.35);
        cairo_stroke(cr);

        set_colour(cr, palette.green);
        arc_band(cr, dial, GREEN_FROM, GREEN_TO, ARC_INNER, ARC_OUTER);
        set_colour(cr, palette.yellow);
        // Yellow starts at GREEN_TO, so moving that limit leaves neither gap nor overlap.
        arc_band(cr, dial, GREEN_TO, YELLOW_TO, ARC_INNER, ARC_OUTER);

        set_colour(cr, palette.ink);
        for (int unit = SCALE_LOW; unit <= SCALE_HIGH; ++unit) {
            // Multiples of 10 are also multiples of 5, so this test must come first: 20 gets a
            // figure, 25 a half mark, 26 a unit mark.
            if (unit % FIGURE_STEP == 0) {
                radial_mark(cr, dial, unit, FIGURE_MARK_INNER, MARK_OUTER, FIGURE_MARK_WIDTH);
                figure(cr, dial, unit, FIGURE_RADIUS, std::to_string(unit), FIGURE_SIZE, Font::condensed_bold_by_name);
            } else if (unit % HALF_STEP == 0) {
                radial_mark(cr, dial, unit, HALF_MARK_INNER, MARK_OUTER, HALF_MARK_WIDTH);
            } else {
                radial_mark(cr, dial, unit, UNIT_MARK_INNER, MARK_OUTER, UNIT_MARK_WIDTH);
            }
        }
        draw_text_centered(cr, "MANIFOLD", dial.pivot_x(), dial.pivot_y() + LEGEND_FIRST_LINE, LEGEND_SIZE,
                           Font::condensed_bold_by_name);
        draw_text_centered(cr, "PRESSURE", dial.pivot_x(), dial.pivot_y() + LEGEND_SECOND_LINE, LEGEND_SIZE,
                           Font::condensed_bold_by_name);

        set_colour(cr, palette.red);
        // Drawn last because 35 also carries a half mark, 2.2 wide from 128 to 142, which this
        // wider and longer line hides.
        radial_mark(cr, dial, RED_LINE, RED_LINE_INNER, RED_LINE_OUTER, RED_LINE_WIDTH);
    });
}

} // namespace

void draw_manpress(ModuleArt& art)
{
    auto id = [&](UINT32 position) { return art.element(GAUGE_NAME, position)->resource_id; };
    // The scale is read from the day layer and used for both faces, so their marks coincide.
    const DialScale dial = dial_scale(art, GAUGE_NAME, DAY_NEEDLE_POSITION, DAY_FACE_POSITION);
    art.add(id(CASE_POSITION), round_case_picture(), Depth::palette8);
    art.add(id(DAY_FACE_POSITION), face_picture(dial, DAY), Depth::palette8);
    art.add(id(DAY_NEEDLE_POSITION), long_needle_picture(Light::day), Depth::palette8);
    art.add(id(NIGHT_FACE_POSITION), face_picture(dial, NIGHT), Depth::palette8);
    art.add(id(NIGHT_NEEDLE_POSITION), long_needle_picture(Light::night), Depth::palette8);
}

} // namespace art::gauges2
