// Drawing a gauge at the size its box shows it. Colours are blended
// premultiplied in doubles (only + - * /, the same on every target) and
// rounded once, when the panel is written out; the averaged pictures and
// textures the box keeps are premultiplied bytes. Here: each element's look
// in the box, its footprint and its rows, handed to the drawer of its kind
// (box_needle.cpp, box_picture.cpp, box_window.cpp).
#include "draw/box_draw.h"

#include <algorithm>

#include "draw/box_rows.h"

namespace velko {

using box_rows::needle_bounds;
using box_rows::needle_footprint;
using box_rows::needle_row;
using box_rows::picture_row;
using box_rows::window_row;

// Gathers what drawing needs once, so that the row functions only read it. The result holds
// pointers to what the cache returned and is usable only while the cache keeps those entries. An
// invisible look returns early with every pointer null, its flag included, so callers test
// visibility before following any of them.
BoxLook box_look(const ElementLook& look, BoxCache& cache)
{
    BoxLook out;
    out.look = look;
    out.wide_vectors = cache.wide_vectors();
    if (!look.visible) {
        return out;
    }
    const Box& box = cache.box();
    switch (look.kind) {
    case ElementKind::static_image:
    case ElementKind::icon: {
        out.picture = &cache.picture(look);
        const BoxTexels& t = out.picture->texels;
        out.bounds = Rect{out.picture->x0, out.picture->y0, out.picture->x0 + t.width, out.picture->y0 + t.height};
        break;
    }
    case ElementKind::needle: {
        out.texture = &cache.texture(*look.bitmap, look.black_clear);
        const double su = out.texture->scale_u, sv = out.texture->scale_v;
        // On the gauge, pixel x's sample lies x - at_x from the pivot: the
        // pivot sits at the centre of pixel at_x, at_x + 0.5.
        out.ax = double(look.at_x) + 0.5;
        out.ay = double(look.at_y) + 0.5;
        // Gauge distances are divided by the texture's scale to give texels. With a scale of 2 and
        // a cosine of 1, one gauge pixel to the right moves the sample half a texel, and a pivot
        // at 10 becomes 5.
        out.cu = look.cosine / su;
        out.su = look.sine / su;
        out.cv = look.cosine / sv;
        out.sv = look.sine / sv;
        out.pu = look.pivot_u / su;
        out.pv = look.pivot_v / sv;
        // A scale above 1 means the bitmap was averaged down, so it is sampled bilinearly even if
        // the look did not ask for that.
        out.filtered = look.bilinear || su > 1.0 || sv > 1.0;
        // This reads the texture, ax and ay set above, so it has to come after them.
        out.bounds = needle_bounds(out, box);
        break;
    }
    case ElementKind::moving:
    case ElementKind::sprite: {
        out.window = &cache.window(look);
        if (look.kind == ElementKind::moving) {
            out.strip = &cache.strip(*look.bitmap);
        }
        const BoxCache::Window& e = *out.window;
        // The range starts inside out, so the first non-empty row replaces both ends. If every row
        // is empty, x0 stays at the box width and the bounds become an empty Rect.
        int x0 = box.width(), x1 = 0;
        for (size_t i = 0; i < e.first.size(); ++i) {
            if (e.first[i] < e.last[i]) {
                x0 = std::min(x0, e.first[i]);
                x1 = std::max(x1, e.last[i]);
            }
        }
        out.bounds = x0 < x1 ? Rect{x0, e.y0, x1, e.y0 + int(e.first.size())} : Rect{};
        break;
    }
    }
    // The flag goes through the cache as an ordinary picture of its own, which gives it bounds
    // independent of the element's: it can show where the element has none.
    if (look.flag != nullptr) {
        ElementLook flag;
        flag.visible = true;
        flag.at_x = look.flag_x;
        flag.at_y = look.flag_y;
        flag.bitmap = look.flag;
        flag.bounds = look.flag_bounds;
        out.flag = &cache.picture(flag);
        const BoxTexels& t = out.flag->texels;
        out.flag_bounds = Rect{out.flag->x0, out.flag->y0, out.flag->x0 + t.width, out.flag->y0 + t.height};
    }
    return out;
}

namespace {

// The footprint widened, row by row, by the flag's picture.
void add_flag(const BoxLook& look, Footprint& out)
{
    const BoxCache::Picture& flag = *look.flag;
    const Rect& f = look.flag_bounds;
    if (f.empty()) {
        return;
    }
    // A footprint without rows has no meaningful y0, so the flag's range is then taken alone.
    // Otherwise the two are joined: element rows 10 to 20 and flag rows 15 to 30 give 10 to 30.
    const int y0 = out.rows() == 0 ? f.y0 : std::min(out.y0, f.y0);
    const int y1 = out.rows() == 0 ? f.y1 : std::max(out.y0 + out.rows(), f.y1);
    // Built apart from `out`, whose old spans are still read in the loop. Rows that neither
    // touches stay 0, 0, which is empty.
    std::vector<int> x0(size_t(y1 - y0), 0), x1(size_t(y1 - y0), 0);
    for (int y = y0; y < y1; ++y) {
        int from = 0, to = 0;
        const bool element = out.span(y, from, to);
        const size_t i = size_t(y - y0);
        if (element) {
            x0[i] = from;
            x1[i] = to;
        }
        if (y >= f.y0 && y < f.y1) {
            const size_t row = size_t(y - flag.y0);
            if (flag.first[row] < flag.last[row]) {
                // A row holds a single span, so a gap is swallowed: 4 to 8 joined with a flag at
                // 12 to 20 gives 4 to 20. The footprint may therefore be wider than what is drawn.
                x0[i] = element ? std::min(from, flag.first[row]) : flag.first[row];
                x1[i] = element ? std::max(to, flag.last[row]) : flag.last[row];
            }
        }
    }
    out.y0 = y0;
    out.x0 = std::move(x0);
    out.x1 = std::move(x1);
}

// The element's own rows, within its bounds.
void element_row(Sample* row, const BoxLook& look, const Box& box, int y, int x0, int x1)
{
    const Rect& b = look.bounds;
    if (y < b.y0 || y >= b.y1) {
        return;
    }
    x0 = std::max(x0, b.x0);
    x1 = std::min(x1, b.x1);
    // The row drawers below get a non-empty range; needle_row, for one, samples pixel x1 - 1 up
    // front.
    if (x0 >= x1) {
        return;
    }
    switch (look.look.kind) {
    case ElementKind::static_image:
    case ElementKind::icon:
        picture_row(row, look, y, x0, x1);
        break;
    case ElementKind::needle:
        needle_row(row, look, box, y, x0, x1);
        break;
    case ElementKind::moving:
    case ElementKind::sprite:
        window_row(row, look, box, y, x0, x1);
        break;
    }
}

} // namespace

void box_footprint(const BoxLook& look, const Box& box, Footprint& out)
{
    out.y0 = look.bounds.y0;
    out.x0.clear();
    out.x1.clear();
    if (!look.look.visible) {
        return;
    }
    if (look.bounds.empty()) {
        // An element wholly outside the box can still have its flag showing.
        if (look.flag != nullptr) {
            add_flag(look, out);
        }
        return;
    }
    const size_t rows = size_t(look.bounds.y1 - look.bounds.y0);
    // Rows start empty because needle_footprint skips those the needle misses, and returns at once
    // for a texture with nothing visible.
    out.x0.assign(rows, 0);
    out.x1.assign(rows, 0);
    switch (look.look.kind) {
    case ElementKind::static_image:
    case ElementKind::icon:
        for (size_t i = 0; i < rows; ++i) {
            // Index i fits both sides, since box_look took the bounds' top row and height from
            // this same picture.
            out.x0[i] = look.picture->first[i];
            out.x1[i] = look.picture->last[i];
        }
        break;
    case ElementKind::needle:
        needle_footprint(look, box, out);
        break;
    case ElementKind::moving:
    case ElementKind::sprite:
        for (size_t i = 0; i < rows; ++i) {
            out.x0[i] = look.window->first[i];
            out.x1[i] = look.window->last[i];
        }
        break;
    }
    if (look.flag != nullptr) {
        add_flag(look, out);
    }
}

bool box_covers(const BoxLook& look, int y, int x0, int x1)
{
    const Rect& b = look.bounds;
    // Needles, moving images and sprites have no picture and so never count as covering. The flag
    // is not considered either.
    if (look.picture == nullptr || !look.look.visible || y < b.y0 || y >= b.y1 || x0 < b.x0 || x1 > b.x1) {
        return false;
    }
    const BoxCache::Picture& p = *look.picture;
    const size_t row = size_t(y - p.y0);
    for (size_t i = p.run_rows[row]; i < p.run_rows[row + 1]; ++i) {
        // One run must hold the whole range. With runs 2 to 5 and 7 to 9, asking for 3 to 5 gives
        // true and 3 to 8 gives false.
        if (p.runs[i].first <= x0 && x1 <= p.runs[i].second) {
            return true;
        }
    }
    return false;
}

// The element, then the no-data flag over it: the one place the flag is drawn.
void box_draw_row(Sample* row, const BoxLook& look, const Box& box, int y, int x0, int x1)
{
    if (!look.look.visible) {
        return;
    }
    // The element is clipped to its own bounds inside this call, so the full range is kept for the
    // flag, which may reach beyond them.
    element_row(row, look, box, y, x0, x1);
    const Rect& f = look.flag_bounds;
    if (look.flag != nullptr && y >= f.y0 && y < f.y1) {
        const int from = std::max(x0, f.x0), to = std::min(x1, f.x1);
        if (from < to) {
            picture_row(row, *look.flag, 1.0, look.wide_vectors, y, from, to);
        }
    }
}

void box_draw_element(SampleBuffer& buffer, const BoxLook& look, const Box& box, const Footprint& footprint,
                      const Rect& clip)
{
    const int y0 = std::max(clip.y0, footprint.y0), y1 = std::min(clip.y1, footprint.y0 + footprint.rows());
    for (int y = y0; y < y1; ++y) {
        int x0, x1;
        if (footprint.span(y, x0, x1)) {
            // Where the clip lies beside the span, the range comes out with x0 >= x1, which
            // box_draw_row draws as nothing.
            box_draw_row(buffer.row(y), look, box, y, std::max(x0, clip.x0), std::min(x1, clip.x1));
        }
    }
}

BoxPainter::BoxPainter(const GaugeLooks& looks, BoxCache& cache) : box_(cache.box())
{
    // Needle bounds and footprints read the first pixel centre of each axis, which an empty box
    // cannot be relied on to have. With no looks made, paint_row has nothing to draw.
    if (box_.empty()) {
        return;
    }
    looks_.reserve(looks.elements.size());
    footprints_.resize(looks.elements.size());
    for (size_t i = 0; i < looks.elements.size(); ++i) {
        looks_.push_back(box_look(looks.elements[i], cache));
        box_footprint(looks_[i], box_, footprints_[i]);
    }
}

void BoxPainter::paint_row(int y, Sample* row) const
{
    // Blending reads what is already in the row, so a reused row must be cleared first. Elements
    // then go on in index order, later ones over earlier ones.
    std::fill(row, row + box_.width(), Sample{});
    for (size_t i = 0; i < looks_.size(); ++i) {
        int x0, x1;
        if (footprints_[i].span(y, x0, x1)) {
            box_draw_row(row, looks_[i], box_, y, std::max(x0, 0), std::min(x1, box_.width()));
        }
    }
}

SampleBuffer render_box(const GaugeLooks& looks, BoxCache& cache)
{
    const Box& box = cache.box();
    // A negative box size becomes an empty buffer, and the loop below does not run.
    SampleBuffer buffer(std::max(box.width(), 0), std::max(box.height(), 0));
    const BoxPainter painter(looks, cache);
    for (int y = 0; y < buffer.height(); ++y) {
        painter.paint_row(y, buffer.row(y));
    }
    return buffer;
}

SampleBuffer render_box(const GaugeLooks& looks, const Box& box, bool wide_vectors)
{
    BoxCache cache(box);
    // Set before any look is made, because box_look copies the setting into each one. The cache
    // lasts for this call only; the returned buffer holds finished samples, not pointers into it.
    cache.use_wide_vectors(wide_vectors);
    return render_box(looks, cache);
}

SampleBuffer render_box(const GaugeState& gauge, const Box& box, Light light)
{
    return render_box(gauge_looks(gauge, light), box);
}

Image box_image(const SampleBuffer& box)
{
    Image out;
    out.width = box.width();
    out.height = box.height();
    // Widened to size_t before multiplying, so that a large picture's byte count does not overflow
    // int.
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    write_rgba(box, Rect{0, 0, out.width, out.height}, out);
    return out;
}

} // namespace velko
