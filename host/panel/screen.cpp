// The screen: the windows where the host first shows them.
#include "panel/screen.h"

#include <algorithm>
#include <cmath>

#include "draw/surface.h"
#include "panel/panel_render.h"

namespace velko {

namespace {

constexpr double MIN_SCALE = 1.0 / 64.0; // a window drawn smaller is drawn at this and resampled

// Halves go away from zero: centring a box 301 wide on a screen 1024 wide gives 361.5, so x is
// 362.
int whole(double v) { return int(std::lround(v)); }

} // namespace

// The size is settled before the place, because the position code measures the centred, right and
// bottom places from box.width and box.height. Size and place fall back separately, so a window
// may have one as fractions and the other from its own pixels or code.
ScreenBox screen_box(const WindowLayout& window, int screen_width, int screen_height)
{
    ScreenBox box;
    if (window.window_size) {
        box.width = whole(window.window_size->x * screen_width);
        box.height = whole(window.window_size->y * screen_height);
    } else {
        box.width = window.width;
        box.height = window.height;
    }
    if (window.window_pos) {
        box.x = whole(window.window_pos->x * screen_width);
        box.y = whole(window.window_pos->y * screen_height);
    } else {
        // The code is read as a grid three wide: 5 gives column 2 and row 1, so the box touches
        // the right edge at middle height.
        const int code = window.position.value_or(0);
        const int column = code % 3, row = code / 3;
        box.x = column == 0 ? 0 : column == 1 ? whole((screen_width - box.width) / 2.0) : screen_width - box.width;
        box.y = row == 0 ? 0 : row == 1 ? whole((screen_height - box.height) / 2.0) : screen_height - box.height;
    }
    return box;
}

// The pointers lead into panels.windows, so the result holds only while that vector lives and is
// not changed.
std::vector<const WindowLayout*> screen_windows(const PanelLayout& panels, bool all_windows)
{
    std::vector<const WindowLayout*> out;
    for (const WindowLayout& window : panels.windows) {
        if ((window.visible || all_windows) && window.unusable.empty()) {
            out.push_back(&window);
        }
    }
    // Windows without a zorder compare equal, as do those sharing one, and only a stable sort
    // keeps these in window order. Zorders none, 5, none, 2 come out as none, none, 2, 5.
    std::stable_sort(out.begin(), out.end(), [](const WindowLayout* a, const WindowLayout* b) {
        if (a->zorder.has_value() != b->zorder.has_value()) {
            return !a->zorder.has_value();
        }
        return a->zorder.has_value() && *a->zorder < *b->zorder;
    });
    return out;
}

ScreenBox place_over_main(const WindowLayout& main, const WindowLayout& window)
{
    // A main window 800 pixels wide with a width fraction of 0.5 implies a screen 1600 wide.
    const int screen_width = main.window_size ? whole(main.width / main.window_size->x) : main.width;
    const int screen_height = main.window_size ? whole(main.height / main.window_size->y) : main.height;
    const ScreenBox under = screen_box(main, screen_width, screen_height);
    ScreenBox box = screen_box(window, screen_width, screen_height);
    box.x -= under.x;
    box.y -= under.y;
    // The outer max must come last: in a main window 800 wide, a box 300 wide at 600 moves to 500,
    // while one 900 wide gets the limit -100 and is put at 0, reaching beyond the far edge.
    box.x = std::max(0, std::min(box.x, main.width - box.width));
    box.y = std::max(0, std::min(box.y, main.height - box.height));
    return box;
}

std::string screen_notice(const PanelLayout& panels, bool all_windows)
{
    if (!screen_windows(panels, all_windows).empty()) {
        return "";
    }
    const bool any_visible = std::any_of(panels.windows.begin(), panels.windows.end(),
                                         [&](const WindowLayout& w) { return w.visible || all_windows; });
    const std::string why = any_visible ? "no window it shows can be drawn"
                                        : "every window starts hidden (visible=0; --all-windows draws them all)";
    return panels.path + ": warning: the screen shows no window: " + why + "; it is drawn in the screen's colour alone";
}

Image render_screen(const PanelLayout& panels, Light light, int screen_width, int screen_height, bool all_windows)
{
    Surface surface(screen_width, screen_height);
    surface.fill(0, 0, screen_width, screen_height, SCREEN_COLOUR[0], SCREEN_COLOUR[1], SCREEN_COLOUR[2]);
    for (const WindowLayout* window : screen_windows(panels, all_windows)) {
        const ScreenBox box = screen_box(*window, screen_width, screen_height);
        // Skipping empty sizes also keeps the divisions below from dividing by zero.
        if (box.width <= 0 || box.height <= 0 || window->width <= 0 || window->height <= 0) {
            continue;
        }
        // Drawn at the box's scale (the larger of its two), then resampled
        // into it, its edges sharp: a window at its own size comes through
        // pixel for pixel.
        const double scale = std::clamp(std::max(double(box.width) / window->width, double(box.height) / window->height),
                                        MIN_SCALE, MAX_PANEL_SCALE);
        // The target size is the box's, not the picture's, so the box is filled even when the
        // scale was clamped or the two ratios differ.
        surface.draw(render_panel(*window, light, scale), box.x, box.y, box.width, box.height, 1.0, true);
    }
    return surface.image();
}

} // namespace velko
