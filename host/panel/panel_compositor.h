// The whole panel frame by frame: render_panel's picture, byte for byte,
// redrawn only where a gauge changed.
//
// Each gauge is drawn at the size its box shows it by a BoxCompositor of
// its own (one per box, however often a gauge is placed), which says which
// of its box pixels it drew again. The panel keeps per light a
// premultiplied layer of the background as render_panel draws it first and
// the output picture. A frame recomputes only the output pixels a box drew
// again: from the background layer, then every box that holds the pixel in
// draw order, blended as render_panel blends them, and converted to bytes
// as Surface::image converts them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "draw/box_compositor.h"
#include "draw/draw.h"
#include "draw/render.h"
#include "panel/layout.h"

namespace velko {

class Workers;

class PanelCompositor {
public:
    // The panel (its gauges and background) must outlive the compositor.
    // `scale`: output pixels per window pixel, as render_panel takes it
    // (above 0, at most 16; Error otherwise). `wide_vectors`: whether the
    // drawing takes the four-double path where the processor has it (the
    // same pixels either way), as BoxCache takes it.
    PanelCompositor(const WindowLayout& panel, double scale, bool wide_vectors = wide_vectors_available());
    ~PanelCompositor();
    PanelCompositor(const PanelCompositor&) = delete;
    PanelCompositor& operator=(const PanelCompositor&) = delete;

    int width() const { return width_; }
    bool wide_vectors() const { return wide_vectors_; }
    int height() const { return height_; }

    // Brings the picture for the light up to the gauges as they stand now.
    // Returns the output rectangles whose pixels were computed again (the
    // whole picture the first time for a light; none when no gauge changed).
    // With workers, the gauges and then the output rows are shared out over
    // their threads (the same pixels either way).
    const std::vector<Rect>& compose(Light light, Workers* workers = nullptr);

    // The picture for the light as last composed: what render_panel(panel,
    // light, scale) gives for the gauges as they stood then.
    const Image& image(Light light) const { return lights_[index(light)].image; }

private:
    using Spans = std::vector<std::pair<int, int>>; // sorted [x0, x1), neither overlapping nor touching

    struct LightState {
        bool ready = false;
        std::vector<Sample> background; // output size; empty without a background
        Image image;
    };

    static int index(Light light) { return light == Light::night ? 1 : 0; }
    void start(LightState& state, Light light);
    void mark(int y, int x0, int x1);
    void redraw(LightState& state, Light light, Workers* workers);
    void redraw_row(LightState& state, Light light, int y, std::vector<Sample>& work) const;

    const WindowLayout& panel_;
    double scale_;
    bool wide_vectors_;
    int width_ = 0, height_ = 0;
    std::vector<std::unique_ptr<BoxCompositor>> boxes_; // draw order
    std::vector<bool> alone_; // per box: no other box holds any of its output pixels
    LightState lights_[2];
    std::vector<Spans> dirty_; // per output row
    std::vector<size_t> largest_first_; // boxes by area, largest first
    std::vector<size_t> moving_; // scratch: the boxes a frame sends to the threads
    std::vector<int> dirty_list_; // rows with spans
    std::vector<std::vector<Sample>> works_; // per thread: one output row being composited
    std::vector<Sample> clear_; // a row of nothing: below the gauges without a background
    std::vector<Rect> changed_;
};

} // namespace velko
