// The retained compositor: keeps, per gauge and light, the elements that
// stand still composited once (the static layer) and on each frame redraws
// only where an element's drawn state changed, from the static layer plus
// the elements above it. Its pictures are those of render_gauge, byte for
// byte: both draw through draw.h, each pixel with the same blends in the
// same order.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/draw.h"
#include "draw/render.h"

namespace velko {

class GaugeCompositor {
public:
    // The gauge must outlive the compositor.
    explicit GaugeCompositor(const GaugeState& gauge);

    // Brings the picture for the light up to the gauge as it stands now.
    // Returns the rectangles whose pixels were drawn again (the whole gauge
    // the first time for a light; none when nothing changed).
    const std::vector<Rect>& compose(Light light);

    // What the last compose() drew again.
    const std::vector<Rect>& changed() const { return changed_; }

    // The picture for the light as last composed.
    const Image& image(Light light) const { return layers_[index(light)].image; }
    const GaugeState& gauge() const { return gauge_; }

    // Elements [0, static_count) are in the static layer of the light.
    size_t static_count(Light light) const { return layers_[index(light)].baked; }

private:
    struct Layer {
        bool ready = false;
        std::vector<ElementLook> drawn; // every element as the picture shows it
        std::vector<Footprint> footprints; // of each drawn look
        std::vector<uint32_t> still_frames; // frames since each element last changed
        size_t baked = 0; // elements [0, baked) are composited in `statics`
        SampleBuffer statics;
        Image image;
    };

    static int index(Light light) { return light == Light::night ? 1 : 0; }
    void start(Layer& layer);

    // Draws elements [first, last) of `looks` over row y's dirty spans.
    void draw_spans(Sample* row, const std::vector<ElementLook>& looks, const std::vector<Footprint>& footprints,
                    size_t first, size_t last, int y);

    const GaugeState& gauge_;
    Layer layers_[2];
    DrawCache cache_;
    DirtySpans spans_;
    std::vector<ElementLook> looks_;
    std::vector<Footprint> footprints_; // scratch: the footprints a frame replaces
    std::vector<Sample> work_; // scratch: the row being composited
    std::vector<Rect> changed_;
};

class Workers;

// compose(light) of every compositor, shared out over the workers' threads,
// the largest gauges first. Compositors own everything they write, so any
// number of them can compose at once; each one's changed() says afterwards
// what it drew again.
void compose_gauges(const std::vector<GaugeCompositor*>& compositors, Light light, Workers& workers);

} // namespace velko
