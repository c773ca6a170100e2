// "Velkolowfuel": the low fuel pressure warning placard and its lamp. The
// lit lamp of the strip is the placard's lamp drawn again with its glass
// lit, placed so that at full travel it lies exactly over the unlit one.
#include <algorithm>
#include <cmath>

#include "velkoswitches.h"
#include "paint.h"

namespace art {

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_LOWFUEL_PLACARD = 0x2000,
    BMP_LOWFUEL_LAMP = 0x2100, // the strip
    BMP_LOWFUEL_WINDOW = 0x2101, // the strip's window
};

const char* const GAUGE_NAME = "Velkolowfuel";
constexpr UINT32 LAMP_POSITION = 1;

constexpr int PLACARD_W = 118;
constexpr int PLACARD_H = 153;
constexpr int STRIP_W = 80;
constexpr int STRIP_H = 160;
constexpr int WINDOW_W = 85;
constexpr int WINDOW_H = 80;

// The lamp covers placard columns 19 to 98 and rows 1 to 80.
constexpr double LAMP_X = 59.0;
constexpr double LAMP_Y = 41.0;
constexpr double LAMP_RADIUS = 40.0;
constexpr double GLASS_RADIUS = 27.0;

// The lettering: three lines of block capitals, each 16 rows high.
struct Line {
    const char* text;
    double top; // first row of the ink
};
constexpr Line LETTERING[] = {{"WARNING", 91}, {"LOW FUEL", 113}, {"PRESSURE", 135}};
constexpr double LETTER_HEIGHT = 16.0;
constexpr double CAP_HEIGHT_PER_EM = 0.729; // of the bold face
constexpr double LETTERING_MAX_W = 112.0; // a wider line is narrowed to this

using paint::Rgb;
using paint::add_stop;

// The lamp centred at x, y: a light bluish metal bezel with a ribbed rim
// around the glass, unlit purple-brown or lit amber.
void draw_lamp(cairo_t* cr, double x, double y, bool lit)
{
    cairo_pattern_t* bezel = cairo_pattern_create_linear(x - LAMP_RADIUS, y - LAMP_RADIUS, x + LAMP_RADIUS, y + LAMP_RADIUS);
    add_stop(bezel, 0, {232, 238, 246});
    add_stop(bezel, 0.55, {168, 180, 198});
    add_stop(bezel, 1, {104, 114, 134});
    cairo_arc(cr, x, y, LAMP_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, bezel);
    cairo_fill(cr);
    cairo_pattern_destroy(bezel);
    cairo_arc(cr, x, y, LAMP_RADIUS - 0.6, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgb(cr, 0.3, 0.33, 0.4);
    cairo_stroke(cr);

    // Ribs round the rim, for the fingers that turn the dimmer cap.
    cairo_set_line_width(cr, 1.0);
    for (int rib = 0; rib < 48; ++rib) {
        const double a = rib * M_PI / 24;
        cairo_move_to(cr, x + (LAMP_RADIUS - 6) * std::cos(a), y + (LAMP_RADIUS - 6) * std::sin(a));
        cairo_line_to(cr, x + (LAMP_RADIUS - 1.5) * std::cos(a), y + (LAMP_RADIUS - 1.5) * std::sin(a));
    }
    cairo_set_source_rgba(cr, 0.25, 0.28, 0.36, 0.45);
    cairo_stroke(cr);

    // The inner bevel, shaded the other way.
    cairo_pattern_t* bevel = cairo_pattern_create_linear(x - GLASS_RADIUS, y - GLASS_RADIUS, x + GLASS_RADIUS, y + GLASS_RADIUS);
    add_stop(bevel, 0, {96, 106, 126});
    add_stop(bevel, 1, {226, 232, 242});
    cairo_arc(cr, x, y, GLASS_RADIUS + 4, 0, 2 * M_PI);
    cairo_set_source(cr, bevel);
    cairo_fill(cr);
    cairo_pattern_destroy(bevel);

    // The glass, domed: a glow from the centre and a reflection at the upper left.
    cairo_pattern_t* glass = cairo_pattern_create_radial(x, y + 3, 2, x, y, GLASS_RADIUS);
    if (lit) {
        add_stop(glass, 0, {255, 246, 196});
        add_stop(glass, 0.35, {255, 196, 64});
        add_stop(glass, 0.8, {240, 138, 20});
        add_stop(glass, 1, {178, 82, 10});
    } else {
        add_stop(glass, 0, {104, 62, 74});
        add_stop(glass, 0.7, {74, 40, 52});
        add_stop(glass, 1, {42, 22, 30});
    }
    cairo_arc(cr, x, y, GLASS_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, glass);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);

    // Facets of the lens.
    cairo_set_line_width(cr, 0.8);
    for (int ring = 1; ring <= 3; ++ring) {
        cairo_arc(cr, x, y, GLASS_RADIUS * ring / 4.0, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.18 : 0.07);
        cairo_stroke(cr);
    }

    cairo_pattern_t* shine = cairo_pattern_create_radial(x - 9, y - 10, 1, x - 9, y - 10, 11);
    cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, lit ? 0.75 : 0.4);
    cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0);
    cairo_arc(cr, x - 9, y - 10, 11, 0, 2 * M_PI);
    cairo_set_source(cr, shine);
    cairo_fill(cr);
    cairo_pattern_destroy(shine);

    cairo_arc(cr, x, y, GLASS_RADIUS, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 0.18, 0.16, 0.2);
    cairo_stroke(cr);
}

Picture placard_picture()
{
    Canvas canvas(PLACARD_W, PLACARD_H);
    cairo_t* cr = canvas.cr();
    draw_lamp(cr, LAMP_X, LAMP_Y, false);

    // All three lines narrowed alike, so that the widest fits the placard.
    const double size = LETTER_HEIGHT / CAP_HEIGHT_PER_EM;
    double widest = 0;
    for (const Line& line : LETTERING) {
        widest = std::max(widest, text_width(cr, line.text, size, true));
    }
    const double narrowing = std::min(1.0, LETTERING_MAX_W / widest);
    for (const Line& line : LETTERING) {
        cairo_save(cr);
        cairo_translate(cr, PLACARD_W / 2.0, line.top + LETTER_HEIGHT / 2);
        cairo_scale(cr, narrowing, 1.0);
        cairo_set_source_rgb(cr, 0.82, 0.82, 0.84);
        draw_text_centered(cr, line.text, 0, 0, size, true);
        cairo_restore(cr);
    }
    return canvas.picture();
}

// The strip: empty above, the lit lamp below. At full travel strip row 80
// lies on placard row 0 and strip column c on placard column (the lamp
// element's x) + c.
Picture strip_picture(const ModuleArt& art)
{
    const PELEMENT_HEADER lamp = art.element(GAUGE_NAME, LAMP_POSITION);
    Canvas canvas(STRIP_W, STRIP_H);
    cairo_t* cr = canvas.cr();
    cairo_translate(cr, -lamp->position.x, STRIP_H - WINDOW_H - lamp->position.y);
    draw_lamp(cr, LAMP_X, LAMP_Y, true);
    return canvas.picture();
}

} // namespace

void draw_lowfuel(ModuleArt& art)
{
    art.add(BMP_LOWFUEL_PLACARD, placard_picture(), Depth::palette8);
    art.add(BMP_LOWFUEL_LAMP, strip_picture(art), Depth::palette8);
    art.add(BMP_LOWFUEL_WINDOW, solid_picture(WINDOW_W, WINDOW_H, 1, 1, 1), Depth::rgb24);
}

} // namespace art
