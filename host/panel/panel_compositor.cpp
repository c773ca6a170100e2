// The panel compositor.
//
// The background is stretched once per light, on a Surface as render_panel
// stretches it (the same drawing, so the same doubles).
//
// Each gauge is drawn into its box by its BoxCompositor. Only the output
// pixels a box drew again are computed again: gathered per row as sorted
// spans, each span composited from the background layer up through every
// box that holds it, in draw order (two or four channels a register, each
// lane the same operation as the plain code's).
#include "panel/panel_compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "draw/draw.h"
#include "draw/simd.h"
#include "draw/surface.h"
#include "draw/workers.h"
#include "panel/panel_render.h"

namespace velko {

namespace {

// A box's samples over output pixels [x0, x1), as Surface::blend_row blends
// them: d = s + d * (1 - s.a), skipped where s.a <= 0. The pixels below are
// read from `below` and the results written to `row` (the same row, or
// another that then takes `below`'s pixels where the box adds nothing);
// `box` is the box row, its pixel x at box[x].
void blend_box_row(Sample* row, const Sample* below, int x0, int x1, const Sample* box)
{
    for (int x = x0; x < x1; ++x) {
        const Sample& s = box[x];
        const double* in = &below[x].r;
        double* d = &row[x].r;
        if (s.a <= 0.0) {
            if (in != d) {
                _mm_storeu_pd(d, _mm_loadu_pd(in));
                _mm_storeu_pd(d + 2, _mm_loadu_pd(in + 2));
            }
            continue;
        }
        const __m128d keep = _mm_set1_pd(1.0 - s.a);
        _mm_storeu_pd(d, _mm_add_pd(_mm_loadu_pd(&s.r), _mm_mul_pd(_mm_loadu_pd(in), keep)));
        _mm_storeu_pd(d + 2, _mm_add_pd(_mm_loadu_pd(&s.b), _mm_mul_pd(_mm_loadu_pd(in + 2), keep)));
    }
}

#if defined(VELKO_WIDE_VECTORS)
// blend_box_write_row() with each pixel's four channels in one register:
// the same operations, lane by lane.
VELKO_AVX2 void blend_box_write_row_wide(const Sample* below, int x0, int x1, const Sample* box, int y, Image& image)
{
    uint8_t* o = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x0)) * 4];
    for (int x = x0; x < x1; ++x, o += 4) {
        const double* s = &box[x].r;
        __m256d v = _mm256_loadu_pd(s);
        double a = s[3];
        if (a != 1.0) {
            // s + d * (1 - s.a), or the pixel below where s adds nothing.
            const __m256d d = _mm256_loadu_pd(&below[x].r);
            v = a > 0.0 ? _mm256_add_pd(v, _mm256_mul_pd(d, _mm256_set1_pd(1.0 - a))) : d;
            const __m128d high = _mm256_extractf128_pd(v, 1);
            a = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
            if (!(a > 0.0)) {
                std::memset(o, 0, 4);
                continue;
            }
        }
        const int bytes = simd::rgba_four(v, a);
        std::memcpy(o, &bytes, 4);
    }
}
#endif

// blend_box_row() over the pixels below and then the pixel writer in one
// pass, for a span that one box alone holds; four doubles a register with
// `wide_vectors`, else two.
void blend_box_write_row(const Sample* below, int x0, int x1, const Sample* box, int y, Image& image,
                         [[maybe_unused]] bool wide_vectors)
{
#if defined(VELKO_WIDE_VECTORS)
    if (wide_vectors) {
        blend_box_write_row_wide(below, x0, x1, box, y, image);
        return;
    }
#endif
    uint8_t* o = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x0)) * 4];
    for (int x = x0; x < x1; ++x, o += 4) {
        const Sample& s = box[x];
        if (s.a == 1.0) {
            // s + d * 0 is s (the pixels below are finite and not
            // negative): the same bytes without reading them.
            const int bytes = simd::rgba_pair(_mm_loadu_pd(&s.r), _mm_loadu_pd(&s.b), 1.0);
            std::memcpy(o, &bytes, 4);
            continue;
        }
        const double* in = &below[x].r;
        __m128d rg = _mm_loadu_pd(in), ba = _mm_loadu_pd(in + 2);
        double a = in[3];
        if (s.a > 0.0) {
            const __m128d keep = _mm_set1_pd(1.0 - s.a);
            rg = _mm_add_pd(_mm_loadu_pd(&s.r), _mm_mul_pd(rg, keep));
            ba = _mm_add_pd(_mm_loadu_pd(&s.b), _mm_mul_pd(ba, keep));
            a = _mm_cvtsd_f64(_mm_unpackhi_pd(ba, ba));
        }
        if (!(a > 0.0)) {
            std::memset(o, 0, 4);
            continue;
        }
        const int bytes = simd::rgba_pair(rg, ba, a);
        std::memcpy(o, &bytes, 4);
    }
}

} // namespace

PanelCompositor::PanelCompositor(const WindowLayout& panel, double scale, bool wide_vectors)
    : panel_(panel), scale_(scale), wide_vectors_(wide_vectors && wide_vectors_available())
{
    if (panel.problem) {
        throw *panel.problem;
    }
    check_panel_scale(scale);
    check_picture_scale("the panel picture", panel.width, panel.height, scale);
    width_ = int(std::lround(panel.width * scale));
    height_ = int(std::lround(panel.height * scale));

    for (const PlacedGauge& placed : panel.gauges) {
        if (placed.gauge == nullptr) {
            continue; // a placeholder: part of the layer under the gauges
        }
        boxes_.push_back(
            std::make_unique<BoxCompositor>(*placed.gauge, panel_box(placed, scale, width_, height_), wide_vectors_));
    }
    dirty_.resize(size_t(height_));
    for (size_t i = 0; i < boxes_.size(); ++i) {
        largest_first_.push_back(i);
        // Alone: no other box holds any of its output pixels.
        const Box& a = boxes_[i]->box();
        bool alone = !a.empty();
        for (size_t j = 0; j < boxes_.size() && alone; ++j) {
            const Box& b = boxes_[j]->box();
            alone = j == i || b.empty() || b.x.last <= a.x.first || b.x.first >= a.x.last || b.y.last <= a.y.first ||
                    b.y.first >= a.y.last;
        }
        alone_.push_back(alone);
    }
    std::stable_sort(largest_first_.begin(), largest_first_.end(), [&](size_t a, size_t b) {
        return int64_t(boxes_[a]->box().width()) * boxes_[a]->box().height() >
               int64_t(boxes_[b]->box().width()) * boxes_[b]->box().height();
    });
    clear_.resize(size_t(width_));
}

PanelCompositor::~PanelCompositor() = default;

void PanelCompositor::start(LightState& state, Light light)
{
    state.image.width = width_;
    state.image.height = height_;
    state.image.rgba.assign(size_t(width_) * size_t(height_) * 4, 0);
    if (std::vector<Sample> base = panel_base_layer(panel_, light, scale_); !base.empty()) {
        // A background colour or placeholders: the layer as render_panel draws it.
        state.background = std::move(base);
    } else if (panel_.background) {
        // The background as render_panel draws it first: over a clear surface.
        Surface surface(width_, height_);
        surface.draw(*panel_.background_in(light), 0, 0, width_, height_, panel_.background_dimming(light), true);
        state.background = surface.samples();
    }
    state.ready = true;
}

void PanelCompositor::mark(int y, int x0, int x1)
{
    if (dirty_[size_t(y)].empty()) {
        dirty_list_.push_back(y);
    }
    add_span(dirty_[size_t(y)], x0, x1);
}

// Composites the dirty spans of output row y through `work` (a row of
// scratch samples).
void PanelCompositor::redraw_row(LightState& state, Light light, int y, std::vector<Sample>& work) const
{
    const Spans& row = dirty_[size_t(y)];
    const Sample* below = state.background.empty() ? clear_.data() : &state.background[size_t(y) * size_t(width_)];
    for (const auto& [x0, x1] : row) {
        // One box alone over the whole span (the usual case): blended and
        // written in one pass.
        const BoxCompositor* only = nullptr;
        bool alone = true;
        for (const auto& compositor : boxes_) {
            const Box& box = compositor->box();
            if (y < box.y.first || y >= box.y.last || x1 <= box.x.first || x0 >= box.x.last) {
                continue;
            }
            alone = only == nullptr && x0 >= box.x.first && x1 <= box.x.last;
            only = compositor.get();
            if (!alone) {
                break;
            }
        }
        if (only != nullptr && alone) {
            const Box& box = only->box();
            blend_box_write_row(below, x0, x1, only->picture(light).row(y - box.y.first) - box.x.first, y, state.image,
                                wide_vectors_);
            continue;
        }
        // work[lo, hi) holds pixels: the first box drawn reads the
        // background layer itself; where a later box reaches beyond
        // them, the background is copied in first.
        int lo = x0, hi = x0;
        for (const auto& compositor : boxes_) {
            const Box& box = compositor->box();
            if (y < box.y.first || y >= box.y.last) {
                continue;
            }
            const int from = std::max(x0, box.x.first), to = std::min(x1, box.x.last);
            if (from >= to) {
                continue;
            }
            const Sample* under = work.data();
            if (lo >= hi) {
                under = below;
                lo = from;
                hi = to;
            } else {
                if (from < lo) {
                    std::copy(below + from, below + lo, work.begin() + from);
                    lo = from;
                }
                if (to > hi) {
                    std::copy(below + hi, below + to, work.begin() + hi);
                    hi = to;
                }
            }
            const Sample* pixels = compositor->picture(light).row(y - box.y.first) - box.x.first;
            blend_box_row(work.data(), under, from, to, pixels);
        }
        if (lo >= hi) {
            lo = hi = x1;
        }
        std::copy(below + x0, below + lo, work.begin() + x0);
        std::copy(below + hi, below + x1, work.begin() + hi);
        write_rgba_row(work.data(), y, x0, x1, state.image);
    }
}

void PanelCompositor::redraw(LightState& state, Light light, Workers* workers)
{
    // The rows are independent: with workers, each thread takes every
    // n-th dirty row, with a scratch row of its own.
    changed_.clear();
    if (dirty_list_.empty()) {
        return;
    }
    std::sort(dirty_list_.begin(), dirty_list_.end()); // top down
    const size_t threads = workers != nullptr ? size_t(workers->helpers()) + 1 : 1;
    while (works_.size() < threads) {
        works_.emplace_back(size_t(width_));
    }
    auto band = [&](size_t k) {
        for (size_t i = k; i < dirty_list_.size(); i += threads) {
            redraw_row(state, light, dirty_list_[i], works_[k]);
        }
    };
    if (workers != nullptr && threads > 1) {
        workers->run(threads, band);
    } else {
        band(0);
    }

    size_t open = 0; // changed_[open ..] are the rectangles of the row above
    for (const int y : dirty_list_) {
        Spans& row = dirty_[size_t(y)];
        // Runs of rows with the same spans make one rectangle each span.
        const bool same = y > 0 && changed_.size() > open && changed_[open].y1 == y && row == dirty_[size_t(y - 1)];
        if (same) {
            for (size_t i = open; i < changed_.size(); ++i) {
                changed_[i].y1 = y + 1;
            }
        } else {
            open = changed_.size();
            for (const auto& [x0, x1] : row) {
                changed_.push_back(Rect{x0, y, x1, y + 1});
            }
        }
    }
    for (const int y : dirty_list_) {
        dirty_[size_t(y)].clear();
    }
    dirty_list_.clear();
}

namespace {

// Where a box that no other box overlaps sends the spans it composes: over
// the background layer and straight into the output picture.
class OutputSink : public BoxCompositor::Sink {
public:
    OutputSink(const Sample* background, int width, const Box& box, Image& image, bool wide_vectors)
        : background_(background), width_(width), box_(box), image_(image), wide_vectors_(wide_vectors)
    {
    }
    void span(int y, int x0, int x1, const Sample* row) override
    {
        const int out_y = box_.y.first + y;
        const Sample* below = background_ != nullptr ? background_ + size_t(out_y) * size_t(width_) : nullptr;
        const int dx = box_.x.first;
        blend_box_write_row(below != nullptr ? below : clear_row(x1 + dx), x0 + dx, x1 + dx, row - dx, out_y, image_,
                            wide_vectors_);
    }

private:
    const Sample* clear_row(int size)
    {
        clear_.resize(std::max(clear_.size(), size_t(size)));
        return clear_.data();
    }
    const Sample* background_;
    int width_;
    const Box& box_;
    Image& image_;
    bool wide_vectors_;
    std::vector<Sample> clear_;
};

} // namespace

const std::vector<Rect>& PanelCompositor::compose(Light light, Workers* workers)
{
    LightState& state = lights_[index(light)];
    const bool first = !state.ready;
    if (first) {
        start(state, light);
    }
    // Each box composes on its own (on the workers' threads, the largest
    // first, when there are any). A box alone where it lies writes what it
    // drew again into the output picture as it goes; the output pixels the
    // others drew again are marked and composited below, in draw order.
    std::vector<OutputSink> sinks;
    sinks.reserve(boxes_.size());
    for (const auto& compositor : boxes_) {
        sinks.emplace_back(state.background.empty() ? nullptr : state.background.data(), width_, compositor->box(),
                           state.image, wide_vectors_);
    }
    auto compose_box = [&](size_t i) {
        boxes_[i]->compose(light, !first && alone_[i] ? &sinks[i] : nullptr);
    };
    if (workers != nullptr) {
        // Only the boxes with something to draw go to the threads.
        moving_.clear();
        for (const size_t i : largest_first_) {
            if (boxes_[i]->prepare(light)) {
                moving_.push_back(i);
            }
        }
        auto draw_box = [&](size_t i) { boxes_[i]->draw(light, !first && alone_[i] ? &sinks[i] : nullptr); };
        if (moving_.size() > 1) {
            workers->run(moving_.size(), [&](size_t k) { draw_box(moving_[k]); });
        } else if (!moving_.empty()) {
            draw_box(moving_[0]);
        }
    } else {
        for (size_t i = 0; i < boxes_.size(); ++i) {
            compose_box(i);
        }
    }
    if (first) {
        for (int y = 0; y < height_ && width_ > 0; ++y) {
            mark(y, 0, width_);
        }
    } else {
        for (size_t i = 0; i < boxes_.size(); ++i) {
            if (alone_[i]) {
                continue;
            }
            const Box& box = boxes_[i]->box();
            for (const Rect& r : boxes_[i]->changed()) {
                for (int y = r.y0; y < r.y1; ++y) {
                    mark(box.y.first + y, box.x.first + r.x0, box.x.first + r.x1);
                }
            }
        }
    }
    redraw(state, light, workers);
    if (!first) {
        for (size_t i = 0; i < boxes_.size(); ++i) {
            if (!alone_[i]) {
                continue;
            }
            const Box& box = boxes_[i]->box();
            for (const Rect& r : boxes_[i]->changed()) {
                changed_.push_back(Rect{box.x.first + r.x0, box.y.first + r.y0, box.x.first + r.x1, box.y.first + r.y1});
            }
        }
    }
    return changed_;
}

} // namespace velko
