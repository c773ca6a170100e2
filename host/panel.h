// Whole panels: the aircraft's panel configuration file (windows, their
// background bitmaps and the gauges placed on them), the panel as the host
// lays it out, drawing it at any scale, and finding the gauge under a point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "host.h"
#include "render.h"

namespace velko {

struct Box;
class SampleBuffer;

// A configuration that cannot be understood: the file, the line (0: the file
// as a whole) and why. panelhost exits with status 2 on it.
struct PanelError {
    std::string file;
    int line = 0;
    std::string message;
    std::string text() const; // "FILE:LINE: message"
};

// One `gaugeNN=Module!Gauge, x, y[, width[, height]]` line.
struct PanelGaugeEntry {
    int line = 0;
    int number = 0; // the NN: draw order within the window, lowest first
    std::string module; // as written
    std::string gauge; // as written
    int x = 0, y = 0; // top left, window pixels
    std::optional<int> width, height; // window pixels; unset: from the gauge
};

// One [WindowNN] section.
struct PanelWindow {
    int line = 0; // of the section header
    int number = 0; // the NN
    std::string title; // from [Window Titles]; "" when it has none
    std::string file; // the background bitmap as written; "" for none
    int file_line = 0;
    std::optional<double> size_mm_width, size_mm_height; // millimetres
    std::optional<int> position; // 0 to 8: where the host first shows the window
    bool visible = true;
    std::string ident; // as written
    std::vector<PanelGaugeEntry> gauges; // in gauge number order
};

struct PanelConfig {
    std::string path; // as given
    std::vector<PanelWindow> windows; // in window number order; never empty
};

// Reads a configuration from its bytes; `path` names it in errors and is the
// folder background bitmaps are looked for first. Throws PanelError.
PanelConfig parse_panel_config(const std::string& bytes, const std::string& path);
// Reads the file. Throws PanelError (line 0 when it cannot be read).
PanelConfig read_panel_config(const std::string& path);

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
// HostError for a missing or unreadable bitmap or a gauge that is not loaded.
Panel place_panel(const PanelConfig& config, Host& host);

// Draws the panel as it stands after the last update at `scale` output
// pixels per window pixel. The background is stretched (bilinear, n x n
// samples a pixel where it is drawn smaller than its bitmap) and each gauge
// drawn at the size its box shows it (render_box), then blended over it.
// At night everything is lit as render_gauge lights it and the background
// is dimmed like an unlit element.
Image render_panel(const Panel& panel, Light light, double scale = 1.0);
// The box render_panel draws a gauge into at `scale`, on an output of
// out_width x out_height pixels.
Box panel_box(const PlacedGauge& placed, double scale, int out_width, int out_height);
// The background alone at 1 output pixel a window pixel, lit as render_panel
// lights it (opaque); an empty image when the window has no bitmap.
Image panel_background(const Panel& panel, Light light);

// Pictures drawn over each other at any size: premultiplied colour in
// doubles, blended with + - * / only and rounded once, in image().
class Surface {
public:
    Surface(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Blends a picture over the box (output pixels; fractions allowed),
    // resampled as render_panel resamples a gauge, its colour times `dimming`.
    // `clamp_edges`: the picture's edge pixels continue beyond it (a
    // background that fills the surface) instead of fading out.
    void draw(const Image& picture, double x, double y, double width, double height, double dimming = 1.0,
              bool clamp_edges = false);
    // A gauge's box picture (premultiplied box pixels, box pixel (0, 0) on
    // output pixel (x0, y0)) over the surface: each pixel s as
    // d = s + d * (1 - s.a), skipped where s.a <= 0.
    void blend_box(const SampleBuffer& picture, int x0, int y0);
    // An opaque colour over whole pixels.
    void fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b);
    Image image() const;

private:
    struct Premultiplied {
        double r = 0, g = 0, b = 0, a = 0;
    };
    int width_, height_;
    std::vector<Premultiplied> pixels_;
};

} // namespace velko
