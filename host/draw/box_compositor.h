// The retained compositor of a gauge in its box: keeps, per light, the
// elements that stand still drawn once into the box (the static layer) and
// on each frame redraws only the box pixels an element's drawn state
// changed, from the static layer plus the elements above it. Its pictures
// are render_box's, sample for sample: both draw through box_draw.h, each
// pixel with the same blends in the same order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "draw/box_draw.h"
#include "draw/draw.h"
#include "draw/render.h"

namespace velko {

class BoxCompositor {
public:
    // Takes each span as it is composed instead of the picture: row y's box
    // pixels [x0, x1) are row[x0] .. row[x1 - 1].
    class Sink {
    public:
        virtual void span(int y, int x0, int x1, const Sample* row) = 0;

    protected:
        ~Sink() = default;
    };

    // The gauge must outlive the compositor. `wide_vectors` as BoxCache takes it.
    BoxCompositor(const GaugeState& gauge, const Box& box, bool wide_vectors = wide_vectors_available());
    BoxCompositor(const BoxCompositor&) = delete;
    BoxCompositor& operator=(const BoxCompositor&) = delete;

    // Brings the picture for the light up to the gauge as it stands now.
    // Returns the rectangles (box pixels) drawn again: the whole box the
    // first time for a light, none when nothing changed. With a sink, the
    // spans drawn again after the first time go to the sink and the picture
    // is no longer kept up to date for the light.
    const std::vector<Rect>& compose(Light light, Sink* sink = nullptr);
    // compose() in two steps, for whoever shares boxes out over threads:
    // prepare() sees what changed and says whether draw() has anything to
    // draw (or to take into the static layer); draw() draws it.
    bool prepare(Light light);
    const std::vector<Rect>& draw(Light light, Sink* sink = nullptr);
    const std::vector<Rect>& changed() const { return changed_; }

    // The picture for the light as last composed: box pixels, premultiplied.
    const SampleBuffer& picture(Light light) const { return layers_[index(light)].picture; }
    const Box& box() const { return box_; }
    const GaugeState& gauge() const { return gauge_; }

    // Elements [0, static_count) are in the static layer of the light.
    size_t static_count(Light light) const { return layers_[index(light)].baked; }

private:
    struct Layer {
        bool ready = false;
        std::vector<ElementLook> drawn; // every element as the picture shows it
        std::vector<ElementInputs> inputs; // what each drawn look was made from
        std::vector<BoxLook> boxed; // the same in the box
        std::vector<Footprint> footprints; // of each drawn look
        std::vector<uint32_t> still_frames; // frames since each element last changed
        size_t baked = 0; // elements [0, baked) are composited in `statics`
        SampleBuffer statics;
        // Per pixel of `statics`, where it is an opaque byte colour times a
        // dimming (what a picture's opaque texel puts there): the bytes and
        // which dimming, so that it is read back from four bytes; else 0.
        std::vector<uint32_t> opaque;
        SampleBuffer picture;
    };

    static int index(Light light) { return light == Light::night ? 1 : 0; }
    void start(Layer& layer);
    static void note_opaque(Layer& layer, int y, int x0, int x1);
    void statics_row(const Layer& layer, int y, int x0, int x1, Sample* row) const;
    void draw_spans(Sample* row, const Layer& layer, size_t first, size_t last, int y);

    const GaugeState& gauge_;
    const Box box_;
    BoxCache cache_;
    Layer layers_[2];
    DirtySpans spans_;
    std::vector<ElementLook> looks_; // the looks prepare() made again
    size_t lowest_ = 0; // the lowest element whose look changed, as prepare() found it
    Footprint footprint_; // scratch
    std::vector<Sample> work_; // scratch: the spans of a row for a sink
    std::vector<Rect> changed_;
};

} // namespace velko
