// The screen as the host first shows it: every window that is visible at
// the start, placed by its window_pos and window_size (fractions of the
// screen) or, where they are missing, at its own pixel size by its position
// code, drawn in window order with those that have a zorder on top.
#pragma once

#include <string>
#include <vector>

#include "draw/render.h"
#include "panel/layout.h"

namespace velko {

// What shows where no window is.
constexpr Rgb SCREEN_COLOUR{20, 22, 26};

// A window's box on the screen, whole screen pixels.
struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenBox& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// Where the host puts the window on a screen of that size. Size: window_size
// times the screen, else the window's own pixels. Place: window_pos times
// the screen, else by `position`: 0 1 2 along the top (left, centre,
// right), 3 4 5 across the middle, 6 7 8 along the bottom; 0 when it has
// neither. Everything rounded to whole pixels (halves away from 0).
ScreenBox screen_box(const WindowLayout& window, int screen_width, int screen_height);

// The windows a screen shows, bottom first: those with visible=1 (every
// window with `all_windows`) that can be drawn, in window number order, then
// those with a zorder, lowest first (window order among equals).
std::vector<const WindowLayout*> screen_windows(const PanelLayout& panels, bool all_windows);

// The live preview shows the main window and opens the others over it:
// on the screen on which the main window shows at its own pixel size (its
// pixels divided by its window_size fractions; the main window's own size
// when it has none), each window's box relative to the main window's, moved
// inside the main window where it would reach beyond it (as far as it fits).
ScreenBox place_over_main(const WindowLayout& main, const WindowLayout& window);

// What a screen that shows no window says (none is visible at the start,
// or none of those can be drawn): "FILE: warning: ..."; "" when one shows.
// The screen is drawn all the same (SCREEN_COLOUR alone).
std::string screen_notice(const PanelLayout& panels, bool all_windows);

// The screen: SCREEN_COLOUR, and each window of screen_windows drawn as
// render_panel draws it, resampled into its box.
Image render_screen(const PanelLayout& panels, Light light, int screen_width, int screen_height, bool all_windows);

} // namespace velko
