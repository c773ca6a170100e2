// A moving image or sprite drawn into its box: the window and what shows
// through it averaged over each output pixel from the gauge pixels it covers.
#include <cstring>

#include "draw/box_rows.h"
#include "draw/simd.h"

namespace velko::box_rows {

namespace {

// A moving image's pixels [p0, p1) of row q whose taps all show the strip:
// averaged() of the strip's texels (r, g, b, alpha 1, or nothing where pure
// black), opaque where every texel is. `rows` holds the row's taps on the
// strip: each strip row's texels and the tap's weight.
struct StripRow {
    const uint8_t* texels;
    double weight;
};
constexpr int MAX_STRIP_ROWS = 8; // taps a row; more go the general way

#if defined(VELKO_WIDE_VECTORS)
VELKO_AVX2 void strip_run_wide(Sample* out, const StripRow* rows, int count, const BoxAxis& ax,
                                                    int p0, int p1, int shift_x, double dimming)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d dim = _mm256_set_pd(1.0, dimming, dimming, dimming);
    for (int p = p0; p < p1; ++p) {
        const int tx0 = ax.begin[size_t(p)], tx1 = ax.begin[size_t(p) + 1];
        __m256d sum = _mm256_setzero_pd();
        uint8_t all = 1;
        for (int k = 0; k < count; ++k) {
            __m256d row = _mm256_setzero_pd();
            for (int tx = tx0; tx < tx1; ++tx) {
                const uint8_t* t = rows[k].texels + size_t(ax.taps[size_t(tx)].pixel + shift_x) * 4;
                int32_t bytes;
                std::memcpy(&bytes, t, sizeof bytes);
                all &= t[3];
                const __m256d value = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
                row = _mm256_add_pd(row, _mm256_mul_pd(value, _mm256_broadcast_sd(&ax.taps[size_t(tx)].weight)));
            }
            sum = _mm256_add_pd(sum, _mm256_mul_pd(row, _mm256_broadcast_sd(&rows[k].weight)));
        }
        const __m128d high = _mm256_extractf128_pd(sum, 1);
        double a = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
        if (a <= 0.0) {
            continue;
        }
        if (all != 0) {
            // Colour over alpha, alpha 1.
            sum = _mm256_blend_pd(_mm256_div_pd(sum, _mm256_set1_pd(a)), one, 8);
            a = 1.0;
        }
        double* d = &out[p].r;
        _mm256_storeu_pd(d, _mm256_add_pd(_mm256_mul_pd(sum, dim), _mm256_mul_pd(_mm256_loadu_pd(d), _mm256_set1_pd(1.0 - a))));
    }
}
#endif

void strip_run(Sample* out, const StripRow* rows, int count, const BoxAxis& ax, int p0, int p1, int shift_x,
               double dimming, [[maybe_unused]] bool wide_vectors)
{
#if defined(VELKO_WIDE_VECTORS)
    if (wide_vectors) {
        strip_run_wide(out, rows, count, ax, p0, p1, shift_x, dimming);
        return;
    }
#endif
    for (int p = p0; p < p1; ++p) {
        Sample sum;
        uint8_t all = 1;
        for (int k = 0; k < count; ++k) {
            Sample row;
            for (int tx = ax.begin[size_t(p)]; tx < ax.begin[size_t(p) + 1]; ++tx) {
                const uint8_t* t = rows[k].texels + size_t(ax.taps[size_t(tx)].pixel + shift_x) * 4;
                const double w = ax.taps[size_t(tx)].weight;
                all &= t[3];
                row.r += double(t[0]) * w;
                row.g += double(t[1]) * w;
                row.b += double(t[2]) * w;
                row.a += double(t[3]) * w;
            }
            const double w = rows[k].weight;
            sum.r += row.r * w;
            sum.g += row.g * w;
            sum.b += row.b * w;
            sum.a += row.a * w;
        }
        if (all != 0 && sum.a > 0.0) {
            sum = Sample{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, 1.0};
        }
        blend_sample(out[p], sum, dimming);
    }
}

// A moving image: averaged() of element_pixel() with the window's pixels
// sorted once (see-through, the strip showing, a colour of its own) and the
// strip read straight; the same products and sums in the same order.
void moving_row(Sample* out, const BoxLook& look, const Box& box, int q, int x0, int x1)
{
    const ElementLook& element = look.look;
    const BoxCache::Window& window = *look.window;
    const Rect& b = element.bounds;
    const Bitmap& strip = *element.bitmap;
    const int shift_x = int(element.shift_x) - element.at_x, shift_y = int(element.shift_y) - element.at_y;
    const BoxAxis& ax = box.x;
    const BoxAxis& ay = box.y;
    const size_t row_bytes = size_t(b.x1 - b.x0) * 4;
    const BoxCache::Strip& texels = *look.strip;
    const uint8_t* open = window.open.data() + size_t(q - window.y0) * size_t(window.x1 - window.x0) - window.x0;
    // The strip rows and columns the pixel's taps read lie on the strip.
    const int ty0 = ay.begin[size_t(q)], ty1 = ay.begin[size_t(q) + 1];
    const bool rows_on_strip = ty1 > ty0 && ty1 - ty0 <= MAX_STRIP_ROWS && ay.taps[size_t(ty0)].pixel + shift_y >= 0 &&
                               ay.taps[size_t(ty1 - 1)].pixel + shift_y < strip.height;
    StripRow rows[MAX_STRIP_ROWS];
    if (rows_on_strip) {
        for (int ty = ty0; ty < ty1; ++ty) {
            rows[ty - ty0] = StripRow{texels.texels.data() + size_t(ay.taps[size_t(ty)].pixel + shift_y) * size_t(strip.width) * 4,
                                      ay.taps[size_t(ty)].weight};
        }
    }
    // Whether every tap of pixel p shows the strip, on the strip.
    auto straight = [&](int p) {
        const int tx0 = ax.begin[size_t(p)], tx1 = ax.begin[size_t(p) + 1];
        return rows_on_strip && p >= window.x0 && p < window.x1 && open[p] != 0 &&
               ax.taps[size_t(tx0)].pixel + shift_x >= 0 && ax.taps[size_t(tx1 - 1)].pixel + shift_x < strip.width;
    };
    for (int p = x0; p < x1; ++p) {
        if (straight(p)) {
            // A run of them: the texels straight, the same sums.
            int end = p + 1;
            while (end < x1 && straight(end)) {
                ++end;
            }
            strip_run(out, rows, ty1 - ty0, ax, p, end, shift_x, element.dimming, look.wide_vectors);
            p = end - 1;
            continue;
        }
        bool opaque = ax.complete[size_t(p)] != 0 && ay.complete[size_t(q)] != 0;
        Sample sum;
        for (int ty = ay.begin[size_t(q)]; ty < ay.begin[size_t(q) + 1]; ++ty) {
            const int j = ay.taps[size_t(ty)].pixel;
            if (j < b.y0 || j >= b.y1) {
                opaque = false;
                continue;
            }
            const uint8_t* pixels = window.pixels.data() + size_t(j - b.y0) * row_bytes;
            const int sy = j + shift_y;
            const bool strip_row = sy >= 0 && sy < strip.height;
            Sample row;
            for (int tx = ax.begin[size_t(p)]; tx < ax.begin[size_t(p) + 1]; ++tx) {
                const int i = ax.taps[size_t(tx)].pixel;
                if (i < b.x0 || i >= b.x1) {
                    opaque = false;
                    continue;
                }
                const uint8_t* w = pixels + size_t(i - b.x0) * 4;
                const uint8_t* c = w;
                if (w[3] == BoxCache::Window::SEE_THROUGH) {
                    opaque = false; // adds nothing
                    continue;
                }
                if (w[3] == BoxCache::Window::STRIP) {
                    const int sx = i + shift_x;
                    if (!strip_row || sx < 0 || sx >= strip.width) {
                        opaque = false;
                        continue;
                    }
                    c = strip.pixel(sx, sy);
                    if (pure_black(c)) {
                        opaque = false;
                        continue;
                    }
                }
                const double weight = ax.taps[size_t(tx)].weight;
                row.r += double(c[0]) * weight;
                row.g += double(c[1]) * weight;
                row.b += double(c[2]) * weight;
                row.a += 1.0 * weight;
            }
            const double weight = ay.taps[size_t(ty)].weight;
            sum.r += row.r * weight;
            sum.g += row.g * weight;
            sum.b += row.b * weight;
            sum.a += row.a * weight;
        }
        if (opaque && sum.a > 0.0) {
            sum.r /= sum.a;
            sum.g /= sum.a;
            sum.b /= sum.a;
            sum.a = 1.0;
        }
        blend_sample(out[p], sum, element.dimming);
    }
}

} // namespace

void window_row(Sample* out, const BoxLook& look, const Box& box, int q, int x0, int x1)
{
    if (look.look.kind == ElementKind::moving) {
        moving_row(out, look, box, q, x0, x1);
        return;
    }
    const ElementLook& element = look.look;
    for (int p = x0; p < x1; ++p) {
        const Sample s =
            averaged(box.x, box.y, p, q, element.bounds, [&](int i, int j) { return element_pixel(element, i, j); });
        blend_sample(out[p], s, element.dimming);
    }
}

} // namespace velko::box_rows
