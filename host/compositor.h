// The retained compositor: keeps, per gauge and light, the elements that
// stand still composited once (the static layer) and on each frame redraws
// only where an element's drawn state changed, from the static layer plus
// the elements above it. Its pictures are those of render_gauge, byte for
// byte: both draw through draw.h, each pixel with the same blends in the
// same order.
#pragma once

#include <cstdint>
#include <vector>

#include "draw.h"
#include "render.h"

namespace velko {

class GaugeCompositor {
public:
    // The gauge must outlive the compositor.
    explicit GaugeCompositor(const GaugeState& gauge);

    // Brings the picture for the light up to the gauge as it stands now.
    // Returns the rectangles whose pixels were drawn again (the whole gauge
    // the first time for a light; none when nothing changed).
    const std::vector<Rect>& compose(Light light);

    // The picture for the light as last composed.
    const Image& image(Light light) const { return layers_[index(light)].image; }
    const GaugeState& gauge() const { return gauge_; }

    // Elements [0, static_count) are in the static layer of the light.
    size_t static_count(Light light) const { return layers_[index(light)].baked; }

private:
    // Dirty marks on a grid of square tiles; read back as runs of marked
    // tiles along each tile row.
    class Tiles {
    public:
        void reset(int width, int height);
        void clear();
        void mark(const ElementLook& look);
        void runs(std::vector<Rect>& out) const;

    private:
        int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
        std::vector<uint8_t> marks_;
    };

    struct Layer {
        bool ready = false;
        std::vector<ElementLook> drawn; // every element as the picture shows it
        std::vector<uint32_t> still_frames; // frames since each element last changed
        size_t baked = 0; // elements [0, baked) are composited in `statics`
        SampleBuffer statics;
        SampleBuffer work;
        Image image;
    };

    static int index(Light light) { return light == Light::night ? 1 : 0; }
    void start(Layer& layer);

    const GaugeState& gauge_;
    Layer layers_[2];
    Tiles tiles_;
    std::vector<ElementLook> looks_;
    std::vector<Rect> changed_;
};

} // namespace velko
