// Whole panels: the panel as the host lays out the main window of a
// configuration (common/panel_config.h), drawing it at any scale, and
// finding the gauge under a point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/panel_config.h"
#include "core/bitmap.h"
#include "core/host.h"
#include "draw/draw.h"
#include "draw/render.h"

namespace velko {

// The module files a configuration names (every window), each once, in the
// order of their first mention: a module name resolves as `load` does, and a
// bare name also matches a module file beside the program in another case.
std::vector<std::string> panel_module_paths(const PanelConfig& config);
std::string panel_module_path(const std::string& module);

// A gauge on the panel: its box in window pixels.
struct PlacedGauge {
    GaugeState* gauge = nullptr;
    double x = 0, y = 0, width = 0, height = 0;
    int line = 0; // of its gaugeNN line
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The main window (the first of the configuration) laid out on a host whose
// modules are loaded.
struct Panel {
    std::string path; // of the configuration
    std::string title;
    int width = 0, height = 0; // window pixels: the background's size
    std::optional<Bitmap> background;
    std::vector<PlacedGauge> gauges; // draw order, lowest first
    double pixels_per_mm = 1.0; // how the gauges' default widths convert

    // The topmost gauge whose box holds the centre of pixel (x, y), or
    // nullptr; `gauge_x`, `gauge_y` get the point in that gauge's pixels.
    const PlacedGauge* gauge_at(int x, int y, SINT32& gauge_x, SINT32& gauge_y) const;
};

// Lays out the first window: reads its background bitmap (beside the
// configuration, else beside the program) and places every gauge. Throws
// Error at the configuration's line for a missing or unreadable bitmap or a
// gauge that is not loaded.
Panel place_panel(const PanelConfig& config, Host& host);

// The largest scale a panel is drawn at: output pixels per window pixel.
constexpr double MAX_PANEL_SCALE = 16.0;

// Draws the panel as it stands after the last update at `scale` output
// pixels per window pixel. The background is stretched and each gauge
// resampled from its own pixels (bilinear, n x n samples a pixel where the
// gauge is drawn smaller than its bitmap). At night everything is lit as
// render_gauge lights it and the background is dimmed like an unlit element.
Image render_panel(const Panel& panel, Light light, double scale = 1.0);

// The panel's picture as it stands, to be drawn later (on another thread,
// while the host updates): the looks of its gauges, their boxes, the
// background (the panel's own, which must outlive it) and the light.
struct PanelPicture {
    struct Box {
        GaugeLooks looks;
        double x = 0, y = 0, width = 0, height = 0;
    };
    int width = 0, height = 0;
    const Bitmap* background = nullptr;
    Light light = Light::day;
    std::vector<Box> gauges; // draw order
};
PanelPicture panel_picture(const Panel& panel, Light light);
// What render_panel draws.
Image render_panel_picture(const PanelPicture& picture, double scale = 1.0);
// The background alone at 1 output pixel a window pixel, lit as render_panel
// lights it (opaque); an empty image when the window has no bitmap.
Image panel_background(const Panel& panel, Light light);

// Pictures drawn over each other at any size: premultiplied colour in
// doubles, blended with + - * / only and rounded once, in image(). A surface
// may hold only rows [top, top + height) of a taller picture (a band of it,
// so that a large picture needs 32 bytes a pixel for a band only): drawing
// takes the same coordinates and gives the same pixels as on the whole.
class Surface {
public:
    // Throws Error beyond MAX_PICTURE_SIDE a side or MAX_PICTURE_PIXELS.
    Surface(int width, int height, int top = 0);
    int width() const { return width_; }
    int height() const { return height_; }
    int top() const { return top_; }
    // Blends a picture over the box (output pixels; fractions allowed),
    // resampled as render_panel resamples a gauge, its colour times `dimming`.
    // `clamp_edges`: the picture's edge pixels continue beyond it (a
    // background that fills the surface) instead of fading out.
    void draw(const Image& picture, double x, double y, double width, double height, double dimming = 1.0,
              bool clamp_edges = false);
    // The same for an opaque bitmap (a background).
    void draw(const Bitmap& picture, double x, double y, double width, double height, double dimming = 1.0,
              bool clamp_edges = false);
    // An opaque colour over whole pixels.
    void fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b);
    Image image() const;
    // Writes the surface's rows into rows [top, top + height) of `out`, a
    // picture of the surface's width.
    void write_into(Image& out) const;

private:
    struct Premultiplied {
        double r = 0, g = 0, b = 0, a = 0;
    };
    template <typename Texels>
    void draw_texels(const Texels& texels, int pw, int ph, double x, double y, double width, double height,
                     double dimming, bool clamp_edges);
    int width_, height_, top_;
    std::vector<Premultiplied> pixels_;
};

} // namespace velko
