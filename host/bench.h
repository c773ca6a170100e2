// `panelhost bench`: what a panel costs, measured in one run on one panel —
// the gauges' logic per update, and full-panel frames through the retained
// compositor (still and moving) and drawn the plain way with cairo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compositor.h"
#include "host.h"

namespace velko {

// A gauge on the panel: its top left in panel pixels at scale 1.
struct PanelPlace {
    const GaugeState* gauge = nullptr;
    int x = 0, y = 0;
};

// Every layer of every gauge recomposited with cairo on each frame: the
// plain way, the yardstick of the compositor. Colours are the day's.
class ReferencePanel {
public:
    virtual ~ReferencePanel() = default;
    virtual void draw() = 0;
};

// nullptr where the build has no cairo (Windows).
std::unique_ptr<ReferencePanel> make_reference_panel(const std::vector<PanelPlace>& places, int width, int height,
                                                     int scale);

// Copies a rectangle of a gauge's picture onto the panel picture at the
// gauge's place, each pixel as scale x scale pixels.
void blit_scaled(const Image& from, const Rect& r, Image& panel, int x, int y, int scale);

// panelhost bench [--frames N] [--scale S]: one JSON line on stdout.
// Returns the exit status.
int bench_command(const std::vector<std::string>& args);

} // namespace velko
