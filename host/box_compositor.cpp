// The retained compositor of a gauge in its box, as GaugeCompositor is for
// a gauge at its own size.
//
// Per light a box keeps its static layer: elements [0, baked) drawn into the
// box's samples. A frame compares every element's look with the one the
// picture shows. Where the lowest changed element lies inside the static
// layer, the layer gives it (and the elements above it that were baked)
// back: where they drew, elements [0, lowest) are drawn again. Then the box
// pixels a changed element may touch, before or after its change, are drawn
// again from the static layer (or from the highest element that covers a
// span with opaque pixels) plus every element above it. An element that has
// stood still for BAKE_AFTER_FRAMES, and everything below it, goes into the
// static layer.
#include "box_compositor.h"

#include <algorithm>

namespace velko {

namespace {

constexpr uint32_t BAKE_AFTER_FRAMES = 9; // half a second of panel updates

} // namespace

void BoxCompositor::Spans::clear()
{
    for (int y = top_; y < bottom_; ++y) {
        rows_[size_t(y)].clear();
    }
    top_ = bottom_ = 0;
}

void BoxCompositor::Spans::mark(const Footprint& footprint)
{
    const int y0 = std::max(footprint.y0, 0), y1 = std::min(footprint.y0 + footprint.rows(), height());
    bool any = false;
    for (int y = y0; y < y1; ++y) {
        int x0, x1;
        if (!footprint.span(y, x0, x1)) {
            continue;
        }
        add_span(rows_[size_t(y)], x0, x1);
        any = true;
    }
    if (!any) {
        return;
    }
    if (top_ >= bottom_) {
        top_ = y0;
        bottom_ = y1;
    } else {
        top_ = std::min(top_, y0);
        bottom_ = std::max(bottom_, y1);
    }
}

void BoxCompositor::Spans::rects(std::vector<Rect>& out) const
{
    out.clear();
    size_t open = 0; // out[open ..] are the rectangles of the row above
    for (int y = top_; y < bottom_; ++y) {
        const auto& row = rows_[size_t(y)];
        const bool same = y > top_ && !row.empty() && row == rows_[size_t(y - 1)];
        if (same) {
            for (size_t i = open; i < out.size(); ++i) {
                out[i].y1 = y + 1;
            }
            continue;
        }
        open = out.size();
        for (const auto& [x0, x1] : row) {
            out.push_back(Rect{x0, y, x1, y + 1});
        }
    }
}

BoxCompositor::BoxCompositor(const GaugeState& gauge, const Box& box) : gauge_(gauge), box_(box), cache_(box_)
{
    spans_.reset(std::max(box_.height(), 0));
    work_.resize(size_t(std::max(box_.width(), 0)));
}

void BoxCompositor::draw_spans(Sample* row, const Layer& layer, size_t first, size_t last, int y)
{
    for (size_t i = first; i < last; ++i) {
        int x0, x1;
        if (!layer.footprints[i].span(y, x0, x1)) {
            continue;
        }
        for (const auto& [from, to] : spans_.row(y)) {
            if (to <= x0) {
                continue;
            }
            if (from >= x1) {
                break;
            }
            box_draw_row(row, layer.boxed[i], box_, y, std::max(from, x0), std::min(to, x1));
        }
    }
}

void BoxCompositor::start(Layer& layer)
{
    const int w = std::max(box_.width(), 0), h = std::max(box_.height(), 0);
    const Rect all{0, 0, w, h};
    layer.statics = SampleBuffer(w, h);
    layer.boxed.resize(looks_.size());
    layer.footprints.resize(looks_.size());
    for (size_t i = 0; i < looks_.size(); ++i) {
        layer.boxed[i] = box_look(looks_[i], cache_);
        box_footprint(layer.boxed[i], box_, layer.footprints[i]);
        box_draw_element(layer.statics, layer.boxed[i], box_, layer.footprints[i], all);
    }
    layer.baked = looks_.size();
    layer.drawn = looks_;
    layer.still_frames.assign(looks_.size(), BAKE_AFTER_FRAMES);
    layer.picture = layer.statics;
    layer.ready = true;
    changed_.assign(1, all);
}

const std::vector<Rect>& BoxCompositor::compose(Light light, Sink* sink)
{
    Layer& layer = layers_[index(light)];
    const size_t count = gauge_.elements.size();
    changed_.clear();
    if (box_.empty()) {
        return changed_;
    }
    looks_.resize(count);
    inputs_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        element_inputs(gauge_.elements[i], inputs_[i]);
    }
    if (!layer.ready) {
        for (size_t i = 0; i < count; ++i) {
            looks_[i] = element_look(gauge_.elements[i], light, gauge_.width, gauge_.height);
        }
        start(layer);
        layer.inputs = inputs_;
        return changed_;
    }

    // An element whose inputs stand shows the look it was drawn with; the
    // others are looked at again.
    size_t lowest = count;
    for (size_t i = 0; i < count; ++i) {
        if (inputs_[i] == layer.inputs[i]) {
            ++layer.still_frames[i];
            continue;
        }
        layer.inputs[i] = inputs_[i];
        looks_[i] = element_look(gauge_.elements[i], light, gauge_.width, gauge_.height);
        if (looks_[i] == layer.drawn[i]) {
            ++layer.still_frames[i];
        } else {
            layer.still_frames[i] = 0;
            lowest = std::min(lowest, i);
        }
    }

    if (lowest < layer.baked) {
        // Out of the static layer: where elements [lowest, baked) drew,
        // draw [0, lowest) again.
        spans_.clear();
        for (size_t i = lowest; i < layer.baked; ++i) {
            spans_.mark(layer.footprints[i]);
        }
        for (int y = 0; y < box_.height(); ++y) {
            if (spans_.row(y).empty()) {
                continue;
            }
            for (const auto& [x0, x1] : spans_.row(y)) {
                layer.statics.clear(Rect{x0, y, x1, y + 1});
            }
            draw_spans(layer.statics.row(y), layer, 0, lowest, y);
        }
        layer.baked = lowest;
    }

    if (lowest < count) {
        spans_.clear();
        for (size_t i = lowest; i < count; ++i) {
            if (layer.still_frames[i] == 0) {
                layer.boxed[i] = box_look(looks_[i], cache_);
                box_footprint(layer.boxed[i], box_, footprint_);
                spans_.mark(layer.footprints[i]);
                spans_.mark(footprint_);
                std::swap(footprint_, layer.footprints[i]); // the new one, from here on
            }
        }
        for (int y = 0; y < box_.height(); ++y) {
            if (spans_.row(y).empty()) {
                continue;
            }
            const Sample* statics = layer.statics.row(y);
            Sample* row = sink != nullptr ? work_.data() : layer.picture.row(y);
            for (const auto& [x0, x1] : spans_.row(y)) {
                // From the static layer, or from the highest element that
                // covers the whole span opaquely: what lies below it is
                // painted over.
                size_t first = count;
                while (first > layer.baked && !box_covers(layer.boxed[first - 1], y, x0, x1)) {
                    --first;
                }
                if (first == layer.baked) {
                    std::copy(statics + x0, statics + x1, row + x0);
                } else {
                    --first;
                }
                for (size_t i = first; i < count; ++i) {
                    int from, to;
                    if (layer.footprints[i].span(y, from, to) && from < x1 && to > x0) {
                        box_draw_row(row, layer.boxed[i], box_, y, std::max(from, x0), std::min(to, x1));
                    }
                }
                if (sink != nullptr) {
                    sink->span(y, x0, x1, row);
                }
            }
        }
        for (size_t i = lowest; i < count; ++i) {
            if (layer.still_frames[i] == 0) {
                layer.drawn[i] = looks_[i];
            }
        }
        spans_.rects(changed_);
    }

    // Into the static layer: the elements at its top that stand still.
    const Rect all{0, 0, box_.width(), box_.height()};
    while (layer.baked < count && layer.still_frames[layer.baked] >= BAKE_AFTER_FRAMES) {
        box_draw_element(layer.statics, layer.boxed[layer.baked], box_, layer.footprints[layer.baked], all);
        ++layer.baked;
    }
    return changed_;
}

} // namespace velko
