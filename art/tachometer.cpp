// The artwork of "Velkotachometer": the case, and in each layer the dial
// (with six see-through windows for the hour meter), the long needle, the
// digit strips, the hourglass strip and the drums' window masks.
#include <cmath>
#include <string>

#include "velkogauges1.h"

namespace art::gauges1 {

namespace {

// Builds the tachometer's pictures and stores them under the bitmap ids read from the gauge's own
// element records. The window mask is made once for both layers; the loop then completes one light
// at a time. Within a layer the drums' positions are turned into dial coordinates first, because
// the dial picture needs them to cut its windows, while the needle's record supplies the scale for
// the marks. The first and fifth drum records likewise place the digits on their strips. Case and
// needle come ready drawn from SharedPictures, which has to be filled beforehand.
constexpr const char* GAUGE = "Velkotachometer";

constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

// List positions within a layer (night 1-8, day 9-16).
constexpr UINT32 LAYER_SIZE = 8;
// The case stands outside both layers, so it is fetched through art.element directly, without the
// day offset.
constexpr UINT32 POS_CASE = 0;
constexpr UINT32 POS_FIRST_DRUM = 1; // drums 1 to 4 share one strip
constexpr UINT32 POS_FIFTH_DRUM = 5;
constexpr UINT32 POS_RUN_INDICATOR = 6;
constexpr UINT32 POS_DIAL = 7;
// Last part of its layer: 8 by night, 8 + 8 = 16 by day. LAYER_SIZE has to follow any change to
// this list, or the day lookups land on the wrong parts.
constexpr UINT32 POS_NEEDLE = 8;
constexpr UINT32 DRUM_COUNT = 6; // positions 1 to 6

// The dial picture.
constexpr int DIAL_SIZE = 296;
constexpr double DIAL_CENTRE = DIAL_SIZE / 2.0;
constexpr double DIAL_RADIUS = 147.5;

// Graduation, rpm: a mark every 100, a long one and a figure every 500.
constexpr double MARK_OUTER = 141.0;
constexpr double MAJOR_MARK_LENGTH = 18.0;
constexpr double MINOR_MARK_LENGTH = 9.0;
constexpr double MAJOR_MARK_WIDTH = 3.6;
constexpr double MINOR_MARK_WIDTH = 1.8;
constexpr int LAST_MARK = 3500;
constexpr int MINOR_STEP = 100;
constexpr int MAJOR_STEP = 500;
constexpr int FIGURE_DIVISOR = 100; // lettered in hundreds
constexpr double FIGURE_RADIUS = 107.0;
constexpr double FIGURE_SIZE = 24.0;

// The red line with its yellow tip, a little past 2000 rpm.
constexpr double RED_LINE_AT = 2100.0;
constexpr double RED_LINE_INNER = 116.0;
// Red ends and yellow begins at this one radius, so the two strokes meet without a gap. The yellow
// runs on to 144, 3 pixels beyond the ordinary marks.
constexpr double RED_LINE_TIP = 134.0; // where the yellow begins
constexpr double RED_LINE_OUTER = 144.0;
constexpr double RED_LINE_WIDTH = 4.0;

// The radial line at six o'clock, in the gap of the scale.
constexpr double SIX_O_CLOCK = 90.0; // degrees, clockwise from 3 o'clock
constexpr double SIX_LINE_INNER = 124.0;
constexpr double SIX_LINE_WIDTH = 3.0;

// The legends above the centre.
constexpr double LEGEND_RISE = 52.0;
constexpr double LEGEND_SIZE = 16.0;
constexpr double SUBLEGEND_RISE = 35.0;
constexpr double SUBLEGEND_SIZE = 11.0;

// The hour meter's windows: one over each drum element, see-through, on a
// plate a little darker than the dial.
constexpr int WINDOW_WIDTH = 24;
constexpr int WINDOW_HEIGHT = 26;
constexpr double PLATE_MARGIN = 3.0;
constexpr double PLATE_CORNER = 3.0;
constexpr double PLATE_SHADE = 0.6;

// The strips: one cell per whole value of the drum's range.
constexpr int STRIP_WIDTH = 24;
constexpr int DIGIT_STRIP_HEIGHT = 264;
// Ten cells of HOURGLASS_PITCH, 10 * 24 = 240; the three constants have to change together.
constexpr int HOURGLASS_STRIP_HEIGHT = 240;
constexpr int DIGITS = 11; // 0 to 9, then 0 again
constexpr int HOURGLASSES = 10;
constexpr double HOURGLASS_PITCH = 24.0;
constexpr double STRIP_FIGURE_SIZE = 19.0;
constexpr double HOURGLASS_HALF_WIDTH = 6.5;
constexpr double HOURGLASS_HALF_HEIGHT = 8.5;
constexpr double HOURGLASS_BAR = 2.0; // the top and bottom plates
constexpr double HOURGLASS_WAIST = 1.0;

// The window mask over a strip: a near-black field in a dark olive border.
constexpr int MASK_WIDTH = 26;
// Also enters the placing of the digits in digit_strip_picture, so a change here moves the figures
// along their strips.
constexpr int MASK_HEIGHT = 28;
constexpr int MASK_BORDER = 2;
constexpr uint8_t MASK_BORDER_RGB[3] = {66, 68, 34};

// The dark grounds belong to the strip of drums 1 to 4, the light ones to the fifth drum and the
// hourglasses. By day the dark strip's figures use DAY_INK, hence no constant for them here.
constexpr Rgb DAY_DRUM_DARK = rgb8(58, 58, 61);
constexpr Rgb DAY_DRUM_LIGHT = rgb8(204, 204, 200);
constexpr Rgb DAY_DRUM_DARK_FIGURES = rgb8(28, 28, 30);
constexpr Rgb NIGHT_DRUM_DARK = rgb8(18, 18, 15);
constexpr Rgb NIGHT_DRUM_FIGURES = rgb8(232, 232, 160);
constexpr Rgb NIGHT_DRUM_LIGHT = rgb8(164, 170, 112);
constexpr Rgb NIGHT_DRUM_DARK_FIGURES = rgb8(16, 16, 14);

// Only the corner is kept, since all six openings share WINDOW_WIDTH and WINDOW_HEIGHT.
struct Window {
    double x, y; // top left, dial picture pixels
};

// Paints from the ground up: disc, scale, red line, legends, plate. The openings come last,
// because they have to cut through both the plate and the disc beneath it.
Picture dial_picture(const DialScale& dial, const Window (&windows)[DRUM_COUNT], Light light)
{
    const DialColours colours = dial_colours(light, DAY_PURPLE_GREY);
    return draw_picture(DIAL_SIZE, DIAL_SIZE, [&](cairo_t* cr) {
        // The disc is centred on the picture, but the marks, figures and legends below are placed
        // from the needle's pivot, so the scale stays true to the needle even where the two points
        // differ.
        dial_disc(cr, DIAL_CENTRE, DIAL_CENTRE, DIAL_RADIUS, colours.ground);

        set_colour(cr, colours.ink);
        // Both ends are included: 36 marks, 8 of them long. The mark at 500 runs from radius 123
        // to 141, the one at 600 from 132 to 141.
        for (int v = 0; v <= LAST_MARK; v += MINOR_STEP) {
            const bool major = v % MAJOR_STEP == 0;
            radial_mark(cr, dial, v, MARK_OUTER - (major ? MAJOR_MARK_LENGTH : MINOR_MARK_LENGTH), MARK_OUTER,
                        major ? MAJOR_MARK_WIDTH : MINOR_MARK_WIDTH);
        }
        for (int v = 0; v <= LAST_MARK; v += MAJOR_STEP) {
            figure(cr, dial, v, FIGURE_RADIUS, std::to_string(v / FIGURE_DIVISOR), FIGURE_SIZE, Font::condensed_bold);
        }
        // This line belongs to no rpm value, so it is drawn from a plain angle instead of through
        // the scale. With y growing downward, 90 degrees points straight down from the pivot.
        const double a = SIX_O_CLOCK * RADIANS_PER_DEGREE;
        cairo_set_line_width(cr, SIX_LINE_WIDTH);
        cairo_move_to(cr, dial.pivot_x() + SIX_LINE_INNER * std::cos(a), dial.pivot_y() + SIX_LINE_INNER * std::sin(a));
        cairo_line_to(cr, dial.pivot_x() + MARK_OUTER * std::cos(a), dial.pivot_y() + MARK_OUTER * std::sin(a));
        cairo_stroke(cr);

        set_colour(cr, ARC_RED);
        radial_mark(cr, dial, RED_LINE_AT, RED_LINE_INNER, RED_LINE_TIP, RED_LINE_WIDTH);
        set_colour(cr, ARC_YELLOW);
        radial_mark(cr, dial, RED_LINE_AT, RED_LINE_TIP, RED_LINE_OUTER, RED_LINE_WIDTH);

        set_colour(cr, colours.ink);
        draw_text_centered(cr, "RPM", dial.pivot_x(), dial.pivot_y() - LEGEND_RISE, LEGEND_SIZE, Font::sans_bold);
        draw_text_centered(cr, "\u00D7 100", dial.pivot_x(), dial.pivot_y() - SUBLEGEND_RISE, SUBLEGEND_SIZE,
                           Font::condensed_bold);

        // The windows: a plate, then each opening cut through to the drums.
        const Window& first = windows[0];
        // The plate spans from the first window to the last, which relies on the drums standing in
        // one row, in list order from left to right. With windows[5].x 130 more than windows[0].x,
        // the plate is 130 + 24 + 6 = 160 wide.
        const Window& last = windows[DRUM_COUNT - 1];
        const double px = first.x - PLATE_MARGIN;
        const double py = first.y - PLATE_MARGIN;
        const double pw = last.x + WINDOW_WIDTH + PLATE_MARGIN - px;
        const double ph = WINDOW_HEIGHT + 2 * PLATE_MARGIN;
        // cairo_arc draws a line from any current point to its own start, so a leftover point
        // would add a spur to the plate. The same joining supplies the straight edges between the
        // four corners.
        cairo_new_path(cr);
        cairo_arc(cr, px + pw - PLATE_CORNER, py + PLATE_CORNER, PLATE_CORNER, -M_PI / 2, 0);
        cairo_arc(cr, px + pw - PLATE_CORNER, py + ph - PLATE_CORNER, PLATE_CORNER, 0, M_PI / 2);
        cairo_arc(cr, px + PLATE_CORNER, py + ph - PLATE_CORNER, PLATE_CORNER, M_PI / 2, M_PI);
        cairo_arc(cr, px + PLATE_CORNER, py + PLATE_CORNER, PLATE_CORNER, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        set_colour(cr, scaled(colours.ground, PLATE_SHADE));
        cairo_fill(cr);
        // CLEAR removes colour and alpha inside the filled path, leaving real holes instead of
        // dark paint.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        for (const Window& w : windows) {
            cairo_rectangle(cr, w.x, w.y, WINDOW_WIDTH, WINDOW_HEIGHT);
        }
        cairo_fill(cr);
        // Back to Cairo's default, so that anything drawn after this paints instead of erasing.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    });
}

// Figures 0 to 9 and 0, each where the host's strip mapping brings it under
// the centre of the drum's window.
Picture digit_strip_picture(const ELEMENT_MOVING_IMAGE& drum, Rgb ground, Rgb figures)
{
    return draw_picture(STRIP_WIDTH, DIGIT_STRIP_HEIGHT, [&](cairo_t* cr) {
        drum_ground(cr, STRIP_WIDTH, DIGIT_STRIP_HEIGHT, ground);
        set_colour(cr, figures);
        // The eleventh figure, k = 10, becomes 0 through k % 10, so the turn from 9 back to 0
        // finds its figure on the strip.
        for (int k = 0; k < DIGITS; ++k) {
            // The offset is where the mask's top edge meets the strip for value k; half the mask's
            // height, 14, leads on to its centre. Taking the range from the drum's own record
            // keeps figures and motion in step.
            const double y =
                velko::moving_offset(k, drum.y.min, drum.y.max, DIGIT_STRIP_HEIGHT, MASK_HEIGHT) + MASK_HEIGHT / 2.0;
            draw_text_centered(cr, std::to_string(k % 10), STRIP_WIDTH / 2.0, y, STRIP_FIGURE_SIZE,
                               Font::condensed_bold);
        }
    });
}

// Ten alike hourglasses, one every 24 pixels.
Picture hourglass_strip_picture(Rgb ground, Rgb ink)
{
    return draw_picture(STRIP_WIDTH, HOURGLASS_STRIP_HEIGHT, [&](cairo_t* cr) {
        drum_ground(cr, STRIP_WIDTH, HOURGLASS_STRIP_HEIGHT, ground);
        set_colour(cr, ink);
        const double x = STRIP_WIDTH / 2.0;
        for (int k = 0; k < HOURGLASSES; ++k) {
            // Centre of cell k: 12 for the first, 228 for the last. Each glass is 17 high, which
            // leaves 7 pixels of ground between neighbours.
            const double y = (k + 0.5) * HOURGLASS_PITCH;
            const double top = y - HOURGLASS_HALF_HEIGHT;
            const double bottom = y + HOURGLASS_HALF_HEIGHT;
            cairo_rectangle(cr, x - HOURGLASS_HALF_WIDTH, top, 2 * HOURGLASS_HALF_WIDTH, HOURGLASS_BAR);
            cairo_rectangle(cr, x - HOURGLASS_HALF_WIDTH, bottom - HOURGLASS_BAR, 2 * HOURGLASS_HALF_WIDTH,
                            HOURGLASS_BAR);
            cairo_fill(cr);
            // The glass is one pixel narrower than its plates on each side, so the plates stand
            // out beyond it.
            const double inset = HOURGLASS_HALF_WIDTH - 1.0;
            // Six points in order round the outline, narrowing to a waist 2 pixels wide at y.
            // Keeping the sides apart there makes it one shape rather than two triangles touching
            // at a point.
            cairo_move_to(cr, x - inset, top + HOURGLASS_BAR);
            cairo_line_to(cr, x + inset, top + HOURGLASS_BAR);
            cairo_line_to(cr, x + HOURGLASS_WAIST, y);
            cairo_line_to(cr, x + inset, bottom - HOURGLASS_BAR);
            cairo_line_to(cr, x - inset, bottom - HOURGLASS_BAR);
            cairo_line_to(cr, x - HOURGLASS_WAIST, y);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    });
}

Picture mask_picture()
{
    Picture mask = solid_picture(MASK_WIDTH, MASK_HEIGHT, MASK_BORDER_RGB[0], MASK_BORDER_RGB[1], MASK_BORDER_RGB[2]);
    for (int y = MASK_BORDER; y < MASK_HEIGHT - MASK_BORDER; ++y) {
        for (int x = MASK_BORDER; x < MASK_WIDTH - MASK_BORDER; ++x) {
            // Rows follow one another without padding, three bytes to a pixel: the first field
            // pixel, (2, 2), starts at byte (2 * 26 + 2) * 3 = 162.
            uint8_t* p = &mask.rgb[(size_t(y) * MASK_WIDTH + size_t(x)) * 3];
            p[0] = p[1] = p[2] = 1;
        }
    }
    return mask;
}

} // namespace

void draw_tachometer(ModuleArt& art, const SharedPictures& shared)
{
    art.add(art.element(GAUGE, POS_CASE)->resource_id, shared.round_case, Depth::palette8);
    const Picture mask = mask_picture();
    for (Light light : {Light::day, Light::night}) {
        const bool day = light == Light::day;
        auto element = [&](UINT32 position) { return layer_element(art, GAUGE, LAYER_SIZE, light, position); };
        auto drum = [&](UINT32 position) -> const ELEMENT_MOVING_IMAGE& {
            // The cast is unchecked, so it holds only for positions whose record is an
            // ELEMENT_MOVING_IMAGE; here it is used for 1, 5 and 6.
            return *reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(element(position));
        };
        const PELEMENT_HEADER dial = element(POS_DIAL);
        const PELEMENT_HEADER needle = element(POS_NEEDLE);

        Window windows[DRUM_COUNT];
        for (UINT32 i = 0; i < DRUM_COUNT; ++i) {
            // Subtracting the dial's position turns the drum's place into dial picture pixels: a
            // drum at x 150 over a dial at x 100 gets its window at 50.
            const PIXPOINT at = element(POS_FIRST_DRUM + i)->position;
            windows[i] = Window{double(at.x - dial->position.x), double(at.y - dial->position.y)};
        }
        art.add(dial->resource_id, dial_picture(DialScale(needle, dial->position, DIAL_BEYOND), windows, light),
                Depth::palette8);
        art.add(needle->resource_id, day ? shared.long_needle_day : shared.long_needle_night, Depth::palette8);

        const ELEMENT_MOVING_IMAGE& first = drum(POS_FIRST_DRUM);
        const ELEMENT_MOVING_IMAGE& fifth = drum(POS_FIFTH_DRUM);
        const ELEMENT_MOVING_IMAGE& indicator = drum(POS_RUN_INDICATOR);
        // One strip serves drums 1 to 4, placed by the first drum's range alone; the other three
        // read correctly only with the same range.
        art.add(first.header.resource_id,
                digit_strip_picture(first, day ? DAY_DRUM_DARK : NIGHT_DRUM_DARK,
                                    day ? DAY_INK : NIGHT_DRUM_FIGURES),
                Depth::palette8);
        art.add(fifth.header.resource_id,
                digit_strip_picture(fifth, day ? DAY_DRUM_LIGHT : NIGHT_DRUM_LIGHT,
                                    day ? DAY_DRUM_DARK_FIGURES : NIGHT_DRUM_DARK_FIGURES),
                Depth::palette8);
        art.add(indicator.header.resource_id,
                hourglass_strip_picture(day ? DAY_DRUM_LIGHT : NIGHT_DRUM_LIGHT,
                                        day ? DAY_DRUM_DARK_FIGURES : NIGHT_DRUM_DARK_FIGURES),
                Depth::palette8);
        // A strip's mask is stored under the id following the strip's own. Drums 2 to 4 need no
        // entry, as they share the first drum's strip.
        for (const ELEMENT_MOVING_IMAGE* strip : {&first, &fifth, &indicator}) {
            art.add(strip->header.resource_id + 1, mask, Depth::rgb24);
        }
    }
}

} // namespace art::gauges1
