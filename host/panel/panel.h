// Whole panels: the windows of a configuration (common/panel_config.h) as
// the host lays them out, drawing them at any scale, alone or together on a
// screen, and finding the gauge under a point. A gauge whose module is not
// there is laid out as a placeholder: a hatched box with its name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/panel_config.h"
#include "core/bitmap.h"
#include "core/host.h"
#include "draw/draw.h"
#include "draw/render.h"
#include "panel/panel_modules.h"

namespace velko {

struct Box;

// A placeholder's side in window pixels when its line gives no width (with
// a width only, it is square).
constexpr int PLACEHOLDER_SIDE = 64;

// A gauge on a window: its box in window pixels. A placeholder has no gauge,
// only the name its line gives.
struct PlacedGauge {
    GaugeState* gauge = nullptr; // nullptr: a placeholder
    double x = 0, y = 0, width = 0, height = 0;
    int line = 0; // of its gaugeNN line
    std::string placeholder; // "Module!Gauge" of a placeholder
    std::string reason; // why it is one
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// One window laid out on a host whose modules are loaded.
struct Panel {
    std::string path; // of the configuration
    std::string title;
    int number = 0; // the NN of [WindowNN]
    std::string ident;
    bool visible = true;
    int width = 0, height = 0; // window pixels: the background's size
    std::optional<Bitmap> background;
    std::optional<Rgb> background_color; // fills a window without a bitmap
    std::vector<PlacedGauge> gauges; // draw order, lowest first; placeholders too
    double pixels_per_mm = 1.0; // how the gauges' default widths convert
    // Where the host shows it (common/panel_config.h).
    std::optional<int> position, zorder;
    std::optional<ScreenFraction> window_pos, window_size;
    std::string unusable; // why the window cannot be drawn ("FILE:LINE: why"); "" when it can
    std::optional<Error> problem; // the same as an Error

    // The topmost gauge or placeholder whose box holds the centre of pixel
    // (x, y), or nullptr; for a gauge `gauge_x`, `gauge_y` get the point in
    // its pixels.
    const PlacedGauge* gauge_at(int x, int y, SINT32& gauge_x, SINT32& gauge_y) const;
    size_t placeholders() const;
    // "MAIN_PANEL", else the title, else "Window00".
    std::string name() const;
};

// Every window of a configuration, in window number order; the first is the
// main window.
struct Panels {
    std::string path;
    std::vector<Panel> windows; // never empty
    const Panel& main() const { return windows.front(); }
    // By number, ident or title (find_window); nullptr when none is.
    const Panel* find(const std::string& id) const;
};

// Lays out every window: reads its background bitmap (beside the
// configuration, else beside the program; file_1024 with
// `loading.resolution_1024`) and places every gauge, those `modules` could
// not provide as placeholders. A window that cannot be drawn (no bitmap and
// no size, a bitmap missing or unreadable) gets its reason in `unusable` and
// a warning; read strictly it throws Error at the configuration's line.
Panels place_panels(const PanelConfig& config, Host& host, const PanelModules& modules, const PanelLoading& loading,
                    std::vector<PanelWarning>& warnings);

// A configuration read and its modules opened, before anything is loaded.
struct PanelFile {
    std::shared_ptr<const PanelConfig> config;
    PanelModules modules;
    std::vector<PanelWarning> warnings; // of the reading and the modules, in line order
};

// Reads the configuration (strictly with `loading.strict`) and finds and
// opens its modules in module_folders(loading.gauge_folders, path). Throws
// Error (Error::BAD_INPUT: a file it cannot read or, strictly, anything it
// would pass over).
PanelFile open_panel_file(const std::string& path, const PanelLoading& loading, const ModuleOpener& open);
// Loads its modules into the host and lays out every window; the warnings
// of the loading and the layout are added to `warnings`. Throws Error (read
// strictly).
Panels load_panel_file(PanelFile& file, Host& host, const PanelLoading& loading, std::vector<PanelWarning>& warnings);

// The main window alone, every gauge on the host (Error at the
// configuration's line for one that is not, for a missing or unreadable
// bitmap).
Panel place_panel(const PanelConfig& config, Host& host);

// Draws the window as it stands after the last update at `scale` output
// pixels per window pixel: the background (stretched, bilinear, n x n
// samples a pixel where it is drawn smaller than its bitmap; or the
// background colour where it has no bitmap), the placeholders over it, then
// each gauge in draw order drawn at the size its box shows it (render_box)
// and blended over them. At night everything is lit as render_gauge lights
// it and the background and the placeholders are dimmed like an unlit
// element. Error for a window that cannot be drawn.
Image render_panel(const Panel& panel, Light light, double scale = 1.0);
// The box render_panel draws a placed gauge (not a placeholder) into at
// `scale`, on an output of out_width x out_height pixels.
Box panel_box(const PlacedGauge& placed, double scale, int out_width, int out_height);

// The largest scale a panel is drawn at: output pixels per window pixel.
constexpr double MAX_PANEL_SCALE = 16.0;

// The window's picture as it stands, to be drawn later (on another thread,
// while the host updates): the looks of its gauges, their boxes, the
// background (the window's own, which must outlive it) or its colour, the
// placeholders and the light.
struct PanelPicture {
    struct Box {
        GaugeLooks looks;
        double x = 0, y = 0, width = 0, height = 0;
    };
    struct Placeholder {
        std::string name; // "Module!Gauge"
        double x = 0, y = 0, width = 0, height = 0;
    };
    int width = 0, height = 0;
    const Bitmap* background = nullptr;
    std::optional<Rgb> background_color;
    Light light = Light::day;
    std::vector<Box> gauges; // draw order
    std::vector<Placeholder> placeholders;
};
PanelPicture panel_picture(const Panel& panel, Light light);
// What render_panel draws (a window that cannot be drawn is refused before).
Image render_panel_picture(const PanelPicture& picture, double scale = 1.0);
// The background alone at 1 output pixel a window pixel, lit as render_panel
// lights it (opaque), with the placeholders; an empty image when the window
// has neither a bitmap nor a colour nor placeholders.
Image panel_background(const Panel& panel, Light light);
// What render_panel draws under the gauges, premultiplied, at the output
// size of `scale`: empty when that is the background bitmap alone or nothing
// (the panel compositor draws those itself).
std::vector<Sample> panel_base_layer(const Panel& panel, Light light, double scale);
// A placeholder's picture: hatched, framed, its name written in it.
Image placeholder_picture(const std::string& name, int width, int height);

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
    // resampled as render_panel resamples the background (bilinear, n x n
    // samples a pixel where it is drawn smaller), its colour times `dimming`.
    // `clamp_edges`: the picture's edge pixels continue beyond it (a
    // background that fills the surface) instead of fading out.
    void draw(const Image& picture, double x, double y, double width, double height, double dimming = 1.0,
              bool clamp_edges = false);
    // The same for an opaque bitmap (a background).
    void draw(const Bitmap& picture, double x, double y, double width, double height, double dimming = 1.0,
              bool clamp_edges = false);
    // A row of a gauge's box picture (premultiplied; row[i] on output pixel
    // (x0 + i, y), count of them) over the surface: each pixel s as
    // d = s + d * (1 - s.a), skipped where s.a <= 0.
    void blend_row(int y, int x0, const Sample* row, int count);
    // An opaque colour over whole pixels.
    void fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b);
    Image image() const;
    const std::vector<Sample>& samples() const { return pixels_; } // premultiplied, row by row
    // Writes the surface's rows into rows [top, top + height) of `out`, a
    // picture of the surface's width.
    void write_into(Image& out) const;

private:
    using Premultiplied = Sample;
    template <typename Texels>
    void draw_texels(const Texels& texels, int pw, int ph, double x, double y, double width, double height,
                     double dimming, bool clamp_edges);
    int width_, height_, top_;
    std::vector<Premultiplied> pixels_;
};

} // namespace velko
