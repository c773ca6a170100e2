// The aircraft's panel configuration file: its windows, their background
// bitmaps, where the host first shows them and the gauges placed on them, as
// written. The reader reads the file the way the host does: what it
// understands is kept, the host's own keys that change nothing drawn here
// pass without a word, everything else (the 3D cockpit's sections, the
// views, lines it cannot make sense of) is passed over with a warning, or,
// read strictly, refused at its line. The host and the art generator (the panel background's
// recesses) both read it through here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace velko {

// The largest window side in pixels; anything bigger is a broken file.
constexpr int MAX_PANEL_SIDE = 8192;
// How many window pixels a millimetre of size_mm may be: a background of
// 1280 pixels over 640 mm is 2. Beyond these a gauge's default width (its
// millimetres at that rate) is no size a panel could need.
constexpr double MIN_PIXELS_PER_MM = 0.01;
constexpr double MAX_PIXELS_PER_MM = 100.0;
// So size_mm lies within these, whatever the background (a window is 1 to
// MAX_PANEL_SIDE pixels a side).
constexpr double MIN_SIZE_MM = 1.0 / MAX_PIXELS_PER_MM;
constexpr double MAX_SIZE_MM = MAX_PANEL_SIDE / MIN_PIXELS_PER_MM;

// Something in the file passed over; read strictly it is an Error at its
// line (Error::BAD_INPUT).
struct PanelWarning {
    std::string file;
    int line = 0;
    std::string message;
    std::string kind = {}; // what it is grouped by when printed ("": by its words; common/warnings.h)
    std::string text() const; // "FILE:LINE: warning: message"
};

// One `gaugeNN=Module!Gauge, x, y[, width[, height[, parameter]]]` line.
struct PanelGaugeEntry {
    int line = 0;
    int number = 0; // the NN: draw order within the window, lowest first
    std::string module; // as written
    std::string gauge; // as written
    int x = 0, y = 0; // top left, window pixels
    std::optional<int> width, height; // window pixels; unset (the field empty or not there): from the gauge
    // Everything after the height's comma, as written: the host hands it to
    // the gauge, which ours do not read; "" for none.
    std::string parameter;
    std::string name() const { return module + "!" + gauge; }
};

// A pair of fractions of the screen (window_pos, window_size).
struct ScreenFraction {
    double x = 0, y = 0;
};

using Rgb = std::array<uint8_t, 3>;

// How messages name a window: its section as the file writes it, the ident
// after it ("[Window05] (THROTTLE_QUADRANT)"); "[Window05]" when the section
// has no name of its own (a window not read from a file).
std::string window_label(int number, const std::string& section, const std::string& ident);

// One [WindowNN] section.
struct PanelWindow {
    int line = 0; // of the section header
    int number = 0; // the NN
    std::string section; // its name as written between the brackets ("Window05", "window 5")
    std::string title; // from [Window Titles]; "" when it has none
    std::string file; // the background bitmap as written; "" for none
    int file_line = 0;
    std::string file_1024; // the background for screens 1024 pixels wide; "" for none
    int file_1024_line = 0;
    std::string file_1024_night; // file_1024's picture at night; "" for none
    int file_1024_night_line = 0;
    std::optional<double> size_mm_width, size_mm_height; // millimetres
    std::optional<int> position; // 0 to 8: where the host first shows the window
    std::optional<ScreenFraction> window_pos; // its top left, fractions of the screen
    std::optional<ScreenFraction> window_size; // its size, fractions of the screen's width and height
    std::optional<int> zorder; // windows with one are drawn over those without, higher on top
    std::optional<Rgb> background_color; // where the window has no bitmap
    bool visible = true;
    std::string ident; // as written
    std::vector<PanelGaugeEntry> gauges; // in gauge number order
    std::string label() const { return window_label(number, section, ident); }
    // Neither file= nor size_mm=: read, but it cannot be drawn.
    bool drawable() const { return !file.empty() || size_mm_width.has_value(); }
};

struct PanelConfig {
    std::string path; // as given; read_panel_config: the file read, where its aliases led
    std::vector<std::string> aliases; // read_panel_config: the files whose alias= led to path, the one named first
    std::vector<PanelWindow> windows; // in window number order; never empty
    std::vector<PanelWarning> warnings; // what was passed over, in line order
};

struct PanelReading {
    // Every warning is an Error instead (the first one met is thrown).
    bool strict = false;
};

// Reads a configuration from its bytes; `path` names it in errors and is the
// folder background bitmaps are looked for first. A file without any window
// throws Error (the file, line 0, why; Error::BAD_INPUT), and read strictly
// so does anything it would pass over (at its line).
PanelConfig parse_panel_config(const std::string& bytes, const std::string& path, const PanelReading& reading = {});
// Reads the file. Throws Error (line 0 when it cannot be read).
PanelConfig read_panel_config(const std::string& path, const PanelReading& reading = {});

// The window a command names among `windows` (anything with a number, an
// ident and a title, in window order): its number (a whole number), else
// its ident, else its title (both in any case, runs of spaces as one);
// nullptr when none is so named.
std::optional<int> window_number(const std::string& id); // "03" -> 3; nothing for other text
std::string window_key(const std::string& name); // lower case, runs of spaces as one, trimmed
template <typename Window> const Window* find_window(const std::vector<Window>& windows, const std::string& id)
{
    if (const auto number = window_number(id)) {
        for (const Window& window : windows) {
            if (window.number == *number) {
                return &window;
            }
        }
        return nullptr;
    }
    const std::string wanted = window_key(id);
    for (const Window& window : windows) {
        if (!window.ident.empty() && window_key(window.ident) == wanted) {
            return &window;
        }
    }
    for (const Window& window : windows) {
        if (!window.title.empty() && window_key(window.title) == wanted) {
            return &window;
        }
    }
    return nullptr;
}
inline const PanelWindow* find_panel_window(const PanelConfig& config, const std::string& id)
{
    return find_window(config.windows, id);
}

} // namespace velko
