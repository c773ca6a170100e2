// "Velkoswitches": the switches and breakers panel and its toggle pictures.
// The switch places are where the icons of the switch panel's records sit:
// each toggle picture is drawn over the panel at its icon's position.
#include <cmath>
#include <cstdint>

#include "velkoswitches.h"
#include "paint.h"

namespace art {

namespace {

// Bitmaps.
enum : UINT32 {
    BMP_SWITCHES_PANEL = 0x1000,
    BMP_TOGGLE_DOWN = 0x1100,
    BMP_TOGGLE_UP = 0x1101,
    BMP_FLAPS_DOWN = 0x1200, // lever down, towards UP: the same picture as BMP_TOGGLE_DOWN
    BMP_FLAPS_CENTRE = 0x1201,
    BMP_FLAPS_UP = 0x1202, // lever up, towards DOWN and HALF: the same picture as BMP_TOGGLE_UP
};

const char* const GAUGE_NAME = "Velkoswitches";

constexpr int PANEL_W = 583;
constexpr int PANEL_H = 267;
constexpr int TOGGLE_W = 39;
constexpr int TOGGLE_H = 61;

// The three plates, in panel pixels (inclusive first, exclusive last).
struct Plate {
    double x0, y0, x1, y1;
};
constexpr Plate UPPER_PLATE = {0, 0, 583, 113};
constexpr Plate LOWER_LEFT_PLATE = {1, 152, 218, 267};
constexpr Plate LOWER_RIGHT_PLATE = {256, 154, 582, 267};

// Rows of the lettering and the breakers, relative to the top of a switch place.
constexpr double HEADING_SIZE = 9.0;
constexpr double LABEL_SIZE = 7.5;
constexpr double ON_ABOVE = 8.0; // centre of ON above the place's top row
constexpr double OFF_BELOW = 5.0; // centre of OFF below the place's bottom row
constexpr double NAME_BELOW = 12.5; // centre of the switch's name below the place's bottom row
constexpr double BREAKER_CENTRE_DOWN = 26.0; // breaker centre below the top of the switch row
constexpr double BREAKER_LABEL_DOWN = 52.0; // breaker lettering below the top of the switch row

constexpr double BREAKER_BEZEL_RADIUS = 14.0; // corner radius of the hexagon
constexpr double BREAKER_BUTTON_RADIUS = 8.5;
constexpr double BLANK_RADIUS = 10.0;

// Upper plate: the switch row's top (the FUEL, PITOT and FLAPS icons sit at y 33).
constexpr double UPPER_ROW_TOP = 33;
// Lower plates: the BATT, ALT, MAIN, NAV and PANEL icons sit at y 185.
constexpr double LOWER_ROW_TOP = 185;

// A breaker: its centre's x, its rating and its lettering ("" for none).
struct Breaker {
    double x;
    const char* rating;
    const char* label;
};

constexpr Breaker UPPER_BREAKERS[] = {
    {92, "25", "ALT"}, {182, "5", "START"}, {290, "2", "FUEL"}, {398, "2", "PITOT"},
    {438, "1", "MAIN"}, {478, "5", ""},   {550, "10", "FLAPS"},
};
constexpr double UPPER_BLANK_X = 137;
constexpr double UPPER_FIELD_LINE_X = 516.5; // divides off the FLAPS breaker's field

constexpr Breaker LOWER_LEFT_BREAKERS[] = {{33, "25", "BATT"}, {185, "5", "STALL WARN"}};
constexpr Breaker LOWER_RIGHT_BREAKERS[] = {{385, "5", "NAV"}, {500, "25", "PANEL"}};
constexpr double LOWER_RIGHT_BLANK_X = 548;
// The blank in the gap under the upper plate, between the two lower plates.
constexpr double GAP_BLANK_X = 237;
constexpr double GAP_BLANK_Y = 211;

// Where the heading of the lower right plate sits.
constexpr double FLIGHT_LIGHTS_X = 368;
constexpr double FLIGHT_LIGHTS_Y = 166;

using paint::Rgb;
using paint::set;
using paint::add_stop;
using paint::rounded_rectangle;

const Rgb LETTERING = {236, 238, 240};
const Rgb PLATE_LIGHT = {128, 142, 156};
const Rgb PLATE_DARK = {92, 106, 122};

// A small deterministic random source for the weathering: the same panel on
// every run.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next() // 0 <= result < 1
    {
        state_ = state_ * 1664525u + 1013904223u;
        return double(state_ >> 8) / double(1u << 24);
    }

private:
    uint32_t state_;
};

void label(cairo_t* cr, const char* text, double x, double y, double size = LABEL_SIZE)
{
    set(cr, LETTERING);
    draw_text_centered(cr, text, x, y, size, true);
}

void draw_rivet(cairo_t* cr, double x, double y)
{
    cairo_pattern_t* head = cairo_pattern_create_radial(x - 1, y - 1, 0.3, x, y, 3.0);
    add_stop(head, 0, {214, 220, 226});
    add_stop(head, 1, {84, 94, 106});
    cairo_arc(cr, x, y, 3.0, 0, 2 * M_PI);
    cairo_set_source(cr, head);
    cairo_fill(cr);
    cairo_pattern_destroy(head);
}

// A plate of weathered blue-grey sheet metal with bevelled edges, scuffs
// and a rivet in each corner.
void draw_plate(cairo_t* cr, const Plate& plate, uint32_t seed)
{
    const double w = plate.x1 - plate.x0;
    const double h = plate.y1 - plate.y0;
    cairo_save(cr);
    rounded_rectangle(cr, plate.x0, plate.y0, w, h, 4);
    cairo_pattern_t* base = cairo_pattern_create_linear(plate.x0, plate.y0, plate.x0 + w * 0.3, plate.y1);
    add_stop(base, 0, PLATE_LIGHT);
    add_stop(base, 1, PLATE_DARK);
    cairo_set_source(cr, base);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(base);
    cairo_clip(cr);

    // Weathering: faint blotches and fine horizontal brush marks.
    Noise noise(seed);
    for (int i = 0; i < int(w * h / 400); ++i) {
        const double x = plate.x0 + noise.next() * w;
        const double y = plate.y0 + noise.next() * h;
        const double r = 2 + noise.next() * 9;
        const bool lighter = noise.next() < 0.5;
        cairo_pattern_t* spot = cairo_pattern_create_radial(x, y, 0, x, y, r);
        cairo_pattern_add_color_stop_rgba(spot, 0, lighter ? 1 : 0.1, lighter ? 1 : 0.12, lighter ? 1 : 0.16, 0.07);
        cairo_pattern_add_color_stop_rgba(spot, 1, 0, 0, 0, 0);
        cairo_set_source(cr, spot);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(spot);
    }
    cairo_set_line_width(cr, 0.6);
    for (int i = 0; i < int(w * h / 250); ++i) {
        const double x = plate.x0 + noise.next() * w;
        const double y = plate.y0 + noise.next() * h;
        const double len = 4 + noise.next() * 22;
        const bool lighter = noise.next() < 0.6;
        cairo_set_source_rgba(cr, lighter ? 1 : 0, lighter ? 1 : 0.02, lighter ? 1 : 0.05, 0.06 + noise.next() * 0.05);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + len, y + (noise.next() - 0.5) * 1.2);
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Bevel: lit upper and left edges, shaded lower and right edges.
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, plate.x0 + 1.5, plate.y1 - 4);
    cairo_line_to(cr, plate.x0 + 1.5, plate.y0 + 1.5);
    cairo_line_to(cr, plate.x1 - 4, plate.y0 + 1.5);
    set(cr, {190, 202, 214}, 0.8);
    cairo_stroke(cr);
    cairo_move_to(cr, plate.x1 - 1.5, plate.y0 + 4);
    cairo_line_to(cr, plate.x1 - 1.5, plate.y1 - 1.5);
    cairo_line_to(cr, plate.x0 + 4, plate.y1 - 1.5);
    set(cr, {44, 52, 64}, 0.9);
    cairo_stroke(cr);

    const double inset = 6.0;
    draw_rivet(cr, plate.x0 + inset, plate.y0 + inset);
    draw_rivet(cr, plate.x1 - inset, plate.y0 + inset);
    draw_rivet(cr, plate.x0 + inset, plate.y1 - inset);
    draw_rivet(cr, plate.x1 - inset, plate.y1 - inset);
}

// A hexagonal bezel around a round red-pink push button with its rating.
void draw_breaker(cairo_t* cr, double x, double y, const char* rating)
{
    // The bezel's shadow on the plate, then the bezel.
    for (int pass = 0; pass < 2; ++pass) {
        const double dx = pass == 0 ? 1.5 : 0;
        cairo_new_path(cr);
        for (int corner = 0; corner < 6; ++corner) {
            const double a = M_PI / 6 + corner * M_PI / 3;
            cairo_line_to(cr, x + dx + BREAKER_BEZEL_RADIUS * std::cos(a), y + dx + BREAKER_BEZEL_RADIUS * std::sin(a));
        }
        cairo_close_path(cr);
        if (pass == 0) {
            cairo_set_source_rgba(cr, 0.1, 0.12, 0.16, 0.5);
            cairo_fill(cr);
        } else {
            cairo_pattern_t* bezel = cairo_pattern_create_linear(x - 12, y - 12, x + 12, y + 12);
            add_stop(bezel, 0, {240, 242, 244});
            add_stop(bezel, 1, {150, 156, 164});
            cairo_set_source(cr, bezel);
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(bezel);
            cairo_set_line_width(cr, 0.8);
            set(cr, {90, 96, 106});
            cairo_stroke(cr);
        }
    }
    // The hole the button stands in, then the button, domed and lit from the upper left.
    cairo_arc(cr, x, y, BREAKER_BUTTON_RADIUS + 1.3, 0, 2 * M_PI);
    set(cr, {60, 56, 62});
    cairo_fill(cr);
    cairo_pattern_t* button = cairo_pattern_create_radial(x - 3, y - 3, 1, x, y, BREAKER_BUTTON_RADIUS);
    add_stop(button, 0, {246, 150, 160});
    add_stop(button, 0.6, {214, 82, 100});
    add_stop(button, 1, {150, 44, 60});
    cairo_arc(cr, x, y, BREAKER_BUTTON_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, button);
    cairo_fill(cr);
    cairo_pattern_destroy(button);
    set(cr, {255, 255, 255});
    draw_text_centered(cr, rating, x, y, rating[1] != '\0' ? 7.5 : 8.5, true);
}

// A dark round plug in an unused hole.
void draw_blank(cairo_t* cr, double x, double y)
{
    cairo_arc(cr, x + 1, y + 1, BLANK_RADIUS + 1, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.1, 0.12, 0.16, 0.5);
    cairo_fill(cr);
    cairo_pattern_t* rim = cairo_pattern_create_linear(x - BLANK_RADIUS, y - BLANK_RADIUS, x + BLANK_RADIUS, y + BLANK_RADIUS);
    add_stop(rim, 0, {30, 32, 36});
    add_stop(rim, 1, {122, 130, 140});
    cairo_arc(cr, x, y, BLANK_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    cairo_pattern_t* face = cairo_pattern_create_radial(x - 2, y - 2, 1, x, y, BLANK_RADIUS - 1.5);
    add_stop(face, 0, {70, 72, 78});
    add_stop(face, 1, {28, 30, 34});
    cairo_arc(cr, x, y, BLANK_RADIUS - 1.5, 0, 2 * M_PI);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
}

// A breaker with its lettering below it; a two-word label takes two lines.
void draw_labelled_breaker(cairo_t* cr, const Breaker& breaker, double row_top)
{
    draw_breaker(cr, breaker.x, row_top + BREAKER_CENTRE_DOWN, breaker.rating);
    const std::string text = breaker.label;
    const size_t space = text.find(' ');
    if (space == std::string::npos) {
        label(cr, breaker.label, breaker.x, row_top + BREAKER_LABEL_DOWN);
    } else {
        label(cr, text.substr(0, space).c_str(), breaker.x, row_top + BREAKER_LABEL_DOWN - 4.5);
        label(cr, text.substr(space + 1).c_str(), breaker.x, row_top + BREAKER_LABEL_DOWN + 4.5);
    }
}

// The place of a switch: the hole its nut screws into, with the lettering
// above and below. The toggle picture itself is the icon drawn over it.
void draw_switch_place(cairo_t* cr, PELEMENT_HEADER icon, const char* above_1, const char* above_2,
                       const char* below_1, const char* below_2)
{
    const double x = icon->position.x + TOGGLE_W / 2.0;
    const double top = icon->position.y;
    const double bottom = top + TOGGLE_H;
    const double cy = top + TOGGLE_H / 2.0;
    cairo_arc(cr, x + 1, cy + 1, 16, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.08, 0.1, 0.14, 0.45);
    cairo_fill(cr);
    cairo_arc(cr, x, cy, 15.5, 0, 2 * M_PI);
    cairo_pattern_t* washer = cairo_pattern_create_linear(x - 15, cy - 15, x + 15, cy + 15);
    add_stop(washer, 0, {186, 194, 204});
    add_stop(washer, 1, {96, 104, 116});
    cairo_set_source(cr, washer);
    cairo_fill(cr);
    cairo_pattern_destroy(washer);

    if (above_2 == nullptr) {
        label(cr, above_1, x, top - ON_ABOVE);
    } else {
        label(cr, above_1, x, top - ON_ABOVE - 8.5);
        label(cr, above_2, x, top - ON_ABOVE);
    }
    label(cr, below_1, x, bottom + OFF_BELOW);
    label(cr, below_2, x, bottom + NAME_BELOW);
}

void draw_two_position_place(cairo_t* cr, const ModuleArt& art, UINT32 position, const char* name)
{
    draw_switch_place(cr, art.element(GAUGE_NAME, position), "ON", nullptr, "OFF", name);
}

Picture panel_picture(const ModuleArt& art)
{
    Canvas canvas(PANEL_W, PANEL_H);
    cairo_t* cr = canvas.cr();

    draw_plate(cr, UPPER_PLATE, 0x5157C4E5u);
    draw_plate(cr, LOWER_LEFT_PLATE, 0x0BA77E21u);
    draw_plate(cr, LOWER_RIGHT_PLATE, 0x11647A11u);

    // Upper plate.
    label(cr, "SWITCHES AND BREAKERS", PANEL_W / 2.0, 10, HEADING_SIZE);
    cairo_set_line_width(cr, 1.0);
    set(cr, LETTERING, 0.85);
    cairo_move_to(cr, UPPER_FIELD_LINE_X, UPPER_PLATE.y0 + 18);
    cairo_line_to(cr, UPPER_FIELD_LINE_X, UPPER_PLATE.y1 - 8);
    cairo_stroke(cr);
    draw_switch_place(cr, art.element(GAUGE_NAME, 8), "DOWN", "HALF", "UP", "FLAPS");
    draw_two_position_place(cr, art, 5, "FUEL");
    draw_two_position_place(cr, art, 4, "PITOT");
    for (const Breaker& breaker : UPPER_BREAKERS) {
        draw_labelled_breaker(cr, breaker, UPPER_ROW_TOP);
    }
    draw_blank(cr, UPPER_BLANK_X, UPPER_ROW_TOP + BREAKER_CENTRE_DOWN);

    // Lower left plate.
    draw_two_position_place(cr, art, 7, "BATT");
    draw_two_position_place(cr, art, 6, "ALT");
    for (const Breaker& breaker : LOWER_LEFT_BREAKERS) {
        draw_labelled_breaker(cr, breaker, LOWER_ROW_TOP);
    }

    // Lower right plate.
    label(cr, "FLIGHT LIGHTS", FLIGHT_LIGHTS_X, FLIGHT_LIGHTS_Y, HEADING_SIZE);
    draw_two_position_place(cr, art, 1, "MAIN");
    draw_two_position_place(cr, art, 3, "NAV");
    draw_two_position_place(cr, art, 2, "PANEL");
    for (const Breaker& breaker : LOWER_RIGHT_BREAKERS) {
        draw_labelled_breaker(cr, breaker, LOWER_ROW_TOP);
    }
    draw_blank(cr, LOWER_RIGHT_BLANK_X, LOWER_ROW_TOP + BREAKER_CENTRE_DOWN);

    draw_blank(cr, GAP_BLANK_X, GAP_BLANK_Y);
    return canvas.picture();
}

// ---------------------------------------------------------------------------
// The toggle switch, seen from the front
// ---------------------------------------------------------------------------

enum class Lever { down, up, end_on };

constexpr double NUT_X = TOGGLE_W / 2.0;
constexpr double NUT_Y = TOGGLE_H / 2.0;
constexpr double NUT_RADIUS = 12.5;
constexpr double LEVER_LENGTH = 27.0; // from the nut's centre to the end of the ball
constexpr double LEVER_ROOT_HALF = 3.6;
constexpr double LEVER_BALL_RADIUS = 4.2;

void draw_nut(cairo_t* cr)
{
    const double x = NUT_X;
    const double y = NUT_Y;
    // Knurled rim: light metal, lit from the upper left.
    cairo_pattern_t* rim = cairo_pattern_create_linear(x - NUT_RADIUS, y - NUT_RADIUS, x + NUT_RADIUS, y + NUT_RADIUS);
    add_stop(rim, 0, {244, 246, 248});
    add_stop(rim, 0.5, {196, 200, 206});
    add_stop(rim, 1, {120, 126, 136});
    cairo_arc(cr, x, y, NUT_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    cairo_set_line_width(cr, 0.7);
    for (int tooth = 0; tooth < 36; ++tooth) {
        const double a = tooth * M_PI / 18;
        cairo_move_to(cr, x + (NUT_RADIUS - 2.2) * std::cos(a), y + (NUT_RADIUS - 2.2) * std::sin(a));
        cairo_line_to(cr, x + (NUT_RADIUS - 0.3) * std::cos(a), y + (NUT_RADIUS - 0.3) * std::sin(a));
    }
    cairo_set_source_rgba(cr, 0.25, 0.27, 0.3, 0.55);
    cairo_stroke(cr);
    cairo_arc(cr, x, y, NUT_RADIUS - 0.4, 0, 2 * M_PI);
    set(cr, {70, 74, 82});
    cairo_stroke(cr);

    // The flat face of the nut, and the bushing the lever comes out of.
    cairo_pattern_t* face = cairo_pattern_create_linear(x + 8, y + 8, x - 8, y - 8);
    add_stop(face, 0, {232, 234, 238});
    add_stop(face, 1, {150, 156, 164});
    cairo_arc(cr, x, y, NUT_RADIUS - 3, 0, 2 * M_PI);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    cairo_arc(cr, x, y, 5.5, 0, 2 * M_PI);
    set(cr, {60, 62, 68});
    cairo_fill(cr);
}

// The chrome lever, a taper from the bushing to a ball end.
void draw_lever(cairo_t* cr, double direction) // +1 down, -1 up
{
    const double x = NUT_X;
    const double y = NUT_Y;
    const double ball_y = y + direction * (LEVER_LENGTH - LEVER_BALL_RADIUS);

    // Its shadow on the plate, to the lower right.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 6.0);
    cairo_move_to(cr, x + 2.5, y + 2.5);
    cairo_line_to(cr, x + 2.5, ball_y + 2.5);
    cairo_set_source_rgba(cr, 0.05, 0.06, 0.08, 0.35);
    cairo_stroke(cr);

    cairo_move_to(cr, x - LEVER_ROOT_HALF, y);
    cairo_line_to(cr, x - 2.4, ball_y);
    cairo_line_to(cr, x + 2.4, ball_y);
    cairo_line_to(cr, x + LEVER_ROOT_HALF, y);
    cairo_close_path(cr);
    cairo_pattern_t* shank = cairo_pattern_create_linear(x - LEVER_ROOT_HALF, 0, x + LEVER_ROOT_HALF, 0);
    add_stop(shank, 0, {150, 154, 162});
    add_stop(shank, 0.35, {252, 252, 252});
    add_stop(shank, 1, {96, 100, 110});
    cairo_set_source(cr, shank);
    cairo_fill(cr);
    cairo_pattern_destroy(shank);

    cairo_pattern_t* ball = cairo_pattern_create_radial(x - 1.5, ball_y - 1.5, 0.4, x, ball_y, LEVER_BALL_RADIUS);
    add_stop(ball, 0, {255, 255, 255});
    add_stop(ball, 0.5, {204, 208, 214});
    add_stop(ball, 1, {104, 108, 118});
    cairo_arc(cr, x, ball_y, LEVER_BALL_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, ball);
    cairo_fill(cr);
    cairo_pattern_destroy(ball);
}

// The lever pointing at the viewer: its ball end over the bushing.
void draw_lever_end_on(cairo_t* cr)
{
    const double x = NUT_X;
    const double y = NUT_Y;
    cairo_arc(cr, x + 2, y + 2, LEVER_BALL_RADIUS + 1.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.05, 0.06, 0.08, 0.4);
    cairo_fill(cr);
    cairo_pattern_t* ball = cairo_pattern_create_radial(x - 2, y - 2, 0.5, x, y, LEVER_BALL_RADIUS + 1);
    add_stop(ball, 0, {255, 255, 255});
    add_stop(ball, 0.5, {206, 210, 216});
    add_stop(ball, 1, {100, 104, 114});
    cairo_arc(cr, x, y, LEVER_BALL_RADIUS + 1, 0, 2 * M_PI);
    cairo_set_source(cr, ball);
    cairo_fill(cr);
    cairo_pattern_destroy(ball);
}

Picture toggle_picture(Lever lever)
{
    Canvas canvas(TOGGLE_W, TOGGLE_H);
    cairo_t* cr = canvas.cr();
    draw_nut(cr);
    switch (lever) {
    case Lever::down:
        draw_lever(cr, +1);
        break;
    case Lever::up:
        draw_lever(cr, -1);
        break;
    case Lever::end_on:
        draw_lever_end_on(cr);
        break;
    }
    return canvas.picture();
}

} // namespace

void draw_switches(ModuleArt& art)
{
    art.add(BMP_SWITCHES_PANEL, panel_picture(art), Depth::palette8);
    const Picture down = toggle_picture(Lever::down);
    const Picture up = toggle_picture(Lever::up);
    art.add(BMP_TOGGLE_DOWN, down, Depth::palette8);
    art.add(BMP_TOGGLE_UP, up, Depth::palette8);
    art.add(BMP_FLAPS_DOWN, down, Depth::palette8);
    art.add(BMP_FLAPS_CENTRE, toggle_picture(Lever::end_on), Depth::palette8);
    art.add(BMP_FLAPS_UP, up, Depth::palette8);
}

} // namespace art
