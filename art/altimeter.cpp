// The artwork of "Velkoaltimeter": the case, and in each layer the setting
// drum and its window, the dial (with the notch over the drum, the striped
// low-altitude sector and the setting knob), the low-altitude disc and the
// three pointers.
#include <algorithm>
#include <cmath>
#include <string>

#include "velkogauges1.h"

namespace art::gauges1 {

namespace {

constexpr const char* GAUGE = "Velkoaltimeter";

constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
constexpr double PIXEL_CENTRE = 0.5;

// List positions within a layer (night 1-6, day 7-12).
constexpr UINT32 LAYER_SIZE = 6;
constexpr UINT32 POS_CASE = 0;
constexpr UINT32 POS_SETTING_DRUM = 1;
constexpr UINT32 POS_DIAL = 2;
constexpr UINT32 POS_DISC = 3;
constexpr UINT32 POS_TEN_THOUSANDS = 4;
constexpr UINT32 POS_THOUSANDS = 5;
constexpr UINT32 POS_HUNDREDS = 6;

// The dial picture; it lies at 6,26 on the gauge, so the case opening's
// centre (gauge 174.5,174.5) is at 168.5,148.5.
constexpr int DIAL_WIDTH = 316;
constexpr int DIAL_HEIGHT = 323;
constexpr double DIAL_CENTRE_X = 168.5;
constexpr double DIAL_CENTRE_Y = 148.5;
constexpr double DIAL_RADIUS = 147.5;

// Graduation of the hundred-foot scale: a mark every 20 feet.
constexpr double MARK_OUTER = 142.0;
constexpr double MAJOR_MARK_LENGTH = 17.0;
constexpr double MINOR_MARK_LENGTH = 8.0;
constexpr double MAJOR_MARK_WIDTH = 3.6;
constexpr double MINOR_MARK_WIDTH = 1.6;
constexpr int MARK_STEP = 20;
constexpr int FIGURE_STEP = 100;
constexpr int TURN = 1000; // one turn of the hundred-foot pointer
constexpr double FIGURE_RADIUS = 111.0;
constexpr double FIGURE_SIZE = 30.0;
// The small legend beside the 0.
constexpr double UNIT_LEGEND_ANGLE = -76.0; // degrees, just right of the 0
constexpr double UNIT_LEGEND_RADIUS = 118.0;
constexpr double UNIT_LEGEND_SIZE = 8.5;
constexpr double UNIT_LEGEND_LEADING = 9.0;

// The darker centre, and its striped low-altitude sector. The sector lies
// where the disc's cutout is when the disc points at 0, a little wider than it.
constexpr double CENTRE_AREA_RADIUS = 88.0;
constexpr double CENTRE_AREA_SHADE = 0.62;
constexpr double STRIPES_INNER = 19.0;
constexpr double STRIPES_OUTER = 84.0; // within the disc's rim
constexpr double STRIPES_HALF_ANGLE = 30.0;
constexpr double STRIPE_WIDTH = 6.5;
constexpr Rgb DAY_STRIPE_DARK = rgb8(22, 22, 24);
constexpr Rgb DAY_STRIPE_LIGHT = rgb8(238, 238, 234);
constexpr Rgb NIGHT_STRIPE_DARK = rgb8(14, 14, 12);
constexpr Rgb NIGHT_STRIPE_LIGHT = rgb8(214, 196, 60);

// The notch over the setting drum: transparent from the picture's right
// edge in to x 256, rows 134 to 163 (gauge x 262 on, y 160 to 189).
constexpr int NOTCH_LEFT = 256;
constexpr int NOTCH_TOP = 134;
constexpr int NOTCH_HEIGHT = 30;
constexpr double NOTCH_FRAME = 2.5; // the lip around it
constexpr Rgb DAY_NOTCH_FRAME = rgb8(150, 156, 162);
constexpr Rgb NIGHT_NOTCH_FRAME = rgb8(70, 74, 60);

// The setting knob at the lower left, under its mouse areas (gauge x 23 to
// 100, y 277 to 344); its centre splits the down and up halves.
constexpr double KNOB_X = 44.5;
constexpr double KNOB_Y = 284.5;
constexpr double KNOB_RADIUS = 30.0;
constexpr int KNOB_TEETH = 40;
constexpr double KNOB_TOOTH_DEPTH = 1.8;
constexpr double KNOB_FACE_RADIUS = 21.0;
constexpr double KNOB_CAP_RADIUS = 6.0;
constexpr Rgb DAY_KNOB_LIGHT = rgb8(190, 192, 196);
constexpr Rgb DAY_KNOB_DARK = rgb8(62, 64, 70);
constexpr Rgb NIGHT_KNOB_LIGHT = rgb8(82, 84, 80);
constexpr Rgb NIGHT_KNOB_DARK = rgb8(26, 26, 24);

// The low-altitude disc, drawn pointing right, its cutout opposite.
constexpr int DISC_SIZE = 172;
constexpr double DISC_RADIUS = 85.5;
constexpr double CUTOUT_HALF_ANGLE = 28.0;
constexpr double CUTOUT_INNER = 21.0;
constexpr double DISC_LEGEND_RISE = 46.0; // above the pivot, when the disc points at 0
constexpr double DISC_LEGEND_LEADING = 14.0;
constexpr double DISC_LEGEND_SIZE = 11.0;
constexpr Rgb DAY_DISC = rgb8(52, 62, 72);

// The setting drum: figures 28.1 to 31.5, one per tenth; the window 49 x 29.
constexpr int SETTING_FIRST_TENTH = 281;
constexpr int SETTING_LAST_TENTH = 315;
constexpr int DAY_STRIP_WIDTH = 49;
constexpr int DAY_STRIP_HEIGHT = 1354;
constexpr int NIGHT_STRIP_WIDTH = 50;
constexpr int NIGHT_STRIP_HEIGHT = 1355;
constexpr int WINDOW_WIDTH = 49;
constexpr int WINDOW_HEIGHT = 29;
constexpr double STRIP_FIGURE_SIZE = 18.0;
constexpr double DASH_HALF_LENGTH = 5.0;
constexpr double DASH_WIDTH = 2.0;
constexpr Rgb DAY_DRUM_GROUND = rgb8(60, 60, 63);
constexpr Rgb DAY_DRUM_FIGURES = rgb8(214, 214, 208);

// The pointers, drawn pointing right; their pivots come from the records.
constexpr int HUNDREDS_WIDTH = 160;
constexpr int HUNDREDS_HEIGHT = 24;
constexpr int THOUSANDS_WIDTH = 125;
constexpr int THOUSANDS_HEIGHT = 28;
constexpr int TEN_THOUSANDS_WIDTH = 166;
constexpr int TEN_THOUSANDS_HEIGHT = 34;
constexpr Rgb DAY_HUB = rgb8(40, 44, 50);
constexpr Rgb NIGHT_HUB = rgb8(20, 20, 18);

struct PointerColours {
    Rgb blade;
    Rgb hub;
};

PointerColours pointer_colours(Light light)
{
    return light == Light::day ? PointerColours{DAY_INK, DAY_HUB} : PointerColours{NIGHT_INK, NIGHT_HUB};
}

// A needle's pivot in its own picture: the centre of its pivot pixel.
struct Pivot {
    double x, y;
};

Pivot needle_pivot(PELEMENT_HEADER needle)
{
    const auto* record = reinterpret_cast<const ELEMENT_NEEDLE*>(needle);
    return Pivot{record->needle_pivot.x + PIXEL_CENTRE, record->needle_pivot.y + PIXEL_CENTRE};
}

// A closed outline through the points (x along the pointer, half width off
// its axis), mirrored about the axis.
void mirrored_outline(cairo_t* cr, double axis_y, const double (*points)[2], int count)
{
    cairo_new_path(cr);
    for (int i = 0; i < count; ++i) {
        cairo_line_to(cr, points[i][0], axis_y - points[i][1]);
    }
    for (int i = count - 1; i >= 0; --i) {
        cairo_line_to(cr, points[i][0], axis_y + points[i][1]);
    }
    cairo_close_path(cr);
}

void hub(cairo_t* cr, Pivot p, double radius, Rgb colour)
{
    cairo_pattern_t* dome = cairo_pattern_create_radial(p.x - radius * 0.35, p.y - radius * 0.35, 0.5, p.x, p.y, radius);
    const Rgb lit = scaled(colour, 2.2);
    cairo_pattern_add_color_stop_rgb(dome, 0.0, std::min(lit.r, 1.0), std::min(lit.g, 1.0), std::min(lit.b, 1.0));
    cairo_pattern_add_color_stop_rgb(dome, 1.0, colour.r, colour.g, colour.b);
    cairo_new_path(cr);
    cairo_arc(cr, p.x, p.y, radius, 0, 2 * M_PI);
    cairo_set_source(cr, dome);
    cairo_fill(cr);
    cairo_pattern_destroy(dome);
}

// The hundred-foot pointer: long slim blade, counterweight tail.
constexpr double HUNDREDS_ROOT_HALF = 2.8;
constexpr double HUNDREDS_NECK_X = 146.0; // where the point begins
constexpr double HUNDREDS_NECK_HALF = 1.9;
constexpr double HUNDREDS_TIP_X = 159.5;
constexpr double HUNDREDS_TAIL_END = 6.0;
constexpr double HUNDREDS_TAIL_HALF = 4.0;
constexpr double HUNDREDS_HUB_RADIUS = 7.0;

Picture hundreds_picture(Light light, Pivot p)
{
    const PointerColours c = pointer_colours(light);
    return draw_picture(HUNDREDS_WIDTH, HUNDREDS_HEIGHT, [&](cairo_t* cr) {
        set_colour(cr, c.hub);
        cairo_rectangle(cr, HUNDREDS_TAIL_END, p.y - HUNDREDS_TAIL_HALF, p.x - HUNDREDS_TAIL_END,
                        2 * HUNDREDS_TAIL_HALF);
        cairo_fill(cr);
        const double blade[][2] = {{p.x, HUNDREDS_ROOT_HALF}, {HUNDREDS_NECK_X, HUNDREDS_NECK_HALF}, {HUNDREDS_TIP_X, 0}};
        mirrored_outline(cr, p.y, blade, 3);
        set_colour(cr, c.blade);
        cairo_fill(cr);
        hub(cr, p, HUNDREDS_HUB_RADIUS, c.hub);
    });
}

// The thousand-foot pointer: short broad blade with a pointed tip.
constexpr double THOUSANDS_ROOT_HALF = 3.5;
constexpr double THOUSANDS_SHOULDER_X = 96.0; // widest, then the point
constexpr double THOUSANDS_SHOULDER_HALF = 7.5;
constexpr double THOUSANDS_TIP_X = 124.5;
constexpr double THOUSANDS_TAIL_END = 12.0;
constexpr double THOUSANDS_TAIL_HALF = 5.0;
constexpr double THOUSANDS_HUB_RADIUS = 9.5;

Picture thousands_picture(Light light, Pivot p)
{
    const PointerColours c = pointer_colours(light);
    return draw_picture(THOUSANDS_WIDTH, THOUSANDS_HEIGHT, [&](cairo_t* cr) {
        set_colour(cr, c.hub);
        cairo_rectangle(cr, THOUSANDS_TAIL_END, p.y - THOUSANDS_TAIL_HALF, p.x - THOUSANDS_TAIL_END,
                        2 * THOUSANDS_TAIL_HALF);
        cairo_fill(cr);
        const double blade[][2] = {
            {p.x, THOUSANDS_ROOT_HALF}, {THOUSANDS_SHOULDER_X, THOUSANDS_SHOULDER_HALF}, {THOUSANDS_TIP_X, 0}};
        mirrored_outline(cr, p.y, blade, 3);
        set_colour(cr, c.blade);
        cairo_fill(cr);
        hub(cr, p, THOUSANDS_HUB_RADIUS, c.hub);
    });
}

// The ten-thousand-foot pointer: a thin shaft ending in a broad triangle.
constexpr double TEN_THOUSANDS_SHAFT_HALF = 1.3;
constexpr double TEN_THOUSANDS_TRIANGLE_BASE_X = 134.0;
constexpr double TEN_THOUSANDS_TRIANGLE_HALF = 14.0;
constexpr double TEN_THOUSANDS_TIP_X = 165.5;
constexpr double TEN_THOUSANDS_HUB_RADIUS = 10.5;

Picture ten_thousands_picture(Light light, Pivot p)
{
    const PointerColours c = pointer_colours(light);
    return draw_picture(TEN_THOUSANDS_WIDTH, TEN_THOUSANDS_HEIGHT, [&](cairo_t* cr) {
        set_colour(cr, c.blade);
        cairo_rectangle(cr, p.x, p.y - TEN_THOUSANDS_SHAFT_HALF, TEN_THOUSANDS_TRIANGLE_BASE_X - p.x + 1,
                        2 * TEN_THOUSANDS_SHAFT_HALF);
        cairo_fill(cr);
        cairo_move_to(cr, TEN_THOUSANDS_TRIANGLE_BASE_X, p.y - TEN_THOUSANDS_TRIANGLE_HALF);
        cairo_line_to(cr, TEN_THOUSANDS_TIP_X, p.y);
        cairo_line_to(cr, TEN_THOUSANDS_TRIANGLE_BASE_X, p.y + TEN_THOUSANDS_TRIANGLE_HALF);
        cairo_close_path(cr);
        cairo_fill(cr);
        hub(cr, p, TEN_THOUSANDS_HUB_RADIUS, c.hub);
    });
}

// The disc: its face, the wedge cut out opposite its pointing direction, and
// its legend, turned so that it reads upright while the disc points at 0.
Picture disc_picture(Light light, Pivot p, double zero_angle)
{
    const DialColours colours = dial_colours(light, DAY_DISC);
    return draw_picture(DISC_SIZE, DISC_SIZE, [&](cairo_t* cr) {
        dial_disc(cr, p.x, p.y, DISC_RADIUS, colours.ground);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_new_path(cr);
        cairo_arc(cr, p.x, p.y, DISC_RADIUS + 1, (180.0 - CUTOUT_HALF_ANGLE) * RADIANS_PER_DEGREE,
                  (180.0 + CUTOUT_HALF_ANGLE) * RADIANS_PER_DEGREE);
        cairo_arc_negative(cr, p.x, p.y, CUTOUT_INNER, (180.0 + CUTOUT_HALF_ANGLE) * RADIANS_PER_DEGREE,
                           (180.0 - CUTOUT_HALF_ANGLE) * RADIANS_PER_DEGREE);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

        cairo_save(cr);
        cairo_translate(cr, p.x, p.y);
        cairo_rotate(cr, -zero_angle * RADIANS_PER_DEGREE);
        set_colour(cr, colours.ink);
        draw_text_centered(cr, "RANGE", 0, -DISC_LEGEND_RISE, DISC_LEGEND_SIZE, Font::sans_bold);
        draw_text_centered(cr, "20,000 FT", 0, -DISC_LEGEND_RISE + DISC_LEGEND_LEADING, DISC_LEGEND_SIZE,
                           Font::sans_bold);
        cairo_restore(cr);
    });
}

// Black and white (by night yellow and black) stripes at 45 degrees over a
// sector about the pivot.
void striped_sector(cairo_t* cr, double cx, double cy, double centre_angle, Light light)
{
    const Rgb dark = light == Light::day ? DAY_STRIPE_DARK : NIGHT_STRIPE_DARK;
    const Rgb bright = light == Light::day ? DAY_STRIPE_LIGHT : NIGHT_STRIPE_LIGHT;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, STRIPES_OUTER, (centre_angle - STRIPES_HALF_ANGLE) * RADIANS_PER_DEGREE,
              (centre_angle + STRIPES_HALF_ANGLE) * RADIANS_PER_DEGREE);
    cairo_arc_negative(cr, cx, cy, STRIPES_INNER, (centre_angle + STRIPES_HALF_ANGLE) * RADIANS_PER_DEGREE,
                       (centre_angle - STRIPES_HALF_ANGLE) * RADIANS_PER_DEGREE);
    cairo_close_path(cr);
    cairo_clip(cr);
    set_colour(cr, dark);
    cairo_paint(cr);
    set_colour(cr, bright);
    const double reach = 2 * STRIPES_OUTER;
    for (double d = -reach; d < reach; d += 2 * STRIPE_WIDTH) {
        // A band between the lines x - y = d and x - y = d + width.
        cairo_move_to(cr, cx + d - reach, cy - reach);
        cairo_line_to(cr, cx + d + STRIPE_WIDTH - reach, cy - reach);
        cairo_line_to(cr, cx + d + STRIPE_WIDTH + reach, cy + reach);
        cairo_line_to(cr, cx + d + reach, cy + reach);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void knob(cairo_t* cr, Light light)
{
    const Rgb light_side = light == Light::day ? DAY_KNOB_LIGHT : NIGHT_KNOB_LIGHT;
    const Rgb dark_side = light == Light::day ? DAY_KNOB_DARK : NIGHT_KNOB_DARK;
    // The knurled rim.
    cairo_new_path(cr);
    for (int i = 0; i < 2 * KNOB_TEETH; ++i) {
        const double a = i * M_PI / KNOB_TEETH;
        const double r = i % 2 == 0 ? KNOB_RADIUS : KNOB_RADIUS - KNOB_TOOTH_DEPTH;
        cairo_line_to(cr, KNOB_X + r * std::cos(a), KNOB_Y + r * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_pattern_t* rim = cairo_pattern_create_linear(KNOB_X - KNOB_RADIUS, KNOB_Y - KNOB_RADIUS, KNOB_X + KNOB_RADIUS,
                                                       KNOB_Y + KNOB_RADIUS);
    cairo_pattern_add_color_stop_rgb(rim, 0.0, light_side.r, light_side.g, light_side.b);
    cairo_pattern_add_color_stop_rgb(rim, 1.0, dark_side.r, dark_side.g, dark_side.b);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    // Its face, dished: lit on the lower right.
    cairo_pattern_t* face = cairo_pattern_create_linear(KNOB_X - KNOB_FACE_RADIUS, KNOB_Y - KNOB_FACE_RADIUS,
                                                        KNOB_X + KNOB_FACE_RADIUS, KNOB_Y + KNOB_FACE_RADIUS);
    cairo_pattern_add_color_stop_rgb(face, 0.0, dark_side.r, dark_side.g, dark_side.b);
    cairo_pattern_add_color_stop_rgb(face, 1.0, light_side.r, light_side.g, light_side.b);
    cairo_new_path(cr);
    cairo_arc(cr, KNOB_X, KNOB_Y, KNOB_FACE_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    cairo_new_path(cr);
    cairo_arc(cr, KNOB_X, KNOB_Y, KNOB_CAP_RADIUS, 0, 2 * M_PI);
    set_colour(cr, dark_side);
    cairo_fill(cr);
}

Picture dial_picture(const DialScale& hundreds, const DialScale& disc, Light light)
{
    const DialColours colours = dial_colours(light, DAY_SLATE);
    return draw_picture(DIAL_WIDTH, DIAL_HEIGHT, [&](cairo_t* cr) {
        dial_disc(cr, DIAL_CENTRE_X, DIAL_CENTRE_Y, DIAL_RADIUS, colours.ground);
        const double cx = hundreds.pivot_x();
        const double cy = hundreds.pivot_y();

        // The darker centre under the disc, and the stripes that its cutout
        // lays bare at 0.
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, CENTRE_AREA_RADIUS, 0, 2 * M_PI);
        set_colour(cr, scaled(colours.ground, CENTRE_AREA_SHADE));
        cairo_fill(cr);
        striped_sector(cr, cx, cy, disc.angle(0) + 180.0, light);

        set_colour(cr, colours.ink);
        for (int v = 0; v < TURN; v += MARK_STEP) {
            const bool major = v % FIGURE_STEP == 0;
            radial_mark(cr, hundreds, v, MARK_OUTER - (major ? MAJOR_MARK_LENGTH : MINOR_MARK_LENGTH), MARK_OUTER,
                        major ? MAJOR_MARK_WIDTH : MINOR_MARK_WIDTH);
        }
        for (int v = 0; v < TURN; v += FIGURE_STEP) {
            figure(cr, hundreds, v, FIGURE_RADIUS, std::to_string(v / FIGURE_STEP), FIGURE_SIZE, Font::condensed_bold);
        }
        const double ux = cx + UNIT_LEGEND_RADIUS * std::cos(UNIT_LEGEND_ANGLE * RADIANS_PER_DEGREE);
        const double uy = cy + UNIT_LEGEND_RADIUS * std::sin(UNIT_LEGEND_ANGLE * RADIANS_PER_DEGREE);
        draw_text_centered(cr, "100", ux, uy - UNIT_LEGEND_LEADING / 2, UNIT_LEGEND_SIZE, Font::sans_bold);
        draw_text_centered(cr, "FEET", ux, uy + UNIT_LEGEND_LEADING / 2, UNIT_LEGEND_SIZE, Font::sans_bold);

        // The notch, with a lip around it on the dial.
        const double notch_width = DIAL_WIDTH - NOTCH_LEFT;
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_arc(cr, DIAL_CENTRE_X, DIAL_CENTRE_Y, DIAL_RADIUS, 0, 2 * M_PI);
        cairo_clip(cr);
        cairo_rectangle(cr, NOTCH_LEFT - NOTCH_FRAME, NOTCH_TOP - NOTCH_FRAME, notch_width + NOTCH_FRAME,
                        NOTCH_HEIGHT + 2 * NOTCH_FRAME);
        set_colour(cr, light == Light::day ? DAY_NOTCH_FRAME : NIGHT_NOTCH_FRAME);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, NOTCH_LEFT, NOTCH_TOP, notch_width, NOTCH_HEIGHT);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

        knob(cr, light);
    });
}

// The setting drum: each figure where the host's strip mapping brings it
// under the window's centre, a dash half-way between figures.
Picture strip_picture(const ELEMENT_MOVING_IMAGE& drum, int width, int height, Light light)
{
    const Rgb figures = light == Light::day ? DAY_DRUM_FIGURES : NIGHT_INK;
    auto centre = [&](double value) {
        return velko::moving_offset(value, drum.y.min, drum.y.max, height, WINDOW_HEIGHT) + WINDOW_HEIGHT / 2.0;
    };
    return draw_picture(width, height, [&](cairo_t* cr) {
        if (light == Light::day) {
            drum_ground(cr, width, height, DAY_DRUM_GROUND); // by night the case shows through
        }
        set_colour(cr, figures);
        const double x = WINDOW_WIDTH / 2.0;
        for (int tenth = SETTING_FIRST_TENTH; tenth <= SETTING_LAST_TENTH; ++tenth) {
            const double value = tenth / 10.0;
            const std::string text = std::to_string(tenth / 10) + "." + std::to_string(tenth % 10);
            draw_text_centered(cr, text, x, centre(value), STRIP_FIGURE_SIZE, Font::condensed_bold);
            if (tenth < SETTING_LAST_TENTH) {
                const double dash_y = (centre(value) + centre((tenth + 1) / 10.0)) / 2.0;
                cairo_rectangle(cr, x - DASH_HALF_LENGTH, dash_y - DASH_WIDTH / 2, 2 * DASH_HALF_LENGTH, DASH_WIDTH);
                cairo_fill(cr);
            }
        }
    });
}

} // namespace

void draw_altimeter(ModuleArt& art, const SharedPictures& shared)
{
    art.add(art.element(GAUGE, POS_CASE)->resource_id, shared.round_case, Depth::palette8);
    const Picture window = solid_picture(WINDOW_WIDTH, WINDOW_HEIGHT, 1, 1, 1);
    for (Light light : {Light::day, Light::night}) {
        auto element = [&](UINT32 position) { return layer_element(art, GAUGE, LAYER_SIZE, light, position); };
        const PELEMENT_HEADER drum = element(POS_SETTING_DRUM);
        const PELEMENT_HEADER dial = element(POS_DIAL);
        const PELEMENT_HEADER disc = element(POS_DISC);
        const PELEMENT_HEADER ten_thousands = element(POS_TEN_THOUSANDS);
        const PELEMENT_HEADER thousands = element(POS_THOUSANDS);
        const PELEMENT_HEADER hundreds = element(POS_HUNDREDS);

        const bool day = light == Light::day;
        art.add(drum->resource_id,
                strip_picture(*reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(drum),
                              day ? DAY_STRIP_WIDTH : NIGHT_STRIP_WIDTH, day ? DAY_STRIP_HEIGHT : NIGHT_STRIP_HEIGHT,
                              light),
                Depth::palette8);
        art.add(drum->resource_id + 1, window, Depth::rgb24);

        const DialScale disc_scale(disc, dial->position, DIAL_BEYOND);
        art.add(dial->resource_id, dial_picture(DialScale(hundreds, dial->position, DIAL_BEYOND), disc_scale, light),
                Depth::palette8);
        art.add(disc->resource_id, disc_picture(light, needle_pivot(disc), disc_scale.angle(0)), Depth::palette8);
        art.add(ten_thousands->resource_id, ten_thousands_picture(light, needle_pivot(ten_thousands)),
                Depth::palette8);
        art.add(thousands->resource_id, thousands_picture(light, needle_pivot(thousands)), Depth::palette8);
        art.add(hundreds->resource_id, hundreds_picture(light, needle_pivot(hundreds)), Depth::palette8);
    }
}

} // namespace art::gauges1
