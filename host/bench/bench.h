// `panelhost bench`: what a panel costs, measured in one run on one panel —
// the gauges' logic per update, and full-panel frames through the retained
// compositor (still and moving) and drawn the plain way with cairo. The
// panel is the built-in layout (the eleven gauges at their natural sizes)
// or a panel configuration's main window, drawn through PanelCompositor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/host.h"
#include "draw/draw.h"
#include "panel/layout.h"

namespace velko {

// A gauge on the panel: its box in panel pixels at scale 1 (the built-in
// layout: whole pixels at the gauge's own size).
struct PanelPlace {
    const GaugeState* gauge = nullptr;
    double x = 0, y = 0, width = 0, height = 0;
};

// Every layer of every gauge recomposited with cairo on each frame, over the
// background stretched across the panel when there is one (else each box
// cleared first): the plain way, the yardstick of the compositor. Colours
// are the day's.
class ReferencePanel {
public:
    virtual ~ReferencePanel() = default;
    virtual void draw() = 0;
};

// `width` x `height` panel pixels drawn at `scale` output pixels each (the
// output rounded as render_panel rounds it); `background` (may be null) must
// outlive the panel. nullptr where the build has no cairo (Windows).
std::unique_ptr<ReferencePanel> make_reference_panel(const std::vector<PanelPlace>& places, int width, int height,
                                                     double scale, const Bitmap* background = nullptr);

// Copies a rectangle of a gauge's picture onto the panel picture at the
// gauge's place, each pixel as scale x scale pixels.
void blit_scaled(const Image& from, const Rect& r, Image& panel, int x, int y, int scale);

// What `panelhost bench [--panel FILE] [--frames N] [--scale S] [--threads N]`
// measures on, and its limits (the command line holds the options to them;
// a panel file's scale: up to MAX_PANEL_SCALE).
constexpr int BENCH_MAX_FRAMES = 1000000;
constexpr int BENCH_MAX_LAYOUT_SCALE = 8; // the built-in layout's: a whole number
constexpr int BENCH_MAX_THREADS = 64;
struct BenchOptions {
    std::string panel; // the configuration; "" for the built-in layout
    int frames = 300;
    double scale = 1.0; // output pixels per panel pixel
    std::optional<int> threads; // drawing threads in all; unset: as suits the machine
    PanelLoading loading; // of the panel file
};

// One JSON line on stdout. Returns 0, or 1 when the compositor's frame is
// not render_panel's picture; throws Error.
int bench_command(const BenchOptions& options);

} // namespace velko
