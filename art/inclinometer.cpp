// Artwork of "Velkoinclinometer": the housing with its curved tube and
// scale, the ball texture and the window shaped like the tube's bore.
//
// The host draws the texture turned about its centre pixel, which it puts
// on the sprite's texture centre on the gauge, at 1/scale of its size; the
// ball, 78 texture pixels below the centre, so swings on an arc of 78/scale
// gauge pixels about that point. The bore, in the housing and in the window
// alike, follows that arc, read from the sprite's own record.
#include <cmath>

#include "velkogauges2.h"

namespace art::gauges2 {

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_INCLINOMETER_HOUSING = 0x5000,
    BMP_INCLINOMETER_BALL = 0x5003, // its window 0x5004
};

constexpr const char* GAUGE_NAME = "Velkoinclinometer";
constexpr UINT32 BALL_POSITION = 1;

// The housing.
constexpr int HOUSING_SIZE = 100;
constexpr double HOUSING_TOP_MIDDLE = 71.0; // the top edge, bowed down in the middle
constexpr double HOUSING_TOP_RISE = 15.0; // how much higher it stands at the sides
constexpr double HOUSING_CORNER = 6.0;
constexpr double HOUSING_BEVEL = 1.2;
constexpr double SCREW_INSET = 6.5;
constexpr double SCREW_RADIUS = 3.4;
constexpr double STAMP_X = 87.5;
constexpr double STAMP_Y = 64.0;
constexpr double STAMP_WIDTH = 4.5;
constexpr double STAMP_HEIGHT = 11.0;

// The tube, about the sprite's turning point (gauge pixels).
constexpr double BORE_HALF_WIDTH = 5.0; // either side of the ball's path
constexpr double BORE_END_DEGREES = 23.0; // the ball swings 20 degrees either way
constexpr double GLASS_WIDTH = 2.0;
constexpr double GLASS_HIGHLIGHT_WIDTH = 0.9;
constexpr double SCALE_DOT_BELOW_GLASS = 2.6;
constexpr double SCALE_FIGURE_BELOW_GLASS = 7.0;
constexpr double SCALE_DOT_RADIUS = 0.9;
constexpr double SCALE_FIGURE_SIZE = 6.5;
struct ScaleFigure {
    double offset; // pixels from the middle
    const char* text;
};
constexpr ScaleFigure SCALE_FIGURES[] = {{-32, "10"}, {-16, "5"}, {0, "0"}, {16, "5"}, {32, "10"}};

// The texture.
constexpr int TEXTURE_SIZE = 200;
constexpr double BALL_LEFT = 95.0; // columns 95 .. 104, rows 170 .. 186
constexpr double BALL_TOP = 170.0;
constexpr double BALL_WIDTH = 10.0;
constexpr double BALL_HEIGHT = 17.0;
constexpr double BALL_BELOW_CENTRE = 78.0; // texture pixels

// The window.
constexpr int WINDOW_WIDTH = 71;
constexpr int WINDOW_HEIGHT = 15;
constexpr int SEE_THROUGH_ROW = WINDOW_HEIGHT - 1; // a few pure black pixels at the bottom middle
constexpr int SEE_THROUGH_FIRST = 33;
constexpr int SEE_THROUGH_LAST = 37;
constexpr uint8_t NEAR_BLACK = 1;

constexpr Rgb HOUSING = rgb8(52, 52, 56);
constexpr Rgb HOUSING_EDGE_LIGHT = rgb8(104, 104, 110);
constexpr Rgb HOUSING_EDGE_DARK = rgb8(26, 26, 28);
constexpr Rgb GLASS = rgb8(150, 150, 156);
constexpr Rgb GLASS_HIGHLIGHT = rgb8(222, 222, 228);
constexpr Rgb LIQUID = rgb8(198, 190, 202);
constexpr Rgb BALL_LIGHT = rgb8(118, 118, 124);
constexpr Rgb BALL_DARK = rgb8(44, 44, 48);
constexpr Rgb SCALE_INK = rgb8(240, 240, 240);
constexpr Rgb SCREW_LIGHT = rgb8(160, 160, 166);
constexpr Rgb SCREW_DARK = rgb8(50, 50, 54);
constexpr Rgb STAMP = rgb8(84, 84, 90);

constexpr double PI = 3.14159265358979323846;
constexpr double RAD = PI / 180.0;

// The ball's path on the gauge: an arc about the texture centre.
struct Tube {
    double centre_x, centre_y; // gauge pixels, continuous
    double radius; // of the ball's path
    int window_x, window_y; // the window's top left on the gauge

    double x(double degrees, double r) const { return centre_x + r * std::sin(degrees * RAD); }
    double y(double degrees, double r) const { return centre_y + r * std::cos(degrees * RAD); }
    double middle_x() const { return centre_x; }

    // How far a gauge point lies from the bore's centre line (an arc ending
    // in round caps at +-BORE_END_DEGREES).
    double distance_from_path(double px, double py) const
    {
        const double dx = px - centre_x, dy = py - centre_y;
        const double degrees = std::atan2(dx, dy) / RAD; // 0 straight down, positive to the right
        if (std::fabs(degrees) <= BORE_END_DEGREES) {
            return std::fabs(std::hypot(dx, dy) - radius);
        }
        const double end = degrees > 0 ? BORE_END_DEGREES : -BORE_END_DEGREES;
        return std::hypot(px - x(end, radius), py - y(end, radius));
    }
    // The lower edge of the glass at a horizontal offset from the middle.
    double glass_bottom(double offset) const
    {
        const double r = radius + BORE_HALF_WIDTH + GLASS_WIDTH;
        return centre_y + std::sqrt(r * r - offset * offset);
    }
};

Tube tube_of(const ModuleArt& art)
{
    const auto* sprite = reinterpret_cast<const ELEMENT_SPRITE*>(art.element(GAUGE_NAME, BALL_POSITION));
    Tube tube;
    tube.centre_x = sprite->texture_center.x + 0.5;
    tube.centre_y = sprite->texture_center.y + 0.5;
    tube.radius = BALL_BELOW_CENTRE / double(sprite->texture_scale_y);
    tube.window_x = sprite->header.position.x;
    tube.window_y = sprite->header.position.y;
    return tube;
}

void tube_path(cairo_t* cr, const Tube& tube)
{
    // Cairo measures angles from 3 o'clock, clockwise: straight down is 90.
    cairo_new_path(cr);
    cairo_arc(cr, tube.centre_x, tube.centre_y, tube.radius, (90.0 - BORE_END_DEGREES) * RAD,
              (90.0 + BORE_END_DEGREES) * RAD);
}

double housing_top(double x, const Tube& tube)
{
    const double t = (x - tube.middle_x()) / (HOUSING_SIZE / 2.0);
    return HOUSING_TOP_MIDDLE - HOUSING_TOP_RISE * t * t;
}

// The housing's body and its tube, in gauge coordinates.
void draw_housing_body(cairo_t* cr, const Tube& tube)
{
    constexpr int STEPS = 50;
    const double bottom = HOUSING_SIZE;
    const double c = HOUSING_CORNER;
    cairo_new_path(cr);
    cairo_move_to(cr, 0.0, housing_top(0.0, tube));
    for (int i = 1; i <= STEPS; ++i) {
        const double x = HOUSING_SIZE * double(i) / STEPS;
        cairo_line_to(cr, x, housing_top(x, tube));
    }
    cairo_arc(cr, HOUSING_SIZE - c, bottom - c, c, 0.0, 0.5 * PI);
    cairo_arc(cr, c, bottom - c, c, 0.5 * PI, PI);
    cairo_close_path(cr);
    set_colour(cr, HOUSING);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, HOUSING_BEVEL);
    set_colour(cr, HOUSING_EDGE_DARK);
    cairo_stroke(cr);
    // A light edge along the top catches the light.
    cairo_move_to(cr, 1.0, housing_top(1.0, tube) + HOUSING_BEVEL);
    for (int i = 1; i < STEPS; ++i) {
        const double x = 1.0 + (HOUSING_SIZE - 2.0) * double(i) / STEPS;
        cairo_line_to(cr, x, housing_top(x, tube) + HOUSING_BEVEL);
    }
    set_colour(cr, HOUSING_EDGE_LIGHT);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);

    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    tube_path(cr, tube);
    cairo_set_line_width(cr, 2.0 * (BORE_HALF_WIDTH + GLASS_WIDTH));
    set_colour(cr, GLASS);
    cairo_stroke(cr);
    tube_path(cr, tube);
    cairo_set_line_width(cr, 2.0 * BORE_HALF_WIDTH);
    set_colour(cr, LIQUID);
    cairo_stroke(cr);
    // Light catches the upper wall of the glass.
    cairo_new_path(cr);
    cairo_arc(cr, tube.centre_x, tube.centre_y, tube.radius - BORE_HALF_WIDTH - GLASS_WIDTH / 2.0,
              (90.0 - BORE_END_DEGREES) * RAD, (90.0 + BORE_END_DEGREES) * RAD);
    cairo_set_line_width(cr, GLASS_HIGHLIGHT_WIDTH);
    set_colour(cr, GLASS_HIGHLIGHT);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// The whole housing in gauge coordinates: the window draws it too, so that
// its field joins the housing without a seam.
void draw_housing(cairo_t* cr, const Tube& tube)
{
    draw_housing_body(cr, tube);
    set_colour(cr, SCALE_INK);
    for (const ScaleFigure& figure : SCALE_FIGURES) {
        const double x = tube.middle_x() + figure.offset;
        const double glass = tube.glass_bottom(figure.offset);
        cairo_new_path(cr);
        cairo_arc(cr, x, glass + SCALE_DOT_BELOW_GLASS, SCALE_DOT_RADIUS, 0.0, 2.0 * PI);
        cairo_fill(cr);
        draw_text_centered(cr, figure.text, x, glass + SCALE_FIGURE_BELOW_GLASS, SCALE_FIGURE_SIZE,
                           Font::condensed_bold_by_name);
    }
    const double screw_y = HOUSING_SIZE - SCREW_INSET;
    screw_head(cr, SCREW_INSET, screw_y, SCREW_RADIUS, 40.0, SCREW_LIGHT, SCREW_DARK);
    screw_head(cr, HOUSING_SIZE - SCREW_INSET, screw_y, SCREW_RADIUS, -25.0, SCREW_LIGHT, SCREW_DARK);
    // The maker's stamp: a small upright plate.
    cairo_rectangle(cr, STAMP_X, STAMP_Y, STAMP_WIDTH, STAMP_HEIGHT);
    set_colour(cr, STAMP);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.6);
    set_colour(cr, HOUSING_EDGE_DARK);
    cairo_stroke(cr);
}

Picture housing_picture(const Tube& tube)
{
    return draw_picture(HOUSING_SIZE, HOUSING_SIZE, [&](cairo_t* cr) { draw_housing(cr, tube); });
}

Picture ball_texture_picture()
{
    return draw_picture(TEXTURE_SIZE, TEXTURE_SIZE, [](cairo_t* cr) {
        cairo_rectangle(cr, 0, 0, TEXTURE_SIZE, TEXTURE_SIZE);
        set_colour(cr, LIQUID);
        cairo_fill(cr);
        const double cx = BALL_LEFT + BALL_WIDTH / 2.0;
        const double cy = BALL_TOP + BALL_HEIGHT / 2.0;
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, BALL_WIDTH / 2.0, BALL_HEIGHT / 2.0);
        cairo_pattern_t* shade = cairo_pattern_create_radial(-0.35, -0.35, 0.05, 0.0, 0.0, 1.0);
        cairo_pattern_add_color_stop_rgb(shade, 0.0, BALL_LIGHT.r, BALL_LIGHT.g, BALL_LIGHT.b);
        cairo_pattern_add_color_stop_rgb(shade, 1.0, BALL_DARK.r, BALL_DARK.g, BALL_DARK.b);
        cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * PI);
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);
        cairo_restore(cr);
    });
}

Picture window_picture(const Tube& tube)
{
    Picture window = draw_picture(WINDOW_WIDTH, WINDOW_HEIGHT, [&](cairo_t* cr) {
        cairo_translate(cr, -tube.window_x, -tube.window_y);
        draw_housing(cr, tube);
    });
    // The bore, exactly near-black wherever a pixel's centre lies inside it,
    // so that the texture shows there and only there.
    for (int y = 0; y < WINDOW_HEIGHT; ++y) {
        for (int x = 0; x < WINDOW_WIDTH; ++x) {
            const double gx = tube.window_x + x + 0.5;
            const double gy = tube.window_y + y + 0.5;
            uint8_t* pixel = &window.rgb[size_t(y * WINDOW_WIDTH + x) * 3];
            if (tube.distance_from_path(gx, gy) <= BORE_HALF_WIDTH) {
                pixel[0] = pixel[1] = pixel[2] = NEAR_BLACK;
            }
        }
    }
    for (int x = SEE_THROUGH_FIRST; x <= SEE_THROUGH_LAST; ++x) {
        uint8_t* pixel = &window.rgb[size_t(SEE_THROUGH_ROW * WINDOW_WIDTH + x) * 3];
        pixel[0] = pixel[1] = pixel[2] = 0;
    }
    return window;
}

} // namespace

void draw_inclinometer(ModuleArt& art)
{
    const Tube tube = tube_of(art);
    art.add(BMP_INCLINOMETER_HOUSING, housing_picture(tube), Depth::palette8);
    art.add(BMP_INCLINOMETER_BALL, ball_texture_picture(), Depth::palette8);
    art.add(BMP_INCLINOMETER_BALL + 1, window_picture(tube), Depth::rgb24);
}

} // namespace art::gauges2
