// The panel background: the painted metal instrument panel the gauges sit
// in, with its black crinkle glare shield, seams between the panel's plates,
// screws, a recess behind every gauge of the layout and the placards.
//
//   velko_art --panel-background FILE.bmp WIDTH HEIGHT [--layout PANEL.cfg]
//
// The layout's gaugeNN lines of its main window (x, y, width, height in window
// pixels) place the recesses, so the picture follows the panel configuration
// it belongs to.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "art.h"
#include "common/panel_config.h"
#include "common/text.h"
#include "paint.h"

namespace art {

namespace {

using paint::Rgb;
using paint::set;
using paint::add_stop;
using paint::rounded_rectangle;

// Paint and metal.
constexpr Rgb PANEL_TOP{86, 90, 96};
constexpr Rgb PANEL_BOTTOM{64, 67, 72};
constexpr Rgb SHIELD{26, 26, 28};
constexpr Rgb SHIELD_LIP{70, 70, 74};
constexpr Rgb RECESS{14, 14, 16};
constexpr Rgb SEAM_DARK{36, 38, 42};
constexpr Rgb SEAM_LIGHT{120, 124, 130};
constexpr Rgb PLACARD{20, 20, 22};
constexpr Rgb PLACARD_TEXT{226, 222, 204};

// Layout of the picture, as shares of its size or in pixels.
constexpr double SHIELD_DEPTH = 0.12; // of the height, at the sides
constexpr double SHIELD_SAG = 0.03; // of the height: the lower edge is lower in the middle
constexpr double SHIELD_SHADOW = 22.0; // pixels of shadow the shield casts onto the panel
constexpr double SEAM_X = 0.415; // of the width: between the flight and the engine instruments
constexpr double SEAM_Y = 0.665; // of the height: above the switch panel
constexpr double SCREW_RADIUS = 6.0;
constexpr double SCREW_INSET = 16.0;
constexpr double RECESS_MARGIN = 5.0; // pixels the recess shows around a gauge
constexpr double RECESS_CORNER = 0.12; // of the gauge's smaller side
constexpr int NOISE_TILE = 128; // pixels
constexpr uint32_t NOISE_SEED = 0x5EED1234; // the same texture on every build
constexpr double NOISE_ALPHA = 0.07;

struct Box {
    double x, y, w, h;
};

// How a gauge sits in the panel: in an opening of its whole box (the
// instruments), in an opening of the lower part of its box (the inclinometer's
// tube on its plate; its upper part is see-through), or screwed onto the face
// (the switch plates: a shadow, no opening).
enum class Mount { opening, lower_opening, on_face };
struct MountRow {
    const char* gauge; // the name after '!' in the layout, any case
    Mount mount;
    double top; // lower_opening: where the opening starts, share of the box's height
};
const MountRow MOUNTS[] = {
    {"velkoinclinometer", Mount::lower_opening, 0.5},
    {"velkoswitches", Mount::on_face, 0.0},
};

struct Placement {
    Box box;
    Mount mount = Mount::opening;
    double top = 0.0;
};

// A tile of grey grain for the paint and the crinkle finish.
cairo_surface_t* noise_tile()
{
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, NOISE_TILE, NOISE_TILE);
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    uint32_t state = NOISE_SEED;
    for (int y = 0; y < NOISE_TILE; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < NOISE_TILE; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t grey = (state >> 24) & 0xFF;
            const uint32_t alpha = uint32_t(NOISE_ALPHA * 255);
            const uint32_t premultiplied = grey * alpha / 255;
            row[x] = alpha << 24 | premultiplied << 16 | premultiplied << 8 | premultiplied;
        }
    }
    cairo_surface_mark_dirty(tile);
    return tile;
}

void paint_grain(cairo_t* cr, cairo_surface_t* tile)
{
    cairo_pattern_t* grain = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(grain, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, grain);
    cairo_paint(cr);
    cairo_pattern_destroy(grain);
}

void draw_screw(cairo_t* cr, double cx, double cy, double turn)
{
    cairo_pattern_t* head = cairo_pattern_create_radial(cx - 2, cy - 2, 0.5, cx, cy, SCREW_RADIUS);
    add_stop(head, 0, {210, 210, 214});
    add_stop(head, 0.7, {140, 142, 148});
    add_stop(head, 1, {70, 72, 78});
    cairo_arc(cr, cx, cy, SCREW_RADIUS, 0, 2 * M_PI);
    cairo_set_source(cr, head);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(head);
    set(cr, {30, 30, 34});
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, turn);
    cairo_rectangle(cr, -SCREW_RADIUS * 0.8, -0.9, SCREW_RADIUS * 1.6, 1.8);
    set(cr, {40, 40, 44});
    cairo_fill(cr);
    cairo_restore(cr);
}

// A seam between two plates: a dark groove with a lit edge below or right.
void draw_seam(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    const bool across = y0 == y1;
    cairo_set_line_width(cr, 2.0);
    set(cr, SEAM_DARK);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.0);
    set(cr, SEAM_LIGHT, 0.6);
    cairo_move_to(cr, x0 + (across ? 0 : 1.5), y0 + (across ? 1.5 : 0));
    cairo_line_to(cr, x1 + (across ? 0 : 1.5), y1 + (across ? 1.5 : 0));
    cairo_stroke(cr);
}

// A plate screwed onto the face: its shadow on the paint.
void draw_plate_shadow(cairo_t* cr, const Box& g)
{
    for (int i = 6; i >= 1; --i) {
        rounded_rectangle(cr, g.x - i + 3, g.y - i + 4, g.w + 2 * i, g.h + 2 * i, 4 + i);
        set(cr, {0, 0, 0}, 0.05);
        cairo_fill(cr);
    }
}

// The opening a gauge sits in: a dark recess, lit along its lower right inner edge.
void draw_recess(cairo_t* cr, const Box& g)
{
    const double r = std::min(g.w, g.h) * RECESS_CORNER + RECESS_MARGIN;
    const double x = g.x - RECESS_MARGIN, y = g.y - RECESS_MARGIN;
    const double w = g.w + 2 * RECESS_MARGIN, h = g.h + 2 * RECESS_MARGIN;
    // The paint's shadow around the opening.
    for (int i = 4; i >= 1; --i) {
        rounded_rectangle(cr, x - i, y - i + 1, w + 2 * i, h + 2 * i, r + i);
        set(cr, {0, 0, 0}, 0.06);
        cairo_fill(cr);
    }
    rounded_rectangle(cr, x, y, w, h, r);
    cairo_pattern_t* inside = cairo_pattern_create_linear(x, y, x + w, y + h);
    add_stop(inside, 0, RECESS);
    add_stop(inside, 0.8, {30, 30, 34});
    add_stop(inside, 1, {92, 94, 100});
    cairo_set_source(cr, inside);
    cairo_fill(cr);
    cairo_pattern_destroy(inside);
}

void draw_placard(cairo_t* cr, const Box& b, const std::vector<std::string>& lines, double size)
{
    rounded_rectangle(cr, b.x, b.y, b.w, b.h, 4);
    set(cr, PLACARD);
    cairo_fill_preserve(cr);
    set(cr, {110, 110, 116});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    const double step = b.h / double(lines.size() + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        set(cr, PLACARD_TEXT);
        draw_text_centered(cr, lines[i], b.x + b.w / 2, b.y + step * double(i + 1), size, true);
    }
}

// The gauges of the configuration's main window (the one whose background
// this is), read as the host reads them: a file it cannot read stops here
// with its line. A gauge without a width and height (sized by the host from
// its module) gets no recess, with a warning.
std::vector<Placement> layout_boxes(const std::string& path)
{
    velko::PanelConfig config;
    try {
        config = velko::read_panel_config(path, velko::PanelReading{true});
    } catch (const velko::Error& e) {
        std::fprintf(stderr, "velko_art: %s\n", e.what());
        std::exit(1);
    }
    std::vector<Placement> boxes;
    for (const velko::PanelGaugeEntry& entry : config.windows.front().gauges) {
        if (!entry.width || !entry.height) {
            std::fprintf(stderr, "velko_art: %s:%d: warning: no width and height, so no recess for %s\n",
                         path.c_str(), entry.line, entry.gauge.c_str());
            continue;
        }
        Placement placement{{double(entry.x), double(entry.y), double(*entry.width), double(*entry.height)}};
        const std::string gauge = velko::lower_case(entry.gauge);
        for (const MountRow& row : MOUNTS) {
            if (gauge == row.gauge) {
                placement.mount = row.mount;
                placement.top = row.top;
            }
        }
        boxes.push_back(placement);
    }
    return boxes;
}

} // namespace

Picture panel_background_picture(int width, int height, const std::vector<PanelRecess>& recesses)
{
    Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    cairo_surface_t* grain = noise_tile();
    const double w = width, h = height;

    // The painted panel.
    cairo_pattern_t* paint = cairo_pattern_create_linear(0, 0, 0, h);
    add_stop(paint, 0, PANEL_TOP);
    add_stop(paint, 1, PANEL_BOTTOM);
    cairo_set_source(cr, paint);
    cairo_paint(cr);
    cairo_pattern_destroy(paint);
    paint_grain(cr, grain);

    // Seams between the plates, and their screws.
    const double seam_x = std::round(w * SEAM_X), seam_y = std::round(h * SEAM_Y);
    draw_seam(cr, seam_x, h * SHIELD_DEPTH, seam_x, seam_y);
    draw_seam(cr, 0, seam_y, w, seam_y);
    for (double sx : {SCREW_INSET, seam_x - SCREW_INSET, seam_x + SCREW_INSET, w - SCREW_INSET}) {
        draw_screw(cr, sx, seam_y - SCREW_INSET, 0.4 + sx * 0.01);
        draw_screw(cr, sx, seam_y + SCREW_INSET, 1.1 + sx * 0.01);
    }
    for (double sx : {SCREW_INSET, w * 0.33, w * 0.66, w - SCREW_INSET}) {
        draw_screw(cr, sx, h - SCREW_INSET, 0.8 + sx * 0.02);
    }

    // The recesses of the gauges.
    for (const PanelRecess& r : recesses) {
        if (r.opening) {
            draw_recess(cr, {r.x, r.y, r.width, r.height});
        } else {
            draw_plate_shadow(cr, {r.x, r.y, r.width, r.height});
        }
    }

    // Placards on the lower right plate.
    const double px = w * 0.60, pw = w * 0.36;
    draw_placard(cr, {px, h * 0.73, pw, h * 0.075}, {"MANEUVERING SPEED 112 MPH IAS"}, 15);
    draw_placard(cr, {px, h * 0.825, pw, h * 0.1},
                 {"THIS AIRPLANE MUST BE OPERATED IN THE", "NORMAL CATEGORY. NO ACROBATIC MANEUVERS"}, 12);

    // The glare shield: its shadow on the panel, the crinkle finish, the lip.
    auto shield_edge = [&](double offset) {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_line_to(cr, w, h * SHIELD_DEPTH + offset);
        cairo_curve_to(cr, w * 0.7, h * (SHIELD_DEPTH + SHIELD_SAG) + offset, w * 0.3,
                       h * (SHIELD_DEPTH + SHIELD_SAG) + offset, 0, h * SHIELD_DEPTH + offset);
        cairo_close_path(cr);
    };
    for (int i = int(SHIELD_SHADOW); i > 0; i -= 2) {
        shield_edge(i);
        set(cr, {0, 0, 0}, 0.035);
        cairo_fill(cr);
    }
    shield_edge(0);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    set(cr, SHIELD);
    cairo_fill(cr);
    paint_grain(cr, grain);
    paint_grain(cr, grain);
    cairo_restore(cr);
    cairo_set_line_width(cr, 3.0);
    set(cr, SHIELD_LIP);
    cairo_move_to(cr, w, h * SHIELD_DEPTH);
    cairo_curve_to(cr, w * 0.7, h * (SHIELD_DEPTH + SHIELD_SAG), w * 0.3, h * (SHIELD_DEPTH + SHIELD_SAG), 0,
                   h * SHIELD_DEPTH);
    cairo_stroke(cr);

    cairo_surface_destroy(grain);
    return canvas.picture();
}

int panel_background_command(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--layout")) {
        std::fprintf(stderr, "usage: velko_art --panel-background FILE.bmp WIDTH HEIGHT [--layout PANEL.cfg]\n");
        return 1;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "velko_art: bad panel size %s x %s\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<PanelRecess> boxes;
    if (argc == 5) {
        for (const Placement& p : layout_boxes(argv[4])) {
            const Box& b = p.box;
            const double top = p.mount == Mount::lower_opening ? b.h * p.top : 0.0;
            boxes.push_back({b.x, b.y + top, b.w, b.h - top, p.mount != Mount::on_face});
        }
    }
    const std::vector<uint8_t> bmp = bmp_file(panel_background_picture(width, height, boxes), Depth::rgb24);
    std::ofstream out(argv[0], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    if (!out) {
        std::fprintf(stderr, "velko_art: cannot write %s\n", argv[0]);
        return 1;
    }
    return 0;
}

} // namespace art
