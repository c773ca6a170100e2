// The aircraft's panel configuration file: its windows, their background
// bitmaps and the gauges placed on them, as written, and the reader that
// stops at the first line it cannot understand. The host and the art
// generator (the panel background's recesses) both read it through here.
#pragma once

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
// folder background bitmaps are looked for first. A configuration that
// cannot be understood throws Error (the file, the line, 0 for the file as a
// whole, and why; Error::BAD_INPUT).
PanelConfig parse_panel_config(const std::string& bytes, const std::string& path);
// Reads the file. Throws Error (line 0 when it cannot be read).
PanelConfig read_panel_config(const std::string& path);

} // namespace velko
