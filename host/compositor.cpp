// The retained compositor.
//
// Per light a gauge keeps its static layer: elements [0, baked) composited
// into premultiplied samples. A frame compares every element's look with the
// one the picture shows. Where the lowest changed element lies inside the
// static layer, the layer gives it (and the elements above it that were
// baked) back: where they drew, elements [0, lowest) are composited again.
// Then the tiles that a changed element touches, before or after its change,
// are drawn again from the static layer plus every element above it. An
// element that has stood still for BAKE_AFTER_FRAMES, and everything below
// it, goes into the static layer.
#include "compositor.h"

#include <algorithm>

namespace velko {

namespace {

constexpr int TILE_SIDE = 8; // pixels
constexpr uint32_t BAKE_AFTER_FRAMES = 9; // half a second of panel updates

} // namespace

void GaugeCompositor::Tiles::reset(int width, int height)
{
    width_ = width;
    height_ = height;
    columns_ = (width + TILE_SIDE - 1) / TILE_SIDE;
    rows_ = (height + TILE_SIDE - 1) / TILE_SIDE;
    marks_.assign(size_t(columns_) * size_t(rows_), 0);
}

void GaugeCompositor::Tiles::clear() { std::fill(marks_.begin(), marks_.end(), uint8_t(0)); }

void GaugeCompositor::Tiles::mark(const ElementLook& look)
{
    if (!look.visible || look.bounds.empty()) {
        return;
    }
    for (int row = look.bounds.y0 / TILE_SIDE; row * TILE_SIDE < look.bounds.y1; ++row) {
        int left = width_, right = 0;
        const int y_end = std::min((row + 1) * TILE_SIDE, look.bounds.y1);
        for (int y = std::max(row * TILE_SIDE, look.bounds.y0); y < y_end; ++y) {
            int x0, x1;
            if (row_span(look, y, x0, x1)) {
                left = std::min(left, x0);
                right = std::max(right, x1);
            }
        }
        if (left < right) {
            uint8_t* marks = &marks_[size_t(row) * size_t(columns_)];
            std::fill(marks + left / TILE_SIDE, marks + (right - 1) / TILE_SIDE + 1, uint8_t(1));
        }
    }
}

void GaugeCompositor::Tiles::runs(std::vector<Rect>& out) const
{
    out.clear();
    for (int row = 0; row < rows_; ++row) {
        const uint8_t* marks = &marks_[size_t(row) * size_t(columns_)];
        for (int column = 0; column < columns_;) {
            if (marks[column] == 0) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns_ && marks[column] != 0) {
                ++column;
            }
            out.push_back(Rect{first * TILE_SIDE, row * TILE_SIDE, std::min(column * TILE_SIDE, width_),
                               std::min((row + 1) * TILE_SIDE, height_)});
        }
    }
}

GaugeCompositor::GaugeCompositor(const GaugeState& gauge) : gauge_(gauge)
{
    tiles_.reset(gauge.width, gauge.height);
}

void GaugeCompositor::start(Layer& layer)
{
    const Rect all{0, 0, gauge_.width, gauge_.height};
    layer.statics = SampleBuffer(gauge_.width, gauge_.height);
    layer.work = SampleBuffer(gauge_.width, gauge_.height);
    layer.image.width = gauge_.width;
    layer.image.height = gauge_.height;
    layer.image.rgba.assign(size_t(gauge_.width) * size_t(gauge_.height) * 4, 0);
    for (const ElementLook& look : looks_) {
        draw_element(layer.statics, look, all);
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
        tiles_.clear();
        for (size_t i = lowest; i < layer.baked; ++i) {
            tiles_.mark(layer.drawn[i]);
        }
        tiles_.runs(changed_);
        for (const Rect& r : changed_) {
            layer.statics.clear(r);
            for (size_t i = 0; i < lowest; ++i) {
                draw_element(layer.statics, layer.drawn[i], r);
            }
        }
        layer.baked = lowest;
    }

    changed_.clear();
    if (lowest < count) {
        tiles_.clear();
        for (size_t i = lowest; i < count; ++i) {
            if (layer.still_frames[i] == 0) {
                tiles_.mark(layer.drawn[i]);
                tiles_.mark(looks_[i]);
            }
        }
        tiles_.runs(changed_);
        for (const Rect& r : changed_) {
            layer.work.copy_from(layer.statics, r);
            for (size_t i = layer.baked; i < count; ++i) {
                draw_element(layer.work, looks_[i], r);
            }
            write_rgba(layer.work, r, layer.image);
        }
        std::copy(looks_.begin(), looks_.end(), layer.drawn.begin());
    }

    // Into the static layer: the elements at its top that stand still.
    const Rect all{0, 0, gauge_.width, gauge_.height};
    while (layer.baked < count && layer.still_frames[layer.baked] >= BAKE_AFTER_FRAMES) {
        draw_element(layer.statics, layer.drawn[layer.baked], all);
        ++layer.baked;
    }
    return changed_;
}

} // namespace velko
