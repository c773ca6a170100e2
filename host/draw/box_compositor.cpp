// The retained compositor of a gauge in its box (a gauge at its own size is
// a box at identity).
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
#include "draw/box_compositor.h"

#include <algorithm>
#include <cmath>

#include "draw/simd.h"

namespace velko {

namespace {

constexpr uint32_t BAKE_AFTER_FRAMES = 9; // half a second of panel updates

// The dimmings an opaque static pixel is recognised by: 1 (by day, or lit)
// and the night's.
constexpr double OPAQUE_DIMMINGS[] = {0.0, 1.0, NIGHT_DIMMING}; // index 0: not recognised

// Whether a channel is a byte times the dimming, exactly: the byte.
bool channel_byte(double v, double dimming, uint32_t& byte)
{
    if (!(v >= 0.0 && v <= 255.0 * dimming)) {
        return false;
    }
    const double b = std::nearbyint(v / dimming);
    byte = uint32_t(b);
    return double(byte) * dimming == v;
}

uint32_t opaque_code(const Sample& s)
{
    if (s.a != 1.0) {
        return 0;
    }
    for (uint32_t k = 1; k < 3; ++k) {
        const double dimming = OPAQUE_DIMMINGS[k];
        uint32_t r, g, b;
        if (channel_byte(s.r, dimming, r) && channel_byte(s.g, dimming, g) && channel_byte(s.b, dimming, b)) {
            // -0 is not a byte times a dimming as read back (+0).
            if (std::signbit(s.r) || std::signbit(s.g) || std::signbit(s.b)) {
                return 0;
            }
            return r | g << 8 | b << 16 | k << 24;
        }
    }
    return 0;
}

} // namespace

void BoxCompositor::note_opaque(Layer& layer, int y, int x0, int x1)
{
    const Sample* in = layer.statics.row(y);
    uint32_t* out = &layer.opaque[size_t(y) * size_t(layer.statics.width())];
    for (int x = x0; x < x1; ++x) {
        out[x] = opaque_code(in[x]);
    }
}

// Static pixels [x0, x1) of row y into `row`: from their four bytes where
// they are opaque byte colours times a dimming (the same doubles), else
// the samples themselves.
#if defined(VELKO_WIDE_VECTORS)
// statics_row() with a pixel's four channels in one register: the same
// products.
static VELKO_AVX2 void statics_row_wide(const Sample* in, const uint32_t* codes, int x0, int x1,
                                                             Sample* row)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d dimmings[3] = {one, one, _mm256_set1_pd(NIGHT_DIMMING)};
    for (int x = x0; x < x1; ++x) {
        const uint32_t c = codes[x];
        double* out = &row[x].r;
        if (c == 0) {
            _mm256_storeu_pd(out, _mm256_loadu_pd(&in[x].r));
            continue;
        }
        const __m256d bytes = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(c))));
        // (r, g, b) times the dimming, alpha 1.
        _mm256_storeu_pd(out, _mm256_blend_pd(_mm256_mul_pd(bytes, dimmings[c >> 24]), one, 8));
    }
}
#endif

void BoxCompositor::statics_row(const Layer& layer, int y, int x0, int x1, Sample* row) const
{
    const Sample* in = layer.statics.row(y);
    const uint32_t* codes = &layer.opaque[size_t(y) * size_t(layer.statics.width())];
#if defined(VELKO_WIDE_VECTORS)
    if (cache_.wide_vectors()) {
        statics_row_wide(in, codes, x0, x1, row);
        return;
    }
#endif
    for (int x = x0; x < x1; ++x) {
        const uint32_t c = codes[x];
        if (c == 0) {
            row[x] = in[x];
            continue;
        }
        const double dimming = OPAQUE_DIMMINGS[c >> 24];
        row[x] = Sample{double(c & 0xFF) * dimming, double((c >> 8) & 0xFF) * dimming, double((c >> 16) & 0xFF) * dimming,
                        1.0};
    }
}

BoxCompositor::BoxCompositor(const GaugeState& gauge, const Box& box, bool wide_vectors)
    : gauge_(gauge), box_(box), cache_(box_)
{
    cache_.use_wide_vectors(wide_vectors);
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
    layer.opaque.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        note_opaque(layer, y, 0, w);
    }
    layer.ready = true;
    changed_.assign(1, all);
}

const std::vector<Rect>& BoxCompositor::compose(Light light, Sink* sink)
{
    prepare(light);
    return draw(light, sink);
}

bool BoxCompositor::prepare(Light light)
{
    Layer& layer = layers_[index(light)];
    const size_t count = gauge_.elements.size();
    changed_.clear();
    lowest_ = count;
    if (box_.empty()) {
        return false;
    }
    if (!layer.ready) {
        return true;
    }
    // An element whose inputs stand shows the look it was drawn with; the
    // others are looked at again.
    looks_.resize(count);
    ElementInputs now;
    for (size_t i = 0; i < count; ++i) {
        element_inputs(gauge_.elements[i], now);
        if (now == layer.inputs[i]) {
            ++layer.still_frames[i];
            continue;
        }
        layer.inputs[i] = now;
        looks_[i] = element_look(gauge_.elements[i], light, gauge_.width, gauge_.height);
        if (looks_[i] == layer.drawn[i]) {
            ++layer.still_frames[i];
        } else {
            layer.still_frames[i] = 0;
            lowest_ = std::min(lowest_, i);
        }
    }
    return lowest_ < count || (layer.baked < count && layer.still_frames[layer.baked] >= BAKE_AFTER_FRAMES);
}

const std::vector<Rect>& BoxCompositor::draw(Light light, Sink* sink)
{
    Layer& layer = layers_[index(light)];
    const size_t count = gauge_.elements.size();
    if (box_.empty()) {
        return changed_;
    }
    if (!layer.ready) {
        looks_.resize(count);
        layer.inputs.resize(count);
        for (size_t i = 0; i < count; ++i) {
            element_inputs(gauge_.elements[i], layer.inputs[i]);
            looks_[i] = element_look(gauge_.elements[i], light, gauge_.width, gauge_.height);
        }
        start(layer);
        return changed_;
    }
    const size_t lowest = lowest_;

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
            for (const auto& [x0, x1] : spans_.row(y)) {
                note_opaque(layer, y, x0, x1);
            }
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
                    statics_row(layer, y, x0, x1, row);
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
        const Footprint& footprint = layer.footprints[layer.baked];
        box_draw_element(layer.statics, layer.boxed[layer.baked], box_, footprint, all);
        const int y0 = std::max(footprint.y0, 0), y1 = std::min(footprint.y0 + footprint.rows(), box_.height());
        for (int y = y0; y < y1; ++y) {
            int x0, x1;
            if (footprint.span(y, x0, x1)) {
                note_opaque(layer, y, std::max(x0, 0), std::min(x1, box_.width()));
            }
        }
        ++layer.baked;
    }
    return changed_;
}

} // namespace velko
