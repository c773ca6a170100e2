// Whole panels: the windows of a configuration (common/panel_config.h) as
// the host lays them out, and finding the gauge under a point. A gauge whose
// module is not there is laid out as a placeholder: a box with its name
// (drawn by panel/panel_render.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/panel_config.h"
#include "core/bitmap.h"
#include "core/host.h"
#include "draw/render.h"
#include "panel/panel_modules.h"

namespace velko {

// A placeholder's side in window pixels when its line gives no width (with
// a width only, it is square).
constexpr int PLACEHOLDER_SIDE = 64;
// A window whose bitmap is missing, with neither size_mm nor gauges, is
// drawn as a placeholder this many pixels square.
constexpr int MISSING_WINDOW_SIDE = 256;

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
struct WindowLayout {
    std::string path; // of the configuration
    std::string title;
    int number = 0; // the NN of [WindowNN]
    std::string section; // the section's name as written ("Window05")
    std::string ident;
    bool visible = true;
    int width = 0, height = 0; // window pixels: the background's size
    std::optional<Bitmap> background;
    // file_1024_night with file_1024 (--resolution 1024): the background at
    // night, a picture of the night already, drawn as it is.
    std::optional<Bitmap> night_background;
    std::optional<Rgb> background_color; // fills a window without a bitmap
    // Why `background` is a placeholder of the window's size (its bitmap is
    // missing: "the background bitmap 'x.bmp' is neither ..."); "" when it
    // is the bitmap or there is none.
    std::string background_missing;
    std::vector<PlacedGauge> gauges; // draw order, lowest first; placeholders too
    double pixels_per_mm = 1.0; // how the gauges' default widths convert
    // Window pixels a pixel of the file's gauge lines, on each axis: those
    // are pixels of its file= background, also when file_1024 is shown.
    double line_scale_x = 1.0, line_scale_y = 1.0;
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
    // The bitmap under the gauges in a light (nullptr: none) and the share of
    // its colour drawn: at night the night picture in full, else the day
    // one at NIGHT_DIMMING.
    const Bitmap* background_in(Light light) const;
    double background_dimming(Light light) const;
    // "MAIN_PANEL", else the title, else "Window00".
    std::string name() const;
    // As messages name it: "[Window05] (THROTTLE_QUADRANT)" (window_label).
    std::string label() const { return window_label(number, section, ident); }
};

// Every window of a configuration, in window number order; the first is the
// main window.
struct PanelLayout {
    std::string path;
    std::vector<WindowLayout> windows; // never empty
    const WindowLayout& main() const { return windows.front(); }
    // By number, ident or title (find_window); nullptr when none is.
    const WindowLayout* find(const std::string& id) const;
};

// Lays out every window: reads its background bitmap (beside the
// configuration, else beside the program; file_1024 and its night picture
// with `loading.resolution_1024`) and places every gauge, those `modules` could
// not provide as placeholders. A window whose bitmap is missing is drawn as
// a placeholder of its size (missing_window_size in layout.cpp), with a
// warning; one that cannot be drawn (no bitmap and no size, a bitmap that
// cannot be read, a size beyond the limits) gets its reason in `unusable`
// and a warning. Read strictly either throws Error at the configuration's
// line.
PanelLayout place_panels(const PanelConfig& config, Host& host, const PanelModules& modules, const PanelLoading& loading,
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
PanelLayout load_panel_file(PanelFile& file, Host& host, const PanelLoading& loading, std::vector<PanelWarning>& warnings);

// The main window alone, every gauge on the host (Error at the
// configuration's line for one that is not, for a missing or unreadable
// bitmap).
WindowLayout place_panel(const PanelConfig& config, Host& host);

} // namespace velko
