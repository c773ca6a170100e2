// Drawing whole windows at any scale: the background, the placeholders and
// each gauge at the size its box shows it, at once (render_panel) or from a
// picture of the window taken to be drawn later (render_panel_picture).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/host.h"
#include "draw/box_draw.h"
#include "draw/draw.h"
#include "draw/render.h"
#include "panel/layout.h"

namespace velko {

// Draws the window as it stands after the last update at `scale` output
// pixels per window pixel: the background (stretched, bilinear, n x n
// samples a pixel where it is drawn smaller than its bitmap; or the
// background colour where it has no bitmap), the placeholders over it, then
// each gauge in draw order drawn at the size its box shows it (render_box)
// and blended over them. At night everything is lit as render_gauge lights
// it and the background and the placeholders are dimmed like an unlit
// element. Error for a window that cannot be drawn.
Image render_panel(const WindowLayout& panel, Light light, double scale = 1.0);
// The box render_panel draws a placed gauge (not a placeholder) into at
// `scale`, on an output of out_width x out_height pixels.
Box panel_box(const PlacedGauge& placed, double scale, int out_width, int out_height);

// The scales a window is drawn at, output pixels per window pixel: above 0,
// at most MAX_PANEL_SCALE. Every check of a scale takes them from here, and
// every message names them through panel_scale_range.
constexpr double MAX_PANEL_SCALE = 16.0;
constexpr bool panel_scale_allowed(double scale) { return scale > 0.0 && scale <= MAX_PANEL_SCALE; }
// "above 0, at most 16".
std::string panel_scale_range();
// Throws Error for a scale panel_scale_allowed refuses.
void check_panel_scale(double scale);

// The window's picture as it stands, to be drawn later (on another thread,
// while the host updates): the looks of its gauges, their boxes, the
// background (the window's own, which must outlive it) or its colour, the
// placeholders and the light.
struct PanelPicture {
    // A gauge: its looks and its box in window pixels.
    struct Gauge {
        GaugeLooks looks;
        double x = 0, y = 0, width = 0, height = 0;
    };
    struct Placeholder {
        std::string name; // "Module!Gauge"
        double x = 0, y = 0, width = 0, height = 0;
    };
    int width = 0, height = 0;
    const Bitmap* background = nullptr;
    double background_dimming = 1.0; // of the bitmap's colour (WindowLayout::background_dimming)
    std::optional<Rgb> background_color;
    Light light = Light::day;
    std::vector<Gauge> gauges; // draw order
    std::vector<Placeholder> placeholders;
};
PanelPicture panel_picture(const WindowLayout& panel, Light light);
// What render_panel draws (a window that cannot be drawn is refused before).
Image render_panel_picture(const PanelPicture& picture, double scale = 1.0);
// The background alone at 1 output pixel a window pixel, lit as render_panel
// lights it (opaque but where its bitmap is pure black), with the placeholders; an empty image when the window
// has neither a bitmap nor a colour nor placeholders.
Image panel_background(const WindowLayout& panel, Light light);
// What render_panel draws under the gauges, premultiplied, at the output
// size of `scale`: empty when that is the background bitmap alone or nothing
// (the panel compositor draws those itself).
std::vector<Sample> panel_base_layer(const WindowLayout& panel, Light light, double scale);

} // namespace velko
