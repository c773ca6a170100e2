// The retained compositor.
//
// Per light a gauge keeps its static layer: elements [0, baked) composited
// into premultiplied samples. A frame compares every element's look with the
// one the picture shows. Where the lowest changed element lies inside the
// static layer, the layer gives it (and the elements above it that were
// baked) back: where they drew, elements [0, lowest) are composited again.
// Then the pixels that a changed element may touch, before or after its
// change (its footprints: per row the span its visible pixels can reach),
// are drawn again from the static layer plus every element above it. An
// element that has stood still for BAKE_AFTER_FRAMES, and everything below
// it, goes into the static layer.
#include "draw/compositor.h"

#include <algorithm>

#include "draw/workers.h"

namespace velko {

namespace {

constexpr uint32_t BAKE_AFTER_FRAMES = 9; // half a second of panel updates

} // namespace

GaugeCompositor::GaugeCompositor(const GaugeState& gauge) : gauge_(gauge) { spans_.reset(gauge.height); }

void GaugeCompositor::draw_spans(Sample* row, const std::vector<ElementLook>& looks,
                                 const std::vector<Footprint>& footprints, size_t first, size_t last, int y)
{
    for (size_t i = first; i < last; ++i) {
        int x0, x1;
        if (!footprints[i].span(y, x0, x1)) {
            continue;
        }
        for (const auto& [from, to] : spans_.row(y)) {
            if (to <= x0) {
                continue;
            }
            if (from >= x1) {
                break;
            }
            draw_row(row, looks[i], cache_, y, std::max(from, x0), std::min(to, x1));
        }
    }
}

void GaugeCompositor::start(Layer& layer)
{
    const Rect all{0, 0, gauge_.width, gauge_.height};
    layer.statics = SampleBuffer(gauge_.width, gauge_.height);
    work_.resize(size_t(gauge_.width));
    layer.image.width = gauge_.width;
    layer.image.height = gauge_.height;
    layer.image.rgba.assign(size_t(gauge_.width) * size_t(gauge_.height) * 4, 0);
    layer.footprints.resize(looks_.size());
    for (size_t i = 0; i < looks_.size(); ++i) {
        element_footprint(looks_[i], cache_, layer.footprints[i]);
        draw_element(layer.statics, looks_[i], layer.footprints[i], cache_, all);
    }
    layer.baked = looks_.size();
    layer.drawn = looks_;
    layer.still_frames.assign(looks_.size(), BAKE_AFTER_FRAMES);
    write_rgba(layer.statics, all, layer.image);
    layer.ready = true;
    changed_.assign(1, all);
}

const std::vector<Rect>& GaugeCompositor::compose(Light light)
{
    Layer& layer = layers_[index(light)];
    const size_t count = gauge_.elements.size();
    looks_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        looks_[i] = element_look(gauge_.elements[i], light, gauge_.width, gauge_.height);
    }
    if (!layer.ready) {
        start(layer);
        return changed_;
    }

    size_t lowest = count;
    for (size_t i = 0; i < count; ++i) {
        if (looks_[i] == layer.drawn[i]) {
            ++layer.still_frames[i];
        } else {
            layer.still_frames[i] = 0;
            lowest = std::min(lowest, i);
        }
    }

    if (lowest < layer.baked) {
        // Out of the static layer: where elements [lowest, baked) drew,
        // composite [0, lowest) again.
        spans_.clear();
        for (size_t i = lowest; i < layer.baked; ++i) {
            spans_.mark(layer.footprints[i]);
        }
        for (int y = 0; y < gauge_.height; ++y) {
            for (const auto& [x0, x1] : spans_.row(y)) {
                layer.statics.clear(Rect{x0, y, x1, y + 1});
            }
            if (!spans_.row(y).empty()) {
                draw_spans(layer.statics.row(y), layer.drawn, layer.footprints, 0, lowest, y);
            }
        }
        layer.baked = lowest;
    }

    changed_.clear();
    if (lowest < count) {
        spans_.clear();
        footprints_.resize(count);
        for (size_t i = lowest; i < count; ++i) {
            if (layer.still_frames[i] == 0) {
                element_footprint(looks_[i], cache_, footprints_[i]);
                spans_.mark(layer.footprints[i]);
                spans_.mark(footprints_[i]);
                std::swap(footprints_[i], layer.footprints[i]); // the new one, from here on
            }
        }
        for (int y = 0; y < gauge_.height; ++y) {
            if (spans_.row(y).empty()) {
                continue;
            }
            const Sample* statics = layer.statics.row(y);
            for (const auto& [x0, x1] : spans_.row(y)) {
                // From the static layer, or from the highest element that
                // covers the whole span opaquely: what lies below it is
                // painted over.
                size_t first = count;
                while (first > layer.baked && !covers(looks_[first - 1], cache_, y, x0, x1)) {
                    --first;
                }
                if (first == layer.baked) {
                    std::copy(statics + x0, statics + x1, work_.data() + x0);
                } else {
                    --first;
                }
                for (size_t i = first; i < count; ++i) {
                    int from, to;
                    if (layer.footprints[i].span(y, from, to) && from < x1 && to > x0) {
                        draw_row(work_.data(), looks_[i], cache_, y, std::max(from, x0), std::min(to, x1));
                    }
                }
                write_rgba_row(work_.data(), y, x0, x1, layer.image);
            }
        }
        std::copy(looks_.begin(), looks_.end(), layer.drawn.begin());
        spans_.rects(changed_);
    }

    // Into the static layer: the elements at its top that stand still.
    const Rect all{0, 0, gauge_.width, gauge_.height};
    while (layer.baked < count && layer.still_frames[layer.baked] >= BAKE_AFTER_FRAMES) {
        draw_element(layer.statics, layer.drawn[layer.baked], layer.footprints[layer.baked], cache_, all);
        ++layer.baked;
    }
    return changed_;
}

void compose_gauges(const std::vector<GaugeCompositor*>& compositors, Light light, Workers& workers)
{
    std::vector<GaugeCompositor*> largest_first(compositors);
    std::stable_sort(largest_first.begin(), largest_first.end(), [](const GaugeCompositor* a, const GaugeCompositor* b) {
        return int64_t(a->gauge().width) * a->gauge().height > int64_t(b->gauge().width) * b->gauge().height;
    });
    workers.run(largest_first.size(), [&](size_t i) { largest_first[i]->compose(light); });
}

} // namespace velko
