// The spans and buffers the drawing works in (dirty spans, sample buffers,
// rectangles), and whether the processor has the four-double instructions.
// An element's look is made in element_look.cpp, and written out by the
// pixel writer (pixel_writer.cpp).
#include "draw/draw.h"

#include <algorithm>

#include "draw/simd.h" // VELKO_WIDE_VECTORS: without it no build would use the four-double instructions

namespace velko {

bool wide_vectors_available()
{
#if defined(VELKO_WIDE_VECTORS)
    // Asked at run time because only the functions marked for AVX2 are built with those
    // instructions; the rest of the program runs on processors without them.
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void add_span(std::vector<std::pair<int, int>>& row, int x0, int x1)
{
    // Keeps the row sorted, with gaps between its spans. The strict comparison lets a span that
    // ends exactly at x0 count as touching, so it is merged and not left as a neighbour.
    auto ends_before = [](const std::pair<int, int>& s, int x) { return s.second < x; };
    auto first = std::lower_bound(row.begin(), row.end(), x0, ends_before);
    auto last = first;
    // Swallows every span that overlaps or touches the new one, which grows as it goes: adding [5,
    // 8) to [2, 5) and [8, 10) leaves the single span [2, 10).
    while (last != row.end() && last->first <= x1) {
        x0 = std::min(x0, last->first);
        x1 = std::max(x1, last->second);
        ++last;
    }
    if (first == last) {
        // Nothing touched it, and `first` is the first span further right, so inserting there
        // keeps the order.
        row.insert(first, {x0, x1});
    } else {
        *first = {x0, x1};
        row.erase(first + 1, last);
    }
}

void DirtySpans::clear()
{
    // Only rows [top_, bottom_) can hold spans, because mark() widens that range whenever it adds
    // one. A small change is therefore cheap to clear on a tall gauge.
    for (int y = top_; y < bottom_; ++y) {
        rows_[size_t(y)].clear();
    }
    top_ = bottom_ = 0;
}

void DirtySpans::mark(const Footprint& footprint)
{
    // Rows beyond the top or bottom are dropped here, while columns are taken as they come: a
    // footprint must already be held within the gauge's width.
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
    // A footprint without visible pixels must not widen the row range.
    if (!any) {
        return;
    }
    // top_ >= bottom_ stands for no rows marked. Taking the minimum with a top_ of 0 would stretch
    // the range up to the first row for no reason.
    if (top_ >= bottom_) {
        top_ = y0;
        bottom_ = y1;
    } else {
        top_ = std::min(top_, y0);
        bottom_ = std::max(bottom_, y1);
    }
}

void DirtySpans::rects(std::vector<Rect>& out) const
{
    out.clear();
    size_t open = 0; // out[open ..] are the rectangles of the row above
    for (int y = top_; y < bottom_; ++y) {
        const auto& row = rows_[size_t(y)];
        // A row with the same spans as the one above makes its rectangles taller. Rows 4 and 5
        // with [2, 6) and row 6 with [2, 7) give two rectangles, of two rows and of one. An empty
        // row adds none and ends those above it.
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

Rect Rect::intersect(const Rect& o) const
{
    // Rectangles that don't meet give a far edge before the near one: [0, 5) and [8, 10) become x0
    // = 8, x1 = 5. The result must be tested for that before it is used as a size.
    return Rect{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

void SampleBuffer::clear(const Rect& r)
{
    // The rectangle is not clipped and must lie within the buffer.
    for (int y = r.y0; y < r.y1; ++y) {
        std::fill(row(y) + r.x0, row(y) + r.x1, Sample{});
    }
}

void SampleBuffer::copy_from(const SampleBuffer& from, const Rect& r)
{
    // Uses the same coordinates on both sides, so the rectangle must lie within both buffers.
    for (int y = r.y0; y < r.y1; ++y) {
        std::copy(from.row(y) + r.x0, from.row(y) + r.x1, row(y) + r.x0);
    }
}

} // namespace velko
