// Artwork of "Velkowiskey": the compass housing, the day and night cards
// unrolled into strips, and the card window with its lubber bar.
#include <cctype>
#include <string>

#include "velkogauges2.h"

namespace art::gauges2 {

namespace {

// Bitmaps.
enum : UINT32 {
    // The ids are fixed here rather than read from the element records. Each card's window takes
    // the card's id plus one, as draw_wiskey adds it.
    BMP_WISKEY_HOUSING = 0x4000,
    BMP_WISKEY_DAY_CARD = 0x4003, // its window 0x4004
    BMP_WISKEY_NIGHT_CARD = 0x4007, // its window 0x4008
};

// The housing.
constexpr int HOUSING_WIDTH = 118;
constexpr int HOUSING_HEIGHT = 124;
constexpr double HOUSING_CENTRE_X = HOUSING_WIDTH / 2.0;
constexpr double HOUSING_CENTRE_Y = HOUSING_HEIGHT / 2.0;
constexpr double HOUSING_RADIUS = 58.5;
constexpr double HOUSING_RIM_WIDTH = 3.0;
constexpr double WINDOW_LEFT = 20.0; // the opening: x 20 .. 97, y 30 .. 81
constexpr double WINDOW_TOP = 30.0;
constexpr double WINDOW_RIGHT = 98.0;
constexpr double WINDOW_BOTTOM = 82.0;
constexpr double WINDOW_CORNER = 7.0;
constexpr double WINDOW_FRAME_WIDTH = 2.0;
// The bars coincide when the card window sits 58 - 36 = 22 pixels right of the housing's left
// edge; moving either bar means moving the other.
constexpr int LUBBER_LEFT = 58; // columns 58 .. 60, the card window's bar lies over it
constexpr int LUBBER_WIDTH = 3;
// Position and radius are in housing pixels; the differing slot angles keep the screws from
// looking alike.
struct Screw {
    double x, y, radius, slot_degrees;
};
constexpr Screw HOUSING_SCREWS[] = {
    {30.5, 21.0, 4.5, 30.0}, {87.5, 21.0, 4.5, -40.0}, {30.5, 103.0, 4.5, 75.0}, {87.5, 103.0, 4.5, 10.0},
    {10.0, 56.0, 3.2, 90.0}, {108.0, 56.0, 3.2, 60.0}, // beside the window
};
constexpr double INSCRIPTION_Y = 91.0;
constexpr double INSCRIPTION_SIZE = 7.5;

// The card: 1.6 pixels per degree, headings decreasing to the right, the mark
// of heading h at column 614 - 1.6 h (north at 614 and again at 38).
constexpr int CARD_WIDTH = 651;
constexpr int CARD_HEIGHT = 30;
// Marks come every 5 degrees, which makes 8 whole pixels, so each falls on a full column and keeps
// sharp edges.
constexpr double PIXELS_PER_DEGREE = 1.6;
constexpr int NORTH_COLUMN = 614;
constexpr int LONG_MARK_STEP = 10; // degrees
constexpr int SHORT_MARK_STEP = 5;
constexpr int FIGURE_STEP = 30;
// Heading -30 lies at column 662 and 390 at -10, just off either end of the strip; what falls
// outside the picture is clipped.
constexpr int FIRST_HEADING = -30; // the headings that reach onto the strip
constexpr int LAST_HEADING = 390;
constexpr int LONG_MARK_WIDTH = 3; // pixels, centred on the mark's column
constexpr int SHORT_MARK_WIDTH = 1;
constexpr int LONG_MARK_TOP = 15; // the marks fill the lower half
constexpr int SHORT_MARK_TOP = 21;
constexpr double FIGURE_Y = 7.5;
constexpr double FIGURE_SIZE = 14.5;
constexpr double LETTER_SIZE = 16.0;

// The card window.
constexpr int CARD_WINDOW_WIDTH = 75;
constexpr int CARD_WINDOW_BAR_LEFT = 36; // columns 36 .. 38
constexpr int CARD_WINDOW_BAR_WIDTH = 3;

constexpr Rgb HOUSING_LIGHT = rgb8(92, 92, 96);
constexpr Rgb HOUSING_DARK = rgb8(44, 44, 48);
constexpr Rgb HOUSING_RIM = rgb8(128, 128, 134);
constexpr Rgb WINDOW_FRAME = rgb8(26, 26, 28);
constexpr Rgb WINDOW_DARK = rgb8(10, 10, 12);
constexpr Rgb LUBBER = rgb8(206, 206, 202);
constexpr Rgb SCREW_LIGHT = rgb8(176, 176, 180);
constexpr Rgb SCREW_DARK = rgb8(60, 60, 64);
constexpr Rgb STAMP_LIGHT = rgb8(118, 118, 122);
constexpr Rgb STAMP_SHADOW = rgb8(30, 30, 32);
constexpr Rgb CARD_FIELD = rgb8(10, 10, 12);
constexpr Rgb DAY_CARD_INK = rgb8(248, 248, 246);
constexpr Rgb NIGHT_CARD_INK = rgb8(242, 232, 150);
// Nearly the colour of LUBBER, so the bar over the card matches the line painted on the housing.
constexpr uint8_t CARD_WINDOW_BAR_GREY = 206;
constexpr uint8_t NEAR_BLACK = 1;

constexpr double PI = 3.14159265358979323846;

Picture housing_picture()
{
    return draw_picture(HOUSING_WIDTH, HOUSING_HEIGHT, [](cairo_t* cr) {
        // The highlight sits up and left of the centre. Its small circle has to stay inside the
        // housing's, as it does here, for the shading to cover the whole disc.
        cairo_pattern_t* body = cairo_pattern_create_radial(HOUSING_CENTRE_X - 18.0, HOUSING_CENTRE_Y - 22.0, 6.0,
                                                            HOUSING_CENTRE_X, HOUSING_CENTRE_Y, HOUSING_RADIUS);
        cairo_pattern_add_color_stop_rgb(body, 0.0, HOUSING_LIGHT.r, HOUSING_LIGHT.g, HOUSING_LIGHT.b);
        cairo_pattern_add_color_stop_rgb(body, 1.0, HOUSING_DARK.r, HOUSING_DARK.g, HOUSING_DARK.b);
        cairo_arc(cr, HOUSING_CENTRE_X, HOUSING_CENTRE_Y, HOUSING_RADIUS, 0.0, 2.0 * PI);
        cairo_set_source(cr, body);
        cairo_fill(cr);
        cairo_pattern_destroy(body);
        // A stroke spreads half its width to each side of the path, so the path is drawn in by
        // 1.5: the rim covers radius 55.5 to 58.5 and ends flush with the body.
        cairo_arc(cr, HOUSING_CENTRE_X, HOUSING_CENTRE_Y, HOUSING_RADIUS - HOUSING_RIM_WIDTH / 2.0, 0.0, 2.0 * PI);
        cairo_set_line_width(cr, HOUSING_RIM_WIDTH);
        set_colour(cr, HOUSING_RIM);
        cairo_stroke(cr);

        // The window, radiused, in a dark frame.
        const double r = WINDOW_CORNER;
        cairo_new_path(cr);
        cairo_arc(cr, WINDOW_LEFT + r, WINDOW_TOP + r, r, PI, 1.5 * PI);
        cairo_arc(cr, WINDOW_RIGHT - r, WINDOW_TOP + r, r, 1.5 * PI, 2.0 * PI);
        cairo_arc(cr, WINDOW_RIGHT - r, WINDOW_BOTTOM - r, r, 0.0, 0.5 * PI);
        cairo_arc(cr, WINDOW_LEFT + r, WINDOW_BOTTOM - r, r, 0.5 * PI, PI);
        cairo_close_path(cr);
        set_colour(cr, WINDOW_DARK);
        // Keeps the path after filling, so the frame is stroked along the very same outline.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, WINDOW_FRAME_WIDTH);
        set_colour(cr, WINDOW_FRAME);
        cairo_stroke(cr);

        // Runs from y 31 to 81, between the inner edges of the frame, and is painted after the
        // window so that it lies on top.
        cairo_rectangle(cr, LUBBER_LEFT, WINDOW_TOP + WINDOW_FRAME_WIDTH / 2.0, LUBBER_WIDTH,
                        WINDOW_BOTTOM - WINDOW_TOP - WINDOW_FRAME_WIDTH);
        set_colour(cr, LUBBER);
        cairo_fill(cr);

        for (const Screw& screw : HOUSING_SCREWS) {
            screw_head(cr, screw.x, screw.y, screw.radius, screw.slot_degrees, SCREW_LIGHT, SCREW_DARK);
        }
        // The stamped inscription: a dark lower edge under lighter letters.
        set_colour(cr, STAMP_SHADOW);
        // The shadow goes first, 0.6 pixels right and down, so the light letters cover all but its
        // edge.
        draw_text_centered(cr, "VELKO", HOUSING_CENTRE_X + 0.6, INSCRIPTION_Y + 0.6, INSCRIPTION_SIZE,
                           Font::condensed_bold_by_name);
        set_colour(cr, STAMP_LIGHT);
        draw_text_centered(cr, "VELKO", HOUSING_CENTRE_X, INSCRIPTION_Y, INSCRIPTION_SIZE,
                           Font::condensed_bold_by_name);
    });
}

// The column of the mark of heading h.
double heading_column(int heading) { return NORTH_COLUMN - PIXELS_PER_DEGREE * heading; }

// Expects multiples of 10, since the last digit is dropped: 30 gives "3" and 330 gives "33".
std::string heading_label(int heading)
{
    // In C++ the remainder of a negative number is negative or zero, so a turn is added and the
    // remainder taken again: -30 becomes 330, 360 becomes 0 and 390 becomes 30.
    const int h = ((heading % 360) + 360) % 360;
    switch (h) {
    case 0:
        return "N";
    case 90:
        return "E";
    case 180:
        return "S";
    case 270:
        return "W";
    default:
        return std::to_string(h / 10);
    }
}

// Day and night cards differ in ink alone; marks and field are identical, so both strips read the
// same at any offset.
Picture card_picture(Rgb ink)
{
    return draw_picture(CARD_WIDTH, CARD_HEIGHT, [&](cairo_t* cr) {
        cairo_rectangle(cr, 0, 0, CARD_WIDTH, CARD_HEIGHT);
        set_colour(cr, CARD_FIELD);
        cairo_fill(cr);
        set_colour(cr, ink);
        for (int heading = FIRST_HEADING; heading <= LAST_HEADING; heading += SHORT_MARK_STEP) {
            const double column = heading_column(heading);
            const bool long_mark = heading % LONG_MARK_STEP == 0;
            const int width = long_mark ? LONG_MARK_WIDTH : SHORT_MARK_WIDTH;
            const int top = long_mark ? LONG_MARK_TOP : SHORT_MARK_TOP;
            // Integer division gives 1 for a long mark and 0 for a short one, centring both on
            // their column: heading 30 at column 566 fills 565 to 567.
            cairo_rectangle(cr, column - (width - 1) / 2, top, width, CARD_HEIGHT - top);
            cairo_fill(cr);
            if (heading % FIGURE_STEP == 0) {
                const std::string label = heading_label(heading);
                // Length alone can't tell a letter from a figure, as heading 30 is lettered "3";
                // the digit test keeps that one at FIGURE_SIZE.
                const bool letter = label.size() == 1 && !std::isdigit(static_cast<unsigned char>(label[0]));
                // The figure stands centred over the middle of its mark's column.
                draw_text_centered(cr, label, column + 0.5, FIGURE_Y, letter ? LETTER_SIZE : FIGURE_SIZE,
                                   Font::condensed_bold_by_name);
            }
        }
    });
}

Picture card_window_picture()
{
    Picture window = solid_picture(CARD_WINDOW_WIDTH, CARD_HEIGHT, NEAR_BLACK, NEAR_BLACK, NEAR_BLACK);
    for (int y = 0; y < CARD_HEIGHT; ++y) {
        for (int x = CARD_WINDOW_BAR_LEFT; x < CARD_WINDOW_BAR_LEFT + CARD_WINDOW_BAR_WIDTH; ++x) {
            // Three bytes to a pixel, rows without padding: the bar starts at byte 36 * 3 = 108 of
            // the first row, and each row is 225 bytes long.
            uint8_t* pixel = &window.rgb[size_t(y * CARD_WINDOW_WIDTH + x) * 3];
            pixel[0] = pixel[1] = pixel[2] = CARD_WINDOW_BAR_GREY;
        }
    }
    return window;
}

} // namespace

void draw_wiskey(ModuleArt& art)
{
    // The window doesn't depend on the light, so one picture is stored under both window ids.
    const Picture window = card_window_picture();
    art.add(BMP_WISKEY_HOUSING, housing_picture(), Depth::palette8);
    art.add(BMP_WISKEY_DAY_CARD, card_picture(DAY_CARD_INK), Depth::palette8);
    art.add(BMP_WISKEY_DAY_CARD + 1, window, Depth::palette8);
    art.add(BMP_WISKEY_NIGHT_CARD, card_picture(NIGHT_CARD_INK), Depth::palette8);
    art.add(BMP_WISKEY_NIGHT_CARD + 1, window, Depth::palette8);
}

} // namespace art::gauges2
