// Drawing elements. Pixels are sampled at their centres; colours are
// blended premultiplied in doubles (only + - * /, the same on every target)
// and rounded once, when written out.
#include "draw/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/trig.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELKO_WIDE_VECTORS 1 // a four-double path, chosen at run time where the processor has it
#endif

namespace velko {

namespace {

// Both shifts of a moving image and both of a sprite pass through held_shift, so a window
// coordinate plus a shift stays far inside the range of int when moving_row converts the sum.
constexpr double MAX_SHIFT = 1.0e6; // pixels: offsets beyond this are held here
// A filtered sample half a pixel outside still mixes in the edge: at u = -0.4 it starts from
// column -1 and gives column 0 a weight of 0.1. The other half pixel is slack.
constexpr double NEEDLE_REACH = 1.0; // bitmap pixels beyond its edges a filtered sample still reaches
constexpr int BOUNDS_MARGIN = 2; // gauge pixels added around a turned needle's computed bounds

// Exactly (1, 1, 1) marks where a window lets its strip or texture show. (0, 0, 0) is see-through
// instead, and a colour such as (2, 1, 1) is drawn as it is.
bool near_black(const uint8_t* p) { return p[0] == 1 && p[1] == 1 && p[2] == 1; }

// An opaque colour over a pixel: what blend gives for alpha 1 (the pixel
// below is multiplied by 0 and adds nothing).
inline void put(Sample& d, const uint8_t* rgb, double dimming)
{
    // Dimming scales the colour and leaves alpha at 1, so a darkened picture still hides
    // everything below it. Nothing of d is read, which is right only for an opaque pixel.
    d.r = double(rgb[0]) * dimming;
    d.g = double(rgb[1]) * dimming;
    d.b = double(rgb[2]) * dimming;
    d.a = 1.0;
}

// floor for |x| < 2^31, without a call into libm: the same value.
inline int floor_int(double x)
{
    // The conversion cuts towards zero, so only negative fractions need the step down: -0.25
    // becomes 0, which is above it, and gives -1, while -2.0 stays -2. Callers must bound x first,
    // since converting a double outside int's range is undefined.
    const int i = int(x);
    return double(i) > x ? i - 1 : i;
}

// A colour channel rounded to a byte, as clamp(floor(x), 0, 255) gives it.
inline uint8_t channel_byte(double x)
{
    // Written as a negation so that NaN gives 0 as well. Callers add 0.5 beforehand, which turns
    // the cut at the end into rounding: 119.5 arrives as 120.0 and gives 120.
    if (!(x > 0.0)) {
        return 0;
    }
    if (x >= 255.0) {
        return 255;
    }
    return uint8_t(int(x)); // truncation is floor for x > 0
}

// The pixel at integer coordinates, see-through outside the bitmap and, with
// `black_clear`, where it is pure black.
inline Sample texel(const Bitmap& bitmap, int x, int y, bool black_clear)
{
    // A filtered sample asks for neighbours at -1 or at the width, and getting a see-through pixel
    // there is what fades the picture's edges out.
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) {
        return {};
    }
    const uint8_t* p = bitmap.pixel(x, y);
    if (black_clear && pure_black(p)) {
        return {};
    }
    return Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

// texel() without the bounds test, for pixels the caller has already shown to lie inside the
// bitmap.
inline Sample texel_at(const uint8_t* p, bool black_clear)
{
    if (black_clear && pure_black(p)) {
        return {};
    }
    return Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

// Samples a bitmap at a continuous point (pixel centres at i + 0.5).
inline Sample sample(const Bitmap& bitmap, double u, double v, bool bilinear, bool black_clear)
{
    // The point has to be bounded before floor_int converts it. The comparisons are negated as a
    // whole so that NaN, which fails each of them, also returns see-through.
    const double limit = double(MAX_BITMAP_SIDE) * 2.0;
    if (!(u > -limit && u < limit && v > -limit && v < limit)) {
        return {};
    }
    if (!bilinear) {
        return texel(bitmap, floor_int(u), floor_int(v), black_clear);
    }
    // Moves from pixel edges to pixel centres: u = 3.75 gives fx = 3.25, so ix = 3 and tx = 0.25,
    // three quarters of pixel 3 and one quarter of pixel 4. At u = 3.5 pixel 3 counts alone.
    const double fx = u - 0.5, fy = v - 0.5;
    const int ix = floor_int(fx), iy = floor_int(fy);
    const double x0 = double(ix), y0 = double(iy);
    const double tx = fx - x0, ty = fy - y0;
    Sample s00, s10, s01, s11;
    if (ix >= 0 && iy >= 0 && ix + 1 < bitmap.width && iy + 1 < bitmap.height) {
        // All four inside: read them straight; when all four are
        // see-through the sample is too.
        const uint8_t* p00 = bitmap.pixel(ix, iy);
        // Rows are packed at three bytes a pixel, so the pixel below lies width * 3 bytes further
        // on.
        const uint8_t* p01 = p00 + size_t(bitmap.width) * 3;
        if (black_clear && pure_black(p00) && pure_black(p00 + 3) && pure_black(p01) && pure_black(p01 + 3)) {
            return {};
        }
        s00 = texel_at(p00, black_clear);
        s10 = texel_at(p00 + 3, black_clear);
        s01 = texel_at(p01, black_clear);
        s11 = texel_at(p01 + 3, black_clear);
    } else {
        s00 = texel(bitmap, ix, iy, black_clear);
        s10 = texel(bitmap, ix + 1, iy, black_clear);
        s01 = texel(bitmap, ix, iy + 1, black_clear);
        s11 = texel(bitmap, ix + 1, iy + 1, black_clear);
    }
    // The weights add up to 1: tx = 0.25 and ty = 0.5 give 0.375, 0.125, 0.375 and 0.125.
    // See-through texels add nothing to colour or alpha, so the result comes out premultiplied; if
    // only s10 is see-through, alpha is 0.875.
    const double w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
    Sample out;
    out.r = s00.r * w00 + s10.r * w10 + s01.r * w01 + s11.r * w11;
    out.g = s00.g * w00 + s10.g * w10 + s01.g * w01 + s11.g * w11;
    out.b = s00.b * w00 + s10.b * w10 + s01.b * w01 + s11.b * w11;
    out.a = s00.a * w00 + s10.a * w10 + s01.a * w01 + s11.a * w11;
    return out;
}

double held_shift(double value)
{
    // NaN and infinity mean no shift rather than the largest one. NaN has to be caught here
    // because the clamp below would hand it on to an integer conversion.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::clamp(value, -MAX_SHIFT, MAX_SHIFT);
}

// A w x h rectangle at a position, on the gauge.
Rect placed(PIXPOINT at, int w, int h, int gauge_width, int gauge_height)
{
    // Sums are made in 64 bits so that a position near the int limits can't wrap before it is
    // clamped. On a gauge 100 wide, a bitmap 50 wide at -20 gives [0, 30); at -80 both ends become
    // 0 and the rectangle is empty.
    auto hold = [](int64_t v, int limit) { return int(std::clamp<int64_t>(v, 0, limit)); };
    return Rect{hold(at.x, gauge_width), hold(at.y, gauge_height), hold(int64_t(at.x) + w, gauge_width),
                hold(int64_t(at.y) + h, gauge_height)};
}

// A needle's bounds: the bitmap's corners (widened by what a filtered
// sample reaches) turned onto the gauge.
Rect needle_bounds(const ElementLook& look, int gauge_width, int gauge_height)
{
    const double w = look.bitmap->width, h = look.bitmap->height;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (double u : {-NEEDLE_REACH, w + NEEDLE_REACH}) {
        for (double v : {-NEEDLE_REACH, h + NEEDLE_REACH}) {
            // The forward turn, from bitmap to gauge, with y pointing down: for sine 1 and cosine
            // 0 a corner 10 to the right of the pivot lands 10 below it. needle_pixels does the
            // reverse turn for each pixel.
            const double du = u - look.pivot_u, dv = v - look.pivot_v;
            const double x = look.cosine * du - look.sine * dv, y = look.sine * du + look.cosine * dv;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // Clamped while still a double, so a needle far off the gauge gives an empty rectangle at its
    // edge and no out-of-range conversion.
    auto hold = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    // The far edges get one more than the near ones because x1 and y1 are exclusive.
    return Rect{hold(std::floor(double(look.at_x) + x0) - BOUNDS_MARGIN, gauge_width),
                hold(std::floor(double(look.at_y) + y0) - BOUNDS_MARGIN, gauge_height),
                hold(std::ceil(double(look.at_x) + x1) + BOUNDS_MARGIN + 1, gauge_width),
                hold(std::ceil(double(look.at_y) + y1) + BOUNDS_MARGIN + 1, gauge_height)};
}

// Columns [from, to) of a row, held within [lo, hi).
void hold_span(int64_t from, int64_t to, int lo, int hi, int& x0, int& x1)
{
    // Both ends are clamped to the same range, so a span wholly outside collapses to an empty one:
    // [-5, -2) held within [0, 100) becomes [0, 0).
    x0 = int(std::clamp<int64_t>(from, lo, hi));
    x1 = int(std::clamp<int64_t>(to, lo, hi));
}

// A bitmap placed at the element position: per row its visible columns.
void placed_footprint(const ElementLook& look, const DrawCache::Prepared& prepared, Footprint& out)
{
    const Rect& b = look.bounds;
    for (int y = b.y0; y < b.y1; ++y) {
        // Two row numbers are in play: `row` counts from the bitmap's top and `i` from the top of
        // the bounds. They differ when the bitmap starts above the gauge: with at_y = -3, gauge
        // row 0 is bitmap row 3 but footprint row 0.
        const size_t row = size_t(int64_t(y) - look.at_y);
        const size_t i = size_t(y - b.y0);
        hold_span(int64_t(look.at_x) + prepared.first[row], int64_t(look.at_x) + prepared.last[row], b.x0, b.x1, out.x0[i],
                  out.x1[i]);
    }
}

// A turned needle: per row, where the sample point lies within the outline
// of the bitmap's visible pixels (widened by a margin for rounding).
void needle_footprint(const ElementLook& look, const DrawCache::Prepared& prepared, Footprint& out)
{
    const Rect& b = look.bounds;
    if (!prepared.any_visible) {
        return; // every row stays empty
    }
    const double s = look.sine, c = look.cosine;
    for (int y = b.y0; y < b.y1; ++y) {
        // The sample point of pixel x of this row is p(d) = a + d * k in the
        // bitmap, d = x - at_x: turned back by the angle.
        const double dy = double(y) - double(look.at_y);
        // The bitmap point for d = 0; each pixel to the right then adds (c, -s). The outline is a
        // set of half planes, nu * u + nv * v <= support, so each direction turns into a limit on
        // d, and [lo, hi] is where all of them hold.
        const double au = look.pivot_u + s * dy, av = look.pivot_v + c * dy;
        double lo = -HUGE_VAL, hi = HUGE_VAL;
        for (int k = 0; k < DrawCache::OUTLINE_DIRECTIONS && lo <= hi; ++k) {
            const double nu = DrawCache::OUTLINE[k][0], nv = DrawCache::OUTLINE[k][1];
            const double a = nu * au + nv * av, slope = nu * c - nv * s;
            const double room = prepared.support[k] - a;
            // The row runs parallel to this outline edge, so it lies wholly on one side of it. If
            // lo is still -HUGE_VAL when hi drops to it, both ends clamp to b.x0 below and the row
            // is empty all the same.
            if (slope == 0.0) {
                if (room < 0.0) {
                    hi = -HUGE_VAL;
                }
            } else if (slope > 0.0) {
                // With a = 4, support 10 and slope 0.5 there is room for 6, so d may go up to 12.
                // A negative slope turns the inequality round when divided by, which is why it
                // raises lo instead.
                hi = std::min(hi, room / slope);
            } else {
                lo = std::max(lo, room / slope);
            }
        }
        if (!(lo <= hi)) {
            continue;
        }
        // An end that no direction limited is still infinite here; it stays a double until the
        // clamp has brought it to the edge of the bounds.
        const double left = std::floor(double(look.at_x) + lo) - BOUNDS_MARGIN;
        const double right = std::ceil(double(look.at_x) + hi) + BOUNDS_MARGIN + 1;
        const size_t i = size_t(y - b.y0);
        out.x0[i] = int(std::clamp(left, double(b.x0), double(b.x1)));
        out.x1[i] = int(std::clamp(right, double(b.x0), double(b.x1)));
    }
}

void bitmap_row(Sample* out, const ElementLook& look, int y, int x0, int x1)
{
    // Needs x0, x1 and y within look.bounds, which draw_row sees to; the pointer then stays inside
    // the bitmap for the whole run.
    const uint8_t* in = look.bitmap->pixel(x0 - look.at_x, y - look.at_y);
    for (int x = x0; x < x1; ++x, in += 3) {
        if (look.black_clear && pure_black(in)) {
            continue;
        }
        put(out[x], in, look.dimming);
    }
}

#if defined(__SSE2__)
// One filtered sample blended over the pixel d (r, g, b, a): its four texels
// t0[0..7] (the top two) and t1[0..7], each weight in both halves. Two
// channels a register: the products and sums of sample() and blend_sample() in the
// same order.
inline void filtered_blend(double* d, const uint8_t* t0, const uint8_t* t1, __m128d W00, __m128d W10, __m128d W01,
                           __m128d W11, __m128d dim_rg, __m128d dim_ba)
{
    // Each row's two texels, bytes widened to 32-bit integers.
    const __m128i zero = _mm_setzero_si128();
    // Loads eight bytes, the texel and its right neighbour, so both must be readable. The border
    // round the prepared texels provides that at the bitmap's edges.
    const __m128i row0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0)), zero);
    const __m128i row1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t1)), zero);
    const __m128i p00 = _mm_unpacklo_epi16(row0, zero), p10 = _mm_unpackhi_epi16(row0, zero);
    const __m128i p01 = _mm_unpacklo_epi16(row1, zero), p11 = _mm_unpackhi_epi16(row1, zero);
    auto low = [](__m128i p) { return _mm_cvtepi32_pd(p); }; // r, g
    auto high = [](__m128i p) { return _mm_cvtepi32_pd(_mm_shuffle_epi32(p, _MM_SHUFFLE(3, 2, 3, 2))); }; // b, a
    // The sums are grouped from left to right as in the scalar expression. Floating point addition
    // is not associative, so another grouping could change the last bit and with it the picture's
    // bytes.
    const __m128d ba = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(high(p00), W00), _mm_mul_pd(high(p10), W10)), _mm_mul_pd(high(p01), W01)),
        _mm_mul_pd(high(p11), W11));
    // Alpha is worked out before red and green so that a sample that adds nothing stops early.
    // That still happens after the caller's see-through test, when the visible texels among the
    // four have weight 0.
    const double a = _mm_cvtsd_f64(_mm_unpackhi_pd(ba, ba));
    if (a <= 0.0) {
        return;
    }
    const __m128d rg = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(low(p00), W00), _mm_mul_pd(low(p10), W10)), _mm_mul_pd(low(p01), W01)),
        _mm_mul_pd(low(p11), W11));
    // blend_sample(): colour times dimming, alpha as it is (times 1), plus the
    // pixel below times 1 - alpha.
    const __m128d keep = _mm_set1_pd(1.0 - a);
    _mm_storeu_pd(d, _mm_add_pd(_mm_mul_pd(rg, dim_rg), _mm_mul_pd(_mm_loadu_pd(d), keep)));
    _mm_storeu_pd(d + 2, _mm_add_pd(_mm_mul_pd(ba, dim_ba), _mm_mul_pd(_mm_loadu_pd(d + 2), keep)));
}

// floor_int of both halves, as doubles (|x| < 2^31).
inline __m128d floor_pair(__m128d x)
{
    // The comparison yields a mask of all ones or all zeros, and masking 1.0 with it gives the 1
    // or 0 to take off: -1.5 is cut to -1, which is above it, and becomes -2.
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    return _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, x), _mm_set1_pd(1.0)));
}
#endif

// A needle: its bitmap points right, its pivot pixel on the element position,
// turned clockwise by the drawn angle. The texels come prepared (see-through
// applied, a see-through border), so a sample needs no tests of its own;
// the arithmetic is that of sample() and blend_sample(), operation for operation.
template <bool BILINEAR, bool CHECKED>
void needle_pixels(Sample* out, const ElementLook& look, const DrawCache::Prepared& prepared, int y, int x0, int x1)
{
    // With CHECKED false the caller vouches that every pixel of [x0, x1) samples inside the
    // border; needle_row establishes that from the two ends. With CHECKED true each pixel is
    // tested on its own and skipped when it falls outside.
    constexpr int B = DrawCache::TEXEL_BORDER;
    const int width = look.bitmap->width, height = look.bitmap->height;
    const double s = look.sine, c = look.cosine;
    const double pivot_u = look.pivot_u, pivot_v = look.pivot_v, dimming = look.dimming;
    const double at_x = double(look.at_x);
    const double dy = double(y) - double(look.at_y);
    // The parts of the turn that are constant along the row. They are added last, after the dx
    // term, in the scalar and vector loops alike, so that all of them round the same way.
    const double s_dy = s * dy, c_dy = c * dy;
    const double limit = double(MAX_BITMAP_SIDE) * 2.0;
    const size_t stride = (size_t(width) + 2 * B) * 4;
    // Pointing at texel (0, 0) rather than at the start of the buffer lets rows and columns down
    // to -B be addressed directly.
    const uint8_t* texels = prepared.texels.data() + size_t(B) * stride + size_t(B) * 4; // texel (0, 0)
#if defined(__SSE2__)
    // _mm_set_pd takes the high half first, so blue is dimmed and alpha is multiplied by 1.
    const __m128d dim_rg = _mm_set1_pd(dimming), dim_ba = _mm_set_pd(1.0, dimming);
#endif
    int x = x0;
#if defined(__SSE2__)
    if constexpr (BILINEAR && !CHECKED) {
        // Two pixels a step: their coordinates and weights side by side, by
        // the scalar expressions below, operation for operation.
        const __m128d C = _mm_set1_pd(c), S = _mm_set1_pd(s), PU = _mm_set1_pd(pivot_u), PV = _mm_set1_pd(pivot_v);
        const __m128d S_DY = _mm_set1_pd(s_dy), C_DY = _mm_set1_pd(c_dy), HALF = _mm_set1_pd(0.5), ONE = _mm_set1_pd(1.0);
        const __m128d TWO = _mm_set1_pd(2.0);
        __m128d DX = _mm_set_pd(double(x0 + 1) - at_x, double(x0) - at_x); // whole numbers: adding 2 is exact
        // An odd last pixel is left to the scalar loop, which goes on from x: for [10, 15) the
        // pairs start at 10 and 12, and pixel 14 follows alone. DX advances in the loop header so
        // that the `continue` below keeps it in step with x.
        for (; x + 1 < x1; x += 2, DX = _mm_add_pd(DX, TWO)) {
            const __m128d FX = _mm_sub_pd(_mm_add_pd(_mm_add_pd(PU, _mm_mul_pd(C, DX)), S_DY), HALF);
            const __m128d FY = _mm_sub_pd(_mm_add_pd(_mm_sub_pd(PV, _mm_mul_pd(S, DX)), C_DY), HALF);
            const __m128d X0 = floor_pair(FX), Y0 = floor_pair(FY);
            const __m128i IX = _mm_cvttpd_epi32(X0), IY = _mm_cvttpd_epi32(Y0);
            const int ix0 = _mm_cvtsi128_si32(IX), ix1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(IX, _MM_SHUFFLE(1, 1, 1, 1)));
            const int iy0 = _mm_cvtsi128_si32(IY), iy1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(IY, _MM_SHUFFLE(1, 1, 1, 1)));
            // The offsets are signed because rows and columns in the border are negative.
            const uint8_t* a0 = texels + ptrdiff_t(iy0) * ptrdiff_t(stride) + ptrdiff_t(ix0) * 4;
            const uint8_t* b0 = texels + ptrdiff_t(iy1) * ptrdiff_t(stride) + ptrdiff_t(ix1) * 4;
            const uint8_t* a1 = a0 + stride;
            const uint8_t* b1 = b0 + stride;
            // Bytes 3 and 7 are the alphas of a texel and its right neighbour. Only when all four
            // are 0 is there nothing to blend for that pixel.
            const bool see_a = (a0[3] | a0[7] | a1[3] | a1[7]) == 0, see_b = (b0[3] | b0[7] | b1[3] | b1[7]) == 0;
            if (see_a && see_b) {
                continue; // all eight see-through
            }
            const __m128d TX = _mm_sub_pd(FX, X0), TY = _mm_sub_pd(FY, Y0);
            const __m128d MX = _mm_sub_pd(ONE, TX), MY = _mm_sub_pd(ONE, TY);
            const __m128d W00 = _mm_mul_pd(MX, MY), W10 = _mm_mul_pd(TX, MY), W01 = _mm_mul_pd(MX, TY), W11 = _mm_mul_pd(TX, TY);
            if (!see_a) {
                // Each weight register holds one weight for each of the two pixels. Doubling the
                // low half gives the first pixel's weight to both of its channels; the high half
                // does so for the second pixel.
                filtered_blend(&out[x].r, a0, a1, _mm_unpacklo_pd(W00, W00), _mm_unpacklo_pd(W10, W10),
                               _mm_unpacklo_pd(W01, W01), _mm_unpacklo_pd(W11, W11), dim_rg, dim_ba);
            }
            if (!see_b) {
                filtered_blend(&out[x + 1].r, b0, b1, _mm_unpackhi_pd(W00, W00), _mm_unpackhi_pd(W10, W10),
                               _mm_unpackhi_pd(W01, W01), _mm_unpackhi_pd(W11, W11), dim_rg, dim_ba);
            }
        }
    }
#endif
    // Does the whole row for the nearest and the checked variants and where SSE2 is absent, and
    // otherwise what the pair loop left over.
    for (; x < x1; ++x) {
        const double dx = double(x) - at_x;
        // Back from the gauge into the bitmap: turned by minus the angle.
        const double u = pivot_u + c * dx + s_dy;
        // For sine 1 and cosine 0, the gauge pixel 5 below the position has dx = 0 and dy = 5, so
        // it shows the bitmap point 5 to the right of the pivot: a quarter turn clockwise.
        const double v = pivot_v - s * dx + c_dy;
        // Has to come before floor_int, whose conversion needs a bounded value; NaN is skipped
        // here too.
        if (CHECKED && !(u > -limit && u < limit && v > -limit && v < limit)) {
            continue;
        }
        if constexpr (!BILINEAR) {
            const int ix = floor_int(u), iy = floor_int(v);
            if (CHECKED && (ix < 0 || iy < 0 || ix >= width || iy >= height)) {
                continue;
            }
            const uint8_t* t = texels + ptrdiff_t(iy) * ptrdiff_t(stride) + ptrdiff_t(ix) * 4;
            blend_sample(out[x], Sample{double(t[0]), double(t[1]), double(t[2]), double(t[3])}, dimming);
        } else {
            const double fx = u - 0.5, fy = v - 0.5;
            const int ix = floor_int(fx), iy = floor_int(fy);
            // A start at -1 is still drawn because its right or lower neighbour is column or row
            // 0. A start at width - 1 is kept as well, its right neighbour being the see-through
            // border.
            if (CHECKED && (ix < -1 || iy < -1 || ix >= width || iy >= height)) {
                continue; // all four outside the bitmap
            }
            const uint8_t* t0 = texels + ptrdiff_t(iy) * ptrdiff_t(stride) + ptrdiff_t(ix) * 4;
            const uint8_t* t1 = t0 + stride;
            if ((t0[3] | t0[7] | t1[3] | t1[7]) == 0) {
                continue; // all four see-through
            }
            const double x_0 = double(ix), y_0 = double(iy);
            const double tx = fx - x_0, ty = fy - y_0;
            const double w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
#if defined(__SSE2__)
            filtered_blend(&out[x].r, t0, t1, _mm_set1_pd(w00), _mm_set1_pd(w10), _mm_set1_pd(w01), _mm_set1_pd(w11), dim_rg,
                           dim_ba);
#else
            // The same sums a channel at a time; the pointer walks r, g, b and a, which lie one
            // after another in a Sample.
            Sample sum;
            double* channel = &sum.r;
            for (int k = 0; k < 4; ++k) {
                channel[k] = double(t0[k]) * w00 + double(t0[4 + k]) * w10 + double(t1[k]) * w01 + double(t1[4 + k]) * w11;
            }
            blend_sample(out[x], sum, dimming);
#endif
        }
    }
}

#if defined(VELKO_WIDE_VECTORS)
// A prepared texel's four bytes as doubles.
__attribute__((target("avx2"))) inline __m256d texel(const uint8_t* p)
{
    // Copied out so that exactly four bytes are read, at any alignment.
    int32_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

// filtered_blend() with the four channels in one register: the same
// products and sums in the same order.
__attribute__((target("avx2"))) inline void filtered_blend_wide(double* d, const uint8_t* t0, const uint8_t* t1, __m256d W00,
                                                                __m256d W10, __m256d W01, __m256d W11, __m256d dim)
{
    // Texel by texel from left to right, the order filtered_blend uses, so both round alike.
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(texel(t0), W00), _mm256_mul_pd(texel(t0 + 4), W10)),
                                                    _mm256_mul_pd(texel(t1), W01)),
                                      _mm256_mul_pd(texel(t1 + 4), W11));
    // Alpha is the topmost of the four channels, so it is fetched through the upper half.
    const __m128d ba = _mm256_extractf128_pd(sum, 1);
    const double a = _mm_cvtsd_f64(_mm_unpackhi_pd(ba, ba));
    if (a <= 0.0) {
        return;
    }
    const __m256d keep = _mm256_set1_pd(1.0 - a);
    _mm256_storeu_pd(d, _mm256_add_pd(_mm256_mul_pd(sum, dim), _mm256_mul_pd(_mm256_loadu_pd(d), keep)));
}

// floor_pair() of four.
__attribute__((target("avx2"))) inline __m256d floor_four(__m256d x)
{
    const __m256d t = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(x));
    return _mm256_sub_pd(t, _mm256_and_pd(_mm256_cmp_pd(t, x, _CMP_GT_OQ), _mm256_set1_pd(1.0)));
}

// needle_pixels<true, false> four pixels a step: the coordinates, floors
// and weights of four side by side and each sample's channels together,
// by the same expressions, operation for operation.
__attribute__((target("avx2"))) void filtered_needle_pixels_wide(Sample* out, const ElementLook& look,
                                                                 const DrawCache::Prepared& prepared, int y, int x0, int x1)
{
    constexpr int B = DrawCache::TEXEL_BORDER;
    const int width = look.bitmap->width;
    const double s = look.sine, c = look.cosine;
    const double at_x = double(look.at_x);
    const double dy = double(y) - double(look.at_y);
    const double s_dy = s * dy, c_dy = c * dy;
    const size_t stride = (size_t(width) + 2 * B) * 4;
    const uint8_t* texels = prepared.texels.data() + size_t(B) * stride + size_t(B) * 4; // texel (0, 0)
    // Arguments run from the highest lane down: alpha gets 1.0 and the three colours the dimming.
    const __m256d dim = _mm256_set_pd(1.0, look.dimming, look.dimming, look.dimming);
    const __m256d C = _mm256_set1_pd(c), S = _mm256_set1_pd(s), PU = _mm256_set1_pd(look.pivot_u), PV = _mm256_set1_pd(look.pivot_v);
    const __m256d S_DY = _mm256_set1_pd(s_dy), C_DY = _mm256_set1_pd(c_dy), HALF = _mm256_set1_pd(0.5), ONE = _mm256_set1_pd(1.0);
    const __m256d FOUR = _mm256_set1_pd(4.0);
    // The lowest lane holds x0, so lane k belongs to pixel x + k and to index k of the arrays
    // below.
    __m256d DX = _mm256_set_pd(double(x0 + 3) - at_x, double(x0 + 2) - at_x, double(x0 + 1) - at_x, double(x0) - at_x);
    int x = x0;
    for (; x + 3 < x1; x += 4, DX = _mm256_add_pd(DX, FOUR)) { // whole numbers: adding 4 is exact
        const __m256d FX = _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(PU, _mm256_mul_pd(C, DX)), S_DY), HALF);
        const __m256d FY = _mm256_sub_pd(_mm256_add_pd(_mm256_sub_pd(PV, _mm256_mul_pd(S, DX)), C_DY), HALF);
        const __m256d X0 = floor_four(FX), Y0 = floor_four(FY);
        // _mm_store_si128 requires an address aligned to 16 bytes; the arrays of doubles further
        // down need 32 for the same reason.
        alignas(16) int32_t ix[4], iy[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), _mm256_cvttpd_epi32(X0));
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), _mm256_cvttpd_epi32(Y0));
        const uint8_t* t0[4];
        bool seen = false;
        bool see[4];
        for (int k = 0; k < 4; ++k) {
            t0[k] = texels + ptrdiff_t(iy[k]) * ptrdiff_t(stride) + ptrdiff_t(ix[k]) * 4;
            const uint8_t* t1 = t0[k] + stride;
            // Mind the sense: see[k] is true when sample k is see-through, while `seen` turns true
            // once one of the four has something to draw.
            see[k] = (t0[k][3] | t0[k][7] | t1[3] | t1[7]) == 0;
            seen = seen || !see[k];
        }
        if (!seen) {
            continue; // all sixteen see-through
        }
        const __m256d TX = _mm256_sub_pd(FX, X0), TY = _mm256_sub_pd(FY, Y0);
        const __m256d MX = _mm256_sub_pd(ONE, TX), MY = _mm256_sub_pd(ONE, TY);
        // The weights are made four pixels at a time but used one pixel at a time, each spread
        // over that pixel's four channels, so they go through memory in between.
        alignas(32) double w00[4], w10[4], w01[4], w11[4];
        _mm256_store_pd(w00, _mm256_mul_pd(MX, MY));
        _mm256_store_pd(w10, _mm256_mul_pd(TX, MY));
        _mm256_store_pd(w01, _mm256_mul_pd(MX, TY));
        _mm256_store_pd(w11, _mm256_mul_pd(TX, TY));
        for (int k = 0; k < 4; ++k) {
            if (!see[k]) {
                filtered_blend_wide(&out[x + k].r, t0[k], t0[k] + stride, _mm256_set1_pd(w00[k]), _mm256_set1_pd(w10[k]),
                                    _mm256_set1_pd(w01[k]), _mm256_set1_pd(w11[k]), dim);
            }
        }
    }
    // The last one to three pixels of the row. They are still within the range the caller checked,
    // so the unchecked variant serves.
    if (x < x1) {
        needle_pixels<true, false>(out, look, prepared, y, x, x1);
    }
}

#endif

// The texel a pixel's sample starts from (the top left of the four for a
// filtered one), without the tests: only compared with the border.
bool needle_start(const ElementLook& look, int x, int y, int& ix, int& iy)
{
    const double limit = double(MAX_BITMAP_SIDE) * 2.0;
    const double dx = double(x) - double(look.at_x), dy = double(y) - double(look.at_y);
    // Must stay the same expression as in needle_pixels, added in the same order. Otherwise the
    // start found here could round to another texel than the one drawn, and the test in needle_row
    // would no longer vouch for the row.
    double u = look.pivot_u + look.cosine * dx + look.sine * dy;
    double v = look.pivot_v - look.sine * dx + look.cosine * dy;
    // A point out of range or NaN sends the whole row to the checked variant, which tests each
    // pixel.
    if (!(u > -limit && u < limit && v > -limit && v < limit)) {
        return false;
    }
    if (look.bilinear) {
        u -= 0.5;
        v -= 0.5;
    }
    ix = floor_int(u);
    iy = floor_int(v);
    return true;
}

// A needle's row. The sample point moves along a straight line, each
// coordinate rounded monotonically: when the first and last pixels sample
// within the border around the bitmap, every pixel between does, and the
// row is drawn without the per-pixel tests (which would all pass or find
// see-through texels in the border).
void needle_row(Sample* out, const ElementLook& look, const DrawCache::Prepared& prepared, [[maybe_unused]] bool wide,
                int y, int x0, int x1)
{
    constexpr int B = DrawCache::TEXEL_BORDER;
    const int width = look.bitmap->width, height = look.bitmap->height;
    int ia, ja, ib, jb;
    // The && order matters: ia to jb are set only once both calls have returned true. The + 1
    // leaves room for the right and lower neighbours, so a start may go up to width + B - 2. x1 -
    // 1 needs a row that is not empty, which draw_row ensures.
    const bool inside = needle_start(look, x0, y, ia, ja) && needle_start(look, x1 - 1, y, ib, jb) &&
                        std::min(ia, ib) >= -B && std::min(ja, jb) >= -B && std::max(ia, ib) + 1 < width + B &&
                        std::max(ja, jb) + 1 < height + B;
    if (look.bilinear) {
#if defined(VELKO_WIDE_VECTORS)
        // The four-pixel path has no tests of its own, so only rows that are wholly inside take
        // it; a row that leaves the border is filtered by needle_pixels<true, true>.
        if (inside && wide) {
            filtered_needle_pixels_wide(out, look, prepared, y, x0, x1);
            return;
        }
#endif
        (inside ? needle_pixels<true, false> : needle_pixels<true, true>)(out, look, prepared, y, x0, x1);
    } else {
        (inside ? needle_pixels<false, false> : needle_pixels<false, true>)(out, look, prepared, y, x0, x1);
    }
}

// A moving image: the window at the element position; through its near-black
// pixels the strip shows, shifted by the offsets.
void moving_row(Sample* out, const ElementLook& look, int cy, int x0, int x1)
{
    const Bitmap& strip = *look.bitmap;
    const Bitmap& window = *look.window;
    // element_look has already rounded both shifts to whole numbers, so the conversions to int
    // below are exact for negative sums too: x = 3 with a shift of -5 reads strip column -2, which
    // is see-through.
    const double sx = look.shift_x, sy = look.shift_y;
    const int y = cy - look.at_y;
    for (int cx = x0; cx < x1; ++cx) {
        const int x = cx - look.at_x;
        const uint8_t* w = window.pixel(x, y);
        if (pure_black(w)) {
            continue;
        }
        if (near_black(w)) {
            // The strip's pure black is see-through as well, so there, and beyond the strip's
            // edges, what lies below the element stays visible.
            blend_sample(out[cx], texel(strip, int(x + sx), int(y + sy), true), look.dimming);
        } else {
            put(out[cx], w, look.dimming);
        }
    }
}

// A sprite: the window at the element position; through its near-black
// pixels the texture shows, its centre pixel on texture_center, drawn at
// 1/texture_scale of its size and turned clockwise by its degrees.
void sprite_row(Sample* out, const ElementLook& look, int cy, int x0, int x1)
{
    const Bitmap& texture = *look.bitmap;
    const Bitmap& window = *look.window;
    const double s = look.sine, c = look.cosine;
    // The centre of the middle pixel, by whole-number division: a width of 64 gives 32.5 and a
    // width of 5 gives 2.5.
    const double texture_cu = double(texture.width / 2) + 0.5, texture_cv = double(texture.height / 2) + 0.5;
    for (int cx = x0; cx < x1; ++cx) {
        const uint8_t* w = window.pixel(cx - look.at_x, cy - look.at_y);
        if (pure_black(w)) {
            continue;
        }
        if (!near_black(w)) {
            put(out[cx], w, look.dimming);
            continue;
        }
        // No half is added here: the pixel whose number equals centre_x has dx = 0 and so samples
        // exactly the middle of the texture's centre pixel.
        const double dx = double(cx) - look.centre_x, dy = double(cy) - look.centre_y;
        // The scale multiplies the distance in the texture: at 2 a step of one gauge pixel moves
        // two texture pixels, which shows the texture at half its size.
        const double u = texture_cu + look.scale_x * (c * dx + s * dy);
        const double v = texture_cv + look.scale_y * (-s * dx + c * dy);
        blend_sample(out[cx], sample(texture, u, v, look.bilinear, true), look.dimming);
    }
}

} // namespace

Sample element_pixel(const ElementLook& look, int x, int y)
{
    // Only for moving images and sprites, the kinds element_look gives a window, and only for (x,
    // y) on that window. The colour comes back undimmed, so the caller has to apply look.dimming.
    const uint8_t* w = look.window->pixel(x - look.at_x, y - look.at_y);
    if (pure_black(w)) {
        return {};
    }
    if (!near_black(w)) {
        return Sample{double(w[0]), double(w[1]), double(w[2]), 1.0};
    }
    if (look.kind == ElementKind::moving) {
        // Reads the strip where moving_row does; the two must change together, as must the sprite
        // expressions below and those of sprite_row.
        return texel(*look.bitmap, int((x - look.at_x) + look.shift_x), int((y - look.at_y) + look.shift_y), true);
    }
    const Bitmap& texture = *look.bitmap;
    const double s = look.sine, c = look.cosine;
    const double texture_cu = double(texture.width / 2) + 0.5, texture_cv = double(texture.height / 2) + 0.5;
    const double dx = double(x) - look.centre_x, dy = double(y) - look.centre_y;
    const double u = texture_cu + look.scale_x * (c * dx + s * dy);
    const double v = texture_cv + look.scale_y * (-s * dx + c * dy);
    return sample(texture, u, v, look.bilinear, true);
}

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

// Asking for the wide path where the processor lacks it leaves it off, so wide_vectors() can be
// acted on without another test.
void DrawCache::use_wide_vectors(bool on) { wide_vectors_ = on && wide_vectors_available(); }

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

ElementLook element_look(const ElementState& state, Light light, int gauge_width, int gauge_height)
{
    // The compositor redraws an element only when its look differs from the one last drawn, so
    // whatever can change the element's pixels has to end up in the look.
    ElementLook look;
    const FLAGS32 flags = state.header->image_flags;
    // Returned before anything else is filled in, so all hidden looks are alike and an element
    // that moves while hidden causes no redraw.
    if ((flags & IMAGE_HIDDEN) != 0) {
        return look;
    }
    look.visible = true;
    look.kind = state.kind;
    look.at_x = state.header->position.x;
    look.at_y = state.header->position.y;
    look.black_clear = (flags & IMAGE_USE_TRANSPARENCY) != 0;
    // Dimmed only at night and only without the bright flag; in the other cases the factor is 1.0.
    look.dimming = light == Light::night && (flags & IMAGE_USE_BRIGHT) == 0 ? NIGHT_DIMMING : 1.0;
    switch (state.kind) {
    case ElementKind::static_image:
    case ElementKind::icon: {
        // A picture number past the end shows the last bitmap: with four bitmaps, 9 becomes 3. The
        // icon must have at least one, since size() - 1 wraps round for none.
        const size_t picture = state.kind == ElementKind::icon ? std::min<size_t>(state.picture, state.bitmaps.size() - 1) : 0;
        look.bitmap = state.bitmaps[picture];
        look.bounds = placed(state.header->position, look.bitmap->width, look.bitmap->height, gauge_width, gauge_height);
        break;
    }
    case ElementKind::needle: {
        auto needle = reinterpret_cast<const ELEMENT_NEEDLE*>(state.header);
        look.bitmap = state.bitmaps[0];
        look.bilinear = (flags & IMAGE_BILINEAR_COLOR) != 0;
        portable_sin_cos(state.angle, look.sine, look.cosine);
        // The half puts the pivot at its pixel's centre. The gauge pixel at the element position
        // then samples exactly that point, whatever the angle.
        look.pivot_u = needle->needle_pivot.x + 0.5;
        look.pivot_v = needle->needle_pivot.y + 0.5;
        // Comes last because it reads the bitmap, the sine and cosine and the pivot from the look.
        look.bounds = needle_bounds(look, gauge_width, gauge_height);
        break;
    }
    case ElementKind::moving:
        look.bitmap = state.bitmaps[0];
        look.window = state.bitmaps[1];
        look.black_clear = true; // the window's black and the strip's are see-through whatever the flags
        // Rounds to the nearest whole pixel, halves upwards: 2.5 becomes 3 and -2.5 becomes -2.
        // Movements too small to change the rounded shift leave the look equal, so nothing is
        // drawn again.
        look.shift_x = std::floor(held_shift(state.dx) + 0.5);
        look.shift_y = std::floor(held_shift(state.dy) + 0.5);
        // The window alone sets the bounds, since the strip shows only through its pixels, however
        // large the strip is.
        look.bounds = placed(state.header->position, look.window->width, look.window->height, gauge_width, gauge_height);
        break;
    case ElementKind::sprite: {
        auto sprite = reinterpret_cast<const ELEMENT_SPRITE*>(state.header);
        look.bitmap = state.bitmaps[0];
        look.window = state.bitmaps[1];
        look.black_clear = true;
        look.bilinear = (flags & IMAGE_BILINEAR_COLOR) != 0;
        portable_sin_cos(state.degrees, look.sine, look.cosine);
        // A scale that is zero, negative, infinite or NaN is replaced by 1, so sprite_row can
        // multiply by it without tests.
        look.scale_x = std::isfinite(sprite->texture_scale_x) && sprite->texture_scale_x > 0 ? sprite->texture_scale_x : 1.0;
        look.scale_y = std::isfinite(sprite->texture_scale_y) && sprite->texture_scale_y > 0 ? sprite->texture_scale_y : 1.0;
        // The x and y values shift the texture by value times scale gauge pixels.
        look.centre_x = double(sprite->texture_center.x) + held_shift(state.effective[0] * sprite->x.scale);
        // held_shift gets the finished product, so a multiplication that overflows or yields NaN
        // is caught along with bad values.
        look.centre_y = double(sprite->texture_center.y) + held_shift(state.effective[1] * sprite->y.scale);
        look.bounds = placed(state.header->position, look.window->width, look.window->height, gauge_width, gauge_height);
        break;
    }
    }
    return look;
}

void element_inputs(const ElementState& state, ElementInputs& out)
{
    // Gathers the raw values that element_look reads from the state. The kind and the bitmaps are
    // not among them, and nor are the light and the gauge's size, which element_look takes as
    // arguments.
    out.flags = state.header->image_flags;
    out.position = state.header->position;
    out.picture = state.picture;
    out.values[0] = state.angle;
    out.values[1] = state.dx;
    out.values[2] = state.dy;
    out.values[3] = state.degrees;
    out.values[4] = state.effective[0];
    out.values[5] = state.effective[1];
    // Only the fields a kind has are written: other kinds leave pivot_or_centre as `out` held it,
    // and needles leave the scales too. An `out` that is to be compared should therefore stay with
    // one element or start from known values.
    if (state.kind == ElementKind::needle) {
        out.pivot_or_centre = reinterpret_cast<const ELEMENT_NEEDLE*>(state.header)->needle_pivot;
    } else if (state.kind == ElementKind::sprite) {
        auto sprite = reinterpret_cast<const ELEMENT_SPRITE*>(state.header);
        out.pivot_or_centre = sprite->texture_center;
        out.scales[0] = sprite->texture_scale_x;
        out.scales[1] = sprite->texture_scale_y;
        out.scales[2] = sprite->x.scale;
        out.scales[3] = sprite->y.scale;
    }
}

const DrawCache::Prepared& DrawCache::extents(const Bitmap& bitmap, bool black_clear)
{
    // Entries are found by the bitmap's address and the black_clear setting, and the pixels are
    // scanned only on the first request. A bitmap must therefore keep its address and its pixels
    // for as long as the cache is used.
    auto [found, added] = prepared_.try_emplace(Key{&bitmap, black_clear});
    Prepared& p = found->second;
    if (!added) {
        return p;
    }
    p.first.assign(size_t(bitmap.height), 0);
    p.last.assign(size_t(bitmap.height), 0);
    p.run_rows.assign(size_t(bitmap.height) + 1, 0);
    for (double& support : p.support) {
        // Lower than any corner, so the first visible row sets every direction.
        support = -HUGE_VAL;
    }
    for (int y = 0; y < bitmap.height; ++y) {
        int first = 0, last = bitmap.width;
        if (black_clear) {
            const uint8_t* row = bitmap.pixel(0, y);
            // Cuts pure black off both ends. In a row of nothing else `first` runs up to the width
            // and meets `last`, which leaves an empty span.
            while (first < last && pure_black(row + size_t(first) * 3)) {
                ++first;
            }
            while (last > first && pure_black(row + size_t(last - 1) * 3)) {
                --last;
            }
        }
        p.first[size_t(y)] = first;
        p.last[size_t(y)] = last;
        p.run_rows[size_t(y)] = p.runs.size();
        // Splits the visible part into runs without a see-through pixel. With first 1, last 7 and
        // black at 3 and 4 it records [1, 3) and [5, 7). The pixel at `end` is black or past the
        // end, hence the restart at end + 1.
        for (int x = first; x < last;) {
            const uint8_t* row = bitmap.pixel(0, y);
            int end = x;
            while (end < last && !(black_clear && pure_black(row + size_t(end) * 3))) {
                ++end;
            }
            if (end > x) {
                p.runs.emplace_back(x, end);
            }
            x = end + 1;
        }
        // Closes the row, so that the runs of row y are always [run_rows[y], run_rows[y + 1]), an
        // empty range for a row without any.
        p.run_rows[size_t(y) + 1] = p.runs.size();
        // An empty row must not push the outline outwards.
        if (first >= last) {
            continue;
        }
        p.any_visible = true;
        // The corners of the row's visible pixels, widened by the reach.
        const double us[2] = {double(first) - NEEDLE_REACH, double(last) + NEEDLE_REACH};
        const double vs[2] = {double(y) - NEEDLE_REACH, double(y + 1) + NEEDLE_REACH};
        for (int k = 0; k < OUTLINE_DIRECTIONS; ++k) {
            for (double u : us) {
                for (double v : vs) {
                    // The support is the furthest the visible pixels reach in this direction.
                    // Corners suffice because a linear expression is largest at one: for a
                    // direction of (1, 0), a row whose last is 7 gives 8, the reach included.
                    p.support[k] = std::max(p.support[k], DrawCache::OUTLINE[k][0] * u + DrawCache::OUTLINE[k][1] * v);
                }
            }
        }
    }
    return p;
}

const DrawCache::Prepared& DrawCache::texels(const Bitmap& bitmap, bool black_clear)
{
    const Prepared& known = extents(bitmap, black_clear);
    // The copy is made apart from the extents because only needles read it. An empty vector means
    // not made yet; once made it is not empty, thanks to the border.
    if (!known.texels.empty()) {
        return known;
    }
    // extents() has just made sure of this entry, so the lookup succeeds; it is repeated to get an
    // entry that may be written to.
    Prepared& p = prepared_.find(Key{&bitmap, black_clear})->second;
    const size_t stride = size_t(bitmap.width) + 2 * TEXEL_BORDER;
    // Filling with zeros is what makes the border and the skipped black pixels see-through.
    p.texels.assign(stride * (size_t(bitmap.height) + 2 * TEXEL_BORDER) * 4, 0);
    for (int y = 0; y < bitmap.height; ++y) {
        uint8_t* out = &p.texels[(size_t(y + TEXEL_BORDER) * stride + TEXEL_BORDER) * 4];
        const uint8_t* in = bitmap.pixel(0, y);
        for (int x = 0; x < bitmap.width; ++x, in += 3, out += 4) {
            if (black_clear && pure_black(in)) {
                continue; // see-through: all four bytes 0
            }
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // Alpha is stored as 1, not 255, so that the weighted sum of the four alphas is
            // directly the share of the pixel covered.
            out[3] = 1;
        }
    }
    return p;
}

void element_footprint(const ElementLook& look, DrawCache& cache, Footprint& out)
{
    out.y0 = look.bounds.y0;
    out.x0.clear();
    out.x1.clear();
    // A hidden or empty element leaves both column vectors empty, so mark() and draw_element find
    // nothing in it.
    if (!look.visible || look.bounds.empty()) {
        return;
    }
    const size_t rows = size_t(look.bounds.y1 - look.bounds.y0);
    switch (look.kind) {
    case ElementKind::static_image:
    case ElementKind::icon:
        // Without see-through black every pixel in the bounds is drawn, so the bitmap need not be
        // scanned.
        if (!look.black_clear) {
            out.x0.assign(rows, look.bounds.x0);
            out.x1.assign(rows, look.bounds.x1);
            break;
        }
        out.x0.assign(rows, 0);
        out.x1.assign(rows, 0);
        placed_footprint(look, cache.extents(*look.bitmap, true), out);
        break;
    case ElementKind::moving:
    case ElementKind::sprite:
        // Only the window's pixels other than pure black are drawn.
        out.x0.assign(rows, 0);
        out.x1.assign(rows, 0);
        placed_footprint(look, cache.extents(*look.window, true), out);
        break;
    case ElementKind::needle:
        // The zeros are needed: needle_footprint writes only the rows it finds the needle in and
        // leaves the others as the empty span [0, 0).
        out.x0.assign(rows, 0);
        out.x1.assign(rows, 0);
        needle_footprint(look, cache.extents(*look.bitmap, look.black_clear), out);
        break;
    }
}

bool covers(const ElementLook& look, DrawCache& cache, int y, int x0, int x1)
{
    const Rect& b = look.bounds;
    // False only means not known to cover, and costs some extra blending. Needles, moving images
    // and sprites get that answer without a look at their pixels.
    if (!look.visible || (look.kind != ElementKind::static_image && look.kind != ElementKind::icon) || y < b.y0 ||
        y >= b.y1 || x0 < b.x0 || x1 > b.x1) {
        return false;
    }
    if (!look.black_clear) {
        return true;
    }
    const DrawCache::Prepared& p = cache.extents(*look.bitmap, true);
    const size_t row = size_t(int64_t(y) - look.at_y);
    const int from = int(int64_t(x0) - look.at_x), to = int(int64_t(x1) - look.at_x);
    for (size_t i = p.run_rows[row]; i < p.run_rows[row + 1]; ++i) {
        // One run has to hold the whole span. Runs end only at see-through pixels, so with [1, 3)
        // and [5, 7) the span [1, 7) has a gap, while [5, 6) is covered.
        if (p.runs[i].first <= from && to <= p.runs[i].second) {
            return true;
        }
    }
    return false;
}

void draw_row(Sample* out, const ElementLook& look, DrawCache& cache, int y, int x0, int x1)
{
    const Rect& b = look.bounds;
    if (!look.visible || y < b.y0 || y >= b.y1) {
        return;
    }
    // The functions below read bitmaps and windows without bounds tests of their own and rely on
    // this clipping. `out` is indexed by gauge column, so it points at the start of the row and
    // not at x0.
    x0 = std::max(x0, b.x0);
    x1 = std::min(x1, b.x1);
    if (x0 >= x1) {
        return;
    }
    switch (look.kind) {
    case ElementKind::static_image:
    case ElementKind::icon:
        bitmap_row(out, look, y, x0, x1);
        break;
    case ElementKind::needle:
        // The prepared texels are looked up for each row and made on the first one drawn, so a
        // needle that is not drawn costs no copy.
        needle_row(out, look, cache.texels(*look.bitmap, look.black_clear), cache.wide_vectors(), y, x0, x1);
        break;
    case ElementKind::moving:
        moving_row(out, look, y, x0, x1);
        break;
    case ElementKind::sprite:
        sprite_row(out, look, y, x0, x1);
        break;
    }
}

void draw_element(SampleBuffer& buffer, const ElementLook& look, const Footprint& footprint, DrawCache& cache,
                  const Rect& clip)
{
    // The footprint must be the one made from this same look, since pixels outside it are skipped.
    // The clip must lie within the buffer; a span it cuts away entirely is dropped by draw_row.
    const int y0 = std::max(clip.y0, footprint.y0), y1 = std::min(clip.y1, footprint.y0 + footprint.rows());
    for (int y = y0; y < y1; ++y) {
        int x0, x1;
        if (footprint.span(y, x0, x1)) {
            draw_row(buffer.row(y), look, cache, y, std::max(x0, clip.x0), std::min(x1, clip.x1));
        }
    }
}

void write_rgba_row(const Sample* in, int y, int x0, int x1, Image& image)
{
    // The image must already have its size: this writes in place and leaves the pixels outside
    // [x0, x1) as they were.
    uint8_t* o = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x0)) * 4];
    int x = x0;
#if defined(__SSE2__)
    // What the loop below gives, two channels a register: a quotient by 1
    // is the dividend, and a * 255 + 0.5 is 255.5 for a = 1; max(x, 0)
    // gives 0 for NaN as !(x > 0) does, min(x, 255) then the cut to an
    // integer the rest of channel_byte.
    const __m128d half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
    const __m128d alpha_scale = _mm_set_pd(255.0, 1.0);
    for (; x < x1; ++x, o += 4) {
        const double* p = &in[x].r;
        const double a = p[3];
        // Nothing was drawn here, and dividing by an alpha of 0 has to be avoided.
        if (a <= 0.0) {
            std::memset(o, 0, 4);
            continue;
        }
        __m128d rg = _mm_loadu_pd(p), ba = _mm_loadu_pd(p + 2);
        // Samples are premultiplied, so the colour is divided by alpha again: red 60 at alpha 0.5
        // is written as 120, and the alpha byte is 127.5 + 0.5 = 128. The alpha lane is divided by
        // 1 to leave it alone.
        if (a != 1.0) {
            rg = _mm_div_pd(rg, _mm_set1_pd(a));
            ba = _mm_div_pd(ba, _mm_set_pd(1.0, a));
        }
        rg = _mm_min_pd(_mm_max_pd(_mm_add_pd(rg, half), zero), top);
        ba = _mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_mul_pd(ba, alpha_scale), half), zero), top);
        // The values already lie between 0 and 255, so the narrowing to 16 bits and then to bytes
        // saturates nothing and keeps the order r, g, b, a.
        const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(_mm_cvttpd_epi32(rg), _mm_cvttpd_epi32(ba)), _mm_setzero_si128());
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(o, &bytes, 4);
    }
#endif
    // Does the whole row where SSE2 is absent; otherwise x has already reached x1 and it doesn't
    // run.
    for (; x < x1; ++x, o += 4) {
        const Sample& p = in[x];
        if (p.a <= 0.0) {
            o[0] = o[1] = o[2] = o[3] = 0;
            continue;
        }
        if (p.a == 1.0) { // dividing by 1 changes nothing
            o[0] = channel_byte(p.r + 0.5);
            o[1] = channel_byte(p.g + 0.5);
            o[2] = channel_byte(p.b + 0.5);
            o[3] = 255;
            continue;
        }
        o[0] = channel_byte(p.r / p.a + 0.5);
        o[1] = channel_byte(p.g / p.a + 0.5);
        o[2] = channel_byte(p.b / p.a + 0.5);
        o[3] = channel_byte(p.a * 255.0 + 0.5);
    }
}

void write_rgba(const SampleBuffer& buffer, const Rect& r, Image& image)
{
    // Buffer and image share their coordinates, so the rectangle must lie within both.
    for (int y = r.y0; y < r.y1; ++y) {
        write_rgba_row(buffer.row(y), y, r.x0, r.x1, image);
    }
}

} // namespace velko
