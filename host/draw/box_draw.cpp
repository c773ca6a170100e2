// Drawing a gauge at the size its box shows it. Colours are blended
// premultiplied in doubles (only + - * /, the same on every target) and
// rounded once, when the panel is written out; the averaged pictures and
// textures the box keeps are premultiplied bytes.
#include "draw/box_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "draw/simd.h"

namespace velko {

namespace {

using simd::ceil_int;
using simd::floor_int;
using simd::INV_255;
constexpr double TEXTURE_REACH = 1.0; // texels beyond the visible ones a filtered sample still reaches
constexpr int BOUNDS_MARGIN = 2; // box pixels added round a needle's computed bounds
constexpr int ROW_MARGIN = 1; // box pixels added at each end of a needle's row for rounding


// A texel of premultiplied bytes as a sample.
inline Sample texel_sample(const uint8_t* t)
{
    return Sample{double(t[0]), double(t[1]), double(t[2]), double(t[3]) * INV_255};
}

// A premultiplied sample as bytes: each channel rounded to the nearest
// byte, alpha times 255.
inline void texel_bytes(const Sample& s, uint8_t* out)
{
    auto byte = [](double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
    out[0] = byte(s.r);
    out[1] = byte(s.g);
    out[2] = byte(s.b);
    out[3] = byte(s.a * 255.0);
}

// The element's picture averaged over box pixel (p, q): the gauge pixels its
// taps read within `within` (gauge pixels), each through pixel(i, j), rows
// summed first. Where every tap is opaque and the taps weigh the whole pixel,
// the result is opaque: its colour over the weights' sum, alpha 1.
template <class Pixel>
Sample averaged(const BoxAxis& ax, const BoxAxis& ay, int p, int q, const Rect& within, Pixel pixel)
{
    bool opaque = ax.complete[size_t(p)] != 0 && ay.complete[size_t(q)] != 0;
    Sample sum;
    for (int ty = ay.begin[size_t(q)]; ty < ay.begin[size_t(q) + 1]; ++ty) {
        const int j = ay.taps[size_t(ty)].pixel;
        if (j < within.y0 || j >= within.y1) {
            opaque = false;
            continue;
        }
        Sample row;
        for (int tx = ax.begin[size_t(p)]; tx < ax.begin[size_t(p) + 1]; ++tx) {
            const int i = ax.taps[size_t(tx)].pixel;
            if (i < within.x0 || i >= within.x1) {
                opaque = false;
                continue;
            }
            const Sample s = pixel(i, j);
            if (!(s.a == 1.0)) {
                opaque = false;
            }
            const double w = ax.taps[size_t(tx)].weight;
            row.r += s.r * w;
            row.g += s.g * w;
            row.b += s.b * w;
            row.a += s.a * w;
        }
        const double w = ay.taps[size_t(ty)].weight;
        sum.r += row.r * w;
        sum.g += row.g * w;
        sum.b += row.b * w;
        sum.a += row.a * w;
    }
    if (opaque && sum.a > 0.0) {
        sum.r /= sum.a;
        sum.g /= sum.a;
        sum.b /= sum.a;
        sum.a = 1.0;
    }
    return sum;
}

// Whether each box pixel of the axis reads one gauge pixel with weight 1
// (a whole step and a whole-pixel origin: the centre lands on the gauge
// pixel's centre): there averaged() of a pixel is that pixel.
inline bool one_to_one(const BoxAxis& axis) { return axis.step == 1.0 && axis.origin == std::floor(axis.origin); }

// A bitmap's pixel as averaged() and texel_bytes() give it where a box pixel
// reads it alone: see-through black all 0, else its colour and alpha 255.
inline void bitmap_bytes(const uint8_t* p, bool black_clear, uint8_t* out)
{
    if (black_clear && pure_black(p)) {
        std::memset(out, 0, 4);
        return;
    }
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = 255;
}

// A bitmap's pixel, see-through where pure black with `black_clear`.
inline Sample bitmap_sample(const Bitmap& bitmap, int x, int y, bool black_clear)
{
    const uint8_t* p = bitmap.pixel(x, y);
    if (black_clear && pure_black(p)) {
        return {};
    }
    return Sample{double(p[0]), double(p[1]), double(p[2]), 1.0};
}

// ---------------------------------------------------------------------------
// Needles
// ---------------------------------------------------------------------------

// The texel point box pixel (p, q) samples.
inline void needle_point(const BoxLook& look, const Box& box, int p, int q, double& u, double& v)
{
    const double dy = box.y.centre[size_t(q)] - look.ay;
    const double ru = look.pu + look.su * dy, rv = look.pv + look.cv * dy;
    const double dx = box.x.centre[size_t(p)] - look.ax;
    u = ru + look.cu * dx;
    v = rv - look.sv * dx;
}

// One filtered sample of the texture at (u, v), blended over d: the four
// texels' products and sums in the order bilinear sampling has them, each
// texel's alpha its byte over 255 (so that a texture of opaque and
// see-through texels gives the bitmap's own samples).
inline void filtered_texel_blend(Sample& d, const BoxCache::Texture& texture, double u, double v, double dimming,
                                 bool checked)
{
    constexpr int B = BoxTexels::BORDER;
    const BoxTexels& texels = texture.texels;
    const double fu = u - 0.5, fv = v - 0.5;
    const int iu = floor_int(fu), iv = floor_int(fv);
    if (checked && (iu < -B || iv < -B || iu + 1 >= texels.width + B || iv + 1 >= texels.height + B)) {
        return; // beyond the border: all four see-through
    }
    const uint8_t* t0 = texels.at(iu, iv);
    const uint8_t* t1 = t0 + texels.stride();
    if ((t0[3] | t0[7] | t1[3] | t1[7]) == 0) {
        return;
    }
    const double tu = fu - double(iu), tv = fv - double(iv);
    const double w00 = (1 - tu) * (1 - tv), w10 = tu * (1 - tv), w01 = (1 - tu) * tv, w11 = tu * tv;
    Sample s;
    s.r = double(t0[0]) * w00 + double(t0[4]) * w10 + double(t1[0]) * w01 + double(t1[4]) * w11;
    s.g = double(t0[1]) * w00 + double(t0[5]) * w10 + double(t1[1]) * w01 + double(t1[5]) * w11;
    s.b = double(t0[2]) * w00 + double(t0[6]) * w10 + double(t1[2]) * w01 + double(t1[6]) * w11;
    s.a = double(t0[3]) * INV_255 * w00 + double(t0[7]) * INV_255 * w10 + double(t1[3]) * INV_255 * w01 +
          double(t1[7]) * INV_255 * w11;
    blend_sample(d, s, dimming);
}

// A needle row whose samples all lie within the texture's border, two
// pixels a step: their coordinates, floors and weights side by side, by
// the scalar expressions, operation for operation.
void filtered_needle_pairs(Sample* out, const BoxLook& look, const Box& box, int q, int x0, int x1)
{
    const BoxCache::Texture& texture = *look.texture;
    const size_t stride = texture.texels.stride();
    const uint8_t* origin = texture.texels.at(0, 0);
    const uint8_t* visible = texture.visible_at(0, 0);
    const ptrdiff_t visible_stride = ptrdiff_t(stride / 4);
    const double dy = box.y.centre[size_t(q)] - look.ay;
    const __m128d RU = _mm_set1_pd(look.pu + look.su * dy), RV = _mm_set1_pd(look.pv + look.cv * dy);
    const __m128d CU = _mm_set1_pd(look.cu), SV = _mm_set1_pd(look.sv), AX = _mm_set1_pd(look.ax);
    const __m128d HALF = _mm_set1_pd(0.5), ONE = _mm_set1_pd(1.0);
    const __m128d dim_rg = _mm_set1_pd(look.look.dimming), dim_ba = _mm_set_pd(1.0, look.look.dimming);
    const double* centre = box.x.centre.data();
    int p = x0;
    for (; p + 1 < x1; p += 2) {
        const __m128d DX = _mm_sub_pd(_mm_loadu_pd(centre + p), AX);
        const __m128d FU = _mm_sub_pd(_mm_add_pd(RU, _mm_mul_pd(CU, DX)), HALF);
        const __m128d FV = _mm_sub_pd(_mm_sub_pd(RV, _mm_mul_pd(SV, DX)), HALF);
        const __m128d IU = simd::floor_pair(FU), IV = simd::floor_pair(FV);
        const __m128i iu = _mm_cvttpd_epi32(IU), iv = _mm_cvttpd_epi32(IV);
        const int iu0 = _mm_cvtsi128_si32(iu), iu1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(iu, _MM_SHUFFLE(1, 1, 1, 1)));
        const int iv0 = _mm_cvtsi128_si32(iv), iv1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(iv, _MM_SHUFFLE(1, 1, 1, 1)));
        const bool see_a = visible[ptrdiff_t(iv0) * visible_stride + iu0] == 0;
        const bool see_b = visible[ptrdiff_t(iv1) * visible_stride + iu1] == 0;
        if (see_a && see_b) {
            continue;
        }
        const uint8_t* a0 = origin + ptrdiff_t(iv0) * ptrdiff_t(stride) + ptrdiff_t(iu0) * 4;
        const uint8_t* b0 = origin + ptrdiff_t(iv1) * ptrdiff_t(stride) + ptrdiff_t(iu1) * 4;
        const __m128d TU = _mm_sub_pd(FU, IU), TV = _mm_sub_pd(FV, IV);
        const __m128d MU = _mm_sub_pd(ONE, TU), MV = _mm_sub_pd(ONE, TV);
        double w00[2], w10[2], w01[2], w11[2];
        _mm_storeu_pd(w00, _mm_mul_pd(MU, MV));
        _mm_storeu_pd(w10, _mm_mul_pd(TU, MV));
        _mm_storeu_pd(w01, _mm_mul_pd(MU, TV));
        _mm_storeu_pd(w11, _mm_mul_pd(TU, TV));
        if (!see_a) {
            simd::filtered_blend_pair(&out[p].r, a0, a0 + stride, w00[0], w10[0], w01[0], w11[0], dim_rg, dim_ba);
        }
        if (!see_b) {
            simd::filtered_blend_pair(&out[p + 1].r, b0, b0 + stride, w00[1], w10[1], w01[1], w11[1], dim_rg, dim_ba);
        }
    }
    for (; p < x1; ++p) {
        double u, v;
        needle_point(look, box, p, q, u, v);
        filtered_texel_blend(out[p], texture, u, v, look.look.dimming, false);
    }
}
#if defined(VELKO_WIDE_VECTORS)
// filtered_needle_pairs() four pixels a step, each sample's four channels in
// one register: the same products and sums in the same order.
VELKO_AVX2 void filtered_needle_fours(Sample* out, const BoxLook& look, const Box& box, int q,
                                                           int x0, int x1)
{
    const BoxCache::Texture& texture = *look.texture;
    const int stride = int(texture.texels.stride());
    const uint8_t* origin = texture.texels.at(0, 0);
    const uint8_t* visible = texture.visible_at(0, 0);
    const double dy = box.y.centre[size_t(q)] - look.ay;
    const __m256d RU = _mm256_set1_pd(look.pu + look.su * dy), RV = _mm256_set1_pd(look.pv + look.cv * dy);
    const __m256d CU = _mm256_set1_pd(look.cu), SV = _mm256_set1_pd(look.sv), AX = _mm256_set1_pd(look.ax);
    const __m256d HALF = _mm256_set1_pd(0.5), ONE = _mm256_set1_pd(1.0);
    const __m256d SCALE = _mm256_set_pd(INV_255, 1.0, 1.0, 1.0);
    const double dimming = look.look.dimming;
    const __m256d DIM = _mm256_set_pd(1.0, dimming, dimming, dimming);
    const __m128i STRIDE = _mm_set1_epi32(stride / 4); // texels a row
    const double* centre = box.x.centre.data();
    int p = x0;
    for (; p + 3 < x1; p += 4) {
        const __m256d DX = _mm256_sub_pd(_mm256_loadu_pd(centre + p), AX);
        const __m256d FU = _mm256_sub_pd(_mm256_add_pd(RU, _mm256_mul_pd(CU, DX)), HALF);
        const __m256d FV = _mm256_sub_pd(_mm256_sub_pd(RV, _mm256_mul_pd(SV, DX)), HALF);
        const __m256d IU = simd::floor_four(FU), IV = simd::floor_four(FV);
        // Each sample's first texel: its row times the texels a row plus its column.
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at),
                        _mm_add_epi32(_mm_mullo_epi32(_mm256_cvttpd_epi32(IV), STRIDE), _mm256_cvttpd_epi32(IU)));
        const int seen = visible[at[0]] | visible[at[1]] << 1 | visible[at[2]] << 2 | visible[at[3]] << 3;
        if (seen == 0) {
            continue; // all sixteen see-through
        }
        const __m256d TU = _mm256_sub_pd(FU, IU), TV = _mm256_sub_pd(FV, IV);
        const __m256d MU = _mm256_sub_pd(ONE, TU), MV = _mm256_sub_pd(ONE, TV);
        alignas(32) double w00[4], w10[4], w01[4], w11[4];
        _mm256_store_pd(w00, _mm256_mul_pd(MU, MV));
        _mm256_store_pd(w10, _mm256_mul_pd(TU, MV));
        _mm256_store_pd(w01, _mm256_mul_pd(MU, TV));
        _mm256_store_pd(w11, _mm256_mul_pd(TU, TV));
        for (int k = 0; k < 4; ++k) {
            if ((seen & (1 << k)) == 0) {
                continue;
            }
            const uint8_t* a = origin + ptrdiff_t(at[k]) * 4;
            simd::filtered_blend_four(&out[p + k].r, a, a + stride, &w00[k], &w10[k], &w01[k], &w11[k], SCALE, DIM);
        }
    }
    if (p < x1) {
        filtered_needle_pairs(out, look, box, q, p, x1);
    }
}
#endif

// Whether box pixel (p, q) samples within the texture and its border: the
// top left of its four texels from -BORDER, the bottom right below size +
// BORDER.
bool needle_inside(const BoxLook& look, const Box& box, int p, int q)
{
    const double limit = double(MAX_BITMAP_SIDE) * 2.0;
    double u, v;
    needle_point(look, box, p, q, u, v);
    if (!(u > -limit && u < limit && v > -limit && v < limit)) {
        return false;
    }
    const int iu = floor_int(u - 0.5), iv = floor_int(v - 0.5);
    const BoxTexels& t = look.texture->texels;
    return iu >= -BoxTexels::BORDER && iv >= -BoxTexels::BORDER && iu + 1 < t.width + BoxTexels::BORDER &&
           iv + 1 < t.height + BoxTexels::BORDER;
}

// A needle's row. Along a row each coordinate of the sample point moves
// monotonically (the centres rise, the rest is a product and sums with the
// same operands): when the first and last pixels sample within the border,
// every pixel between does, and the row is drawn without per-pixel tests.
void needle_row(Sample* out, const BoxLook& look, const Box& box, int q, int x0, int x1)
{
    const BoxCache::Texture& texture = *look.texture;
    if (look.filtered && needle_inside(look, box, x0, q) && needle_inside(look, box, x1 - 1, q)) {
#if defined(VELKO_WIDE_VECTORS)
        if (look.wide_vectors) {
            filtered_needle_fours(out, look, box, q, x0, x1);
            return;
        }
#endif
        filtered_needle_pairs(out, look, box, q, x0, x1);
        return;
    }
    const double limit = double(MAX_BITMAP_SIDE) * 2.0;
    for (int p = x0; p < x1; ++p) {
        double u, v;
        needle_point(look, box, p, q, u, v);
        if (!(u > -limit && u < limit && v > -limit && v < limit)) {
            continue;
        }
        if (look.filtered) {
            filtered_texel_blend(out[p], texture, u, v, look.look.dimming, true);
            continue;
        }
        const int iu = floor_int(u), iv = floor_int(v);
        if (iu < 0 || iv < 0 || iu >= texture.texels.width || iv >= texture.texels.height) {
            continue;
        }
        blend_sample(out[p], texel_sample(texture.texels.at(iu, iv)), look.look.dimming);
    }
}

void needle_footprint(const BoxLook& look, const Box& box, Footprint& out)
{
    const BoxCache::Texture& texture = *look.texture;
    const Rect& b = look.bounds;
    if (!texture.any_visible) {
        return;
    }
    // Along row q the sample point of box pixel p is about A(q) + p K, with
    // K = (cu, -sv) times the step and A(q) = A0 + dy(q) (su, cv): for each
    // direction n of the outline, n . A(q) + p n . K <= support. The
    // directions along which K rises bound p from above, the others from
    // below; those across the row bound nothing or leave it empty.
    constexpr int N = BoxCache::OUTLINE_DIRECTIONS;
    const double step = box.x.step;
    const double ku = look.cu * step, kv = -look.sv * step;
    const double dx0 = box.x.centre[0] - look.ax; // box pixel 0
    const double a0u = look.pu + look.cu * dx0, a0v = look.pv - look.sv * dx0;
    double up_base[N], up_rise[N], down_base[N], down_rise[N], flat_base[N], flat_rise[N];
    int ups = 0, downs = 0, flats = 0;
    for (int k = 0; k < N; ++k) {
        const double nu = BoxCache::OUTLINE[k][0], nv = BoxCache::OUTLINE[k][1];
        const double slope = nu * ku + nv * kv;
        // room(q) = support - n . A(q) = base - rise * dy(q), over the slope.
        const double base = texture.support[k] - (nu * a0u + nv * a0v), rise = nu * look.su + nv * look.cv;
        if (slope > 0.0) {
            up_base[ups] = base / slope;
            up_rise[ups++] = rise / slope;
        } else if (slope < 0.0) {
            down_base[downs] = base / slope;
            down_rise[downs++] = rise / slope;
        } else {
            flat_base[flats] = base;
            flat_rise[flats++] = rise;
        }
    }
    for (int q = b.y0; q < b.y1; ++q) {
        const double dy = box.y.centre[size_t(q)] - look.ay;
        double lo = -HUGE_VAL, hi = HUGE_VAL;
        for (int k = 0; k < ups; ++k) {
            hi = std::min(hi, up_base[k] - up_rise[k] * dy);
        }
        for (int k = 0; k < downs; ++k) {
            lo = std::max(lo, down_base[k] - down_rise[k] * dy);
        }
        for (int k = 0; k < flats; ++k) {
            if (flat_base[k] - flat_rise[k] * dy < 0.0) {
                hi = -HUGE_VAL;
            }
        }
        if (!(lo <= hi)) {
            continue;
        }
        const double left = std::floor(lo) - ROW_MARGIN, right = std::ceil(hi) + ROW_MARGIN + 1;
        const size_t i = size_t(q - b.y0);
        out.x0[i] = int(std::clamp(left, double(b.x0), double(b.x1)));
        out.x1[i] = int(std::clamp(right, double(b.x0), double(b.x1)));
    }
}

// A needle's bounds: the texture's corners (widened by a filtered sample's
// reach) turned onto the box, within the box pixels whose centres lie on the
// gauge.
Rect needle_bounds(const BoxLook& look, const Box& box)
{
    const BoxCache::Texture& texture = *look.texture;
    const double c = look.look.cosine, s = look.look.sine;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    const double w = texture.texels.width, h = texture.texels.height;
    for (double tu : {-TEXTURE_REACH, w + TEXTURE_REACH}) {
        for (double tv : {-TEXTURE_REACH, h + TEXTURE_REACH}) {
            const double du = tu * texture.scale_u - look.look.pivot_u, dv = tv * texture.scale_v - look.look.pivot_v;
            // On the gauge, then in box pixels (centre p at box.x.centre[p]).
            const double gx = look.ax + (c * du - s * dv), gy = look.ay + (s * du + c * dv);
            const double px = (gx - box.x.centre[0]) / box.x.step, py = (gy - box.y.centre[0]) / box.y.step;
            x0 = std::min(x0, px);
            x1 = std::max(x1, px);
            y0 = std::min(y0, py);
            y1 = std::max(y1, py);
        }
    }
    auto hold = [](double v, int lo, int hi) { return int(std::clamp(v, double(lo), double(hi))); };
    const BoxAxis& ax = box.x;
    const BoxAxis& ay = box.y;
    return Rect{hold(std::floor(x0) - BOUNDS_MARGIN, ax.inside_first, ax.inside_last),
                hold(std::floor(y0) - BOUNDS_MARGIN, ay.inside_first, ay.inside_last),
                hold(std::ceil(x1) + BOUNDS_MARGIN + 1, ax.inside_first, ax.inside_last),
                hold(std::ceil(y1) + BOUNDS_MARGIN + 1, ay.inside_first, ay.inside_last)};
}

// ---------------------------------------------------------------------------
// Static images and icons
// ---------------------------------------------------------------------------

#if defined(VELKO_WIDE_VECTORS)
// picture_row() with each pixel's four channels in one register: the same
// products and sums, lane by lane (an opaque texel's alpha, 255 over 255,
// is 1).
VELKO_AVX2 void picture_row_wide(Sample* out, const uint8_t* t, int x0, int x1, double dimming)
{
    const __m256d scale = _mm256_set_pd(INV_255, 1.0, 1.0, 1.0);
    const __m256d dim = _mm256_set_pd(1.0, dimming, dimming, dimming);
    for (int p = x0; p < x1; ++p, t += 4) {
        if (t[3] == 0) {
            continue;
        }
        int32_t bytes;
        std::memcpy(&bytes, t, sizeof bytes);
        const __m256d s = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes))), scale);
        double* d = &out[p].r;
        if (t[3] == 255) {
            _mm256_storeu_pd(d, _mm256_mul_pd(s, dim));
            continue;
        }
        const __m128d high = _mm256_extractf128_pd(s, 1);
        const double a = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
        _mm256_storeu_pd(d, _mm256_add_pd(_mm256_mul_pd(s, dim), _mm256_mul_pd(_mm256_loadu_pd(d), _mm256_set1_pd(1.0 - a))));
    }
}
#endif

void picture_row(Sample* out, const BoxLook& look, int q, int x0, int x1)
{
    const BoxCache::Picture& picture = *look.picture;
    const int row = q - picture.y0;
    const double dimming = look.look.dimming;
    const uint8_t* t = picture.texels.at(x0 - picture.x0, row);
#if defined(VELKO_WIDE_VECTORS)
    if (look.wide_vectors) {
        picture_row_wide(out, t, x0, x1, dimming);
        return;
    }
#endif
    // Two channels a register: the scalar code's products and sums lane by lane.
    const __m128d dim_rg = _mm_set1_pd(dimming), dim_ba = _mm_set_pd(1.0, dimming);
    const __m128d scale_ba = _mm_set_pd(INV_255, 1.0);
    for (int p = x0; p < x1; ++p, t += 4) {
        if (t[3] == 0) {
            continue;
        }
        const __m128i ints = simd::texel_ints(t);
        const __m128d rg = _mm_cvtepi32_pd(ints);
        double* d = &out[p].r;
        if (t[3] == 255) {
            _mm_storeu_pd(d, _mm_mul_pd(rg, dim_rg));
            _mm_storeu_pd(d + 2, _mm_set_pd(1.0, double(t[2]) * dimming));
            continue;
        }
        const __m128d ba = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(ints, 8)), scale_ba);
        const double a = _mm_cvtsd_f64(_mm_unpackhi_pd(ba, ba));
        const __m128d keep = _mm_set1_pd(1.0 - a);
        _mm_storeu_pd(d, _mm_add_pd(_mm_mul_pd(rg, dim_rg), _mm_mul_pd(_mm_loadu_pd(d), keep)));
        _mm_storeu_pd(d + 2, _mm_add_pd(_mm_mul_pd(ba, dim_ba), _mm_mul_pd(_mm_loadu_pd(d + 2), keep)));
    }
}

// ---------------------------------------------------------------------------
// Moving images and sprites
// ---------------------------------------------------------------------------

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

} // namespace

// ---------------------------------------------------------------------------
// Axes and boxes
// ---------------------------------------------------------------------------

void BoxAxis::reach(int i0, int i1, int& p0, int& p1) const
{
    p0 = std::max(reach_first[size_t(i0)], 0);
    p1 = std::min(reach_last[size_t(i1 - 1)], size());
}

BoxAxis box_axis_stepped(int gauge, double origin, double step, int first, int last)
{
    BoxAxis axis;
    axis.gauge = gauge;
    axis.origin = origin;
    axis.step = step;
    axis.first = first;
    axis.last = std::max(first, last);
    const int n = axis.size();
    axis.begin.assign(size_t(n) + 1, 0);
    axis.complete.assign(size_t(n), 0);
    axis.centre.assign(size_t(n), 0.0);
    axis.reach_first.assign(size_t(std::max(gauge, 0)), INT_MAX);
    axis.reach_last.assign(size_t(std::max(gauge, 0)), INT_MIN);
    axis.inside_first = n;
    axis.inside_last = 0;
    const bool area = step > 1.0;
    for (int p = 0; p < n; ++p) {
        const double out = double(first + p);
        const double centre = (out + 0.5 - origin) * step;
        axis.centre[size_t(p)] = centre;
        axis.begin[size_t(p)] = int(axis.taps.size());
        bool whole = true;
        if (area) {
            // The share of the pixel's extent [a, b) on the gauge each gauge pixel covers.
            const double a = (out - origin) * step, b = (out + 1.0 - origin) * step;
            const double extent = b - a;
            whole = a >= 0.0 && b <= double(gauge);
            const int i0 = std::max(0, int(std::floor(std::max(a, -1.0)))),
                      i1 = std::min(gauge, int(std::ceil(std::min(b, double(gauge) + 1.0))));
            for (int i = i0; i < i1; ++i) {
                const double w = (std::min(double(i + 1), b) - std::max(double(i), a)) / extent;
                if (w > 0.0) {
                    axis.taps.push_back({i, w});
                }
            }
        } else if (centre >= 0.0 && centre < double(gauge)) {
            // Linear between the two gauge pixels either side of the centre.
            const double f = centre - 0.5;
            const double base = std::floor(f);
            const double t = f - base;
            const int i = int(base);
            if (1.0 - t > 0.0) {
                if (i >= 0) {
                    axis.taps.push_back({i, 1.0 - t});
                } else {
                    whole = false;
                }
            }
            if (t > 0.0) {
                if (i + 1 < gauge) {
                    axis.taps.push_back({i + 1, t});
                } else {
                    whole = false;
                }
            }
        } else {
            whole = false;
        }
        if (int(axis.taps.size()) == axis.begin[size_t(p)]) {
            whole = false;
        }
        axis.complete[size_t(p)] = whole ? 1 : 0;
        for (size_t k = size_t(axis.begin[size_t(p)]); k < axis.taps.size(); ++k) {
            const size_t i = size_t(axis.taps[k].pixel);
            axis.reach_first[i] = std::min(axis.reach_first[i], p);
            axis.reach_last[i] = std::max(axis.reach_last[i], p + 1);
        }
        if (centre >= 0.0 && centre < double(gauge)) {
            axis.inside_first = std::min(axis.inside_first, p);
            axis.inside_last = std::max(axis.inside_last, p + 1);
        }
    }
    axis.begin[size_t(n)] = int(axis.taps.size());
    if (axis.inside_first >= axis.inside_last) {
        axis.inside_first = axis.inside_last = 0;
    }
    // Over runs: the least first from each pixel on, the greatest last up to it.
    for (int k = gauge - 2; k >= 0; --k) {
        axis.reach_first[size_t(k)] = std::min(axis.reach_first[size_t(k)], axis.reach_first[size_t(k) + 1]);
    }
    for (int k = 1; k < gauge; ++k) {
        axis.reach_last[size_t(k)] = std::max(axis.reach_last[size_t(k)], axis.reach_last[size_t(k) - 1]);
    }
    return axis;
}

BoxAxis box_axis(int gauge, double origin, double size, int out)
{
    if (gauge <= 0 || !(size > 0)) {
        return box_axis_stepped(std::max(gauge, 0), origin, 1.0, 0, 0);
    }
    const int first = std::max(0, int(std::floor(origin)));
    const int last = std::min(out, int(std::ceil(origin + size)));
    return box_axis_stepped(gauge, origin, gauge / size, first, last);
}

Box make_box(int gauge_width, int gauge_height, double x, double y, double width, double height, int out_width,
             int out_height)
{
    Box box;
    box.x = box_axis(gauge_width, x, width, out_width);
    box.y = box_axis(gauge_height, y, height, out_height);
    return box;
}

Box make_box(const GaugeState& gauge, double x, double y, double width, double height, int out_width, int out_height)
{
    return make_box(gauge.width, gauge.height, x, y, width, height, out_width, out_height);
}

Box own_size_box(int gauge_width, int gauge_height)
{
    return make_box(gauge_width, gauge_height, 0, 0, gauge_width, gauge_height, gauge_width, gauge_height);
}

Box own_size_box(const GaugeState& gauge) { return own_size_box(gauge.width, gauge.height); }

// ---------------------------------------------------------------------------
// The cache
// ---------------------------------------------------------------------------

double BoxCache::needle_scale() const { return std::max({box_.x.step, box_.y.step, 1.0}); }

const BoxCache::Picture& BoxCache::picture(const ElementLook& look)
{
    auto& slot = pictures_[{look.bitmap, look.at_x, look.at_y, look.black_clear}];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Picture>();
    Picture& picture = *slot;
    const Rect& b = look.bounds; // on the gauge
    int p0 = 0, p1 = 0, q0 = 0, q1 = 0;
    if (!b.empty()) {
        box_.x.reach(b.x0, b.x1, p0, p1);
        box_.y.reach(b.y0, b.y1, q0, q1);
    }
    p1 = std::max(p0, p1);
    q1 = std::max(q0, q1);
    picture.x0 = p0;
    picture.y0 = q0;
    BoxTexels& texels = picture.texels;
    texels.width = p1 - p0;
    texels.height = q1 - q0;
    texels.bytes.assign(texels.stride() * (size_t(texels.height) + 2 * BoxTexels::BORDER), 0);
    picture.first.assign(size_t(texels.height), 0);
    picture.last.assign(size_t(texels.height), 0);
    picture.run_rows.assign(size_t(texels.height) + 1, 0);
    const Bitmap& bitmap = *look.bitmap;
    const int at_x = look.at_x, at_y = look.at_y;
    const bool black_clear = look.black_clear;
    const bool unit = one_to_one(box_.x) && one_to_one(box_.y);
    for (int q = q0; q < q1; ++q) {
        const size_t row = size_t(q - q0);
        int first = p1, last = p0;
        picture.run_rows[row] = picture.runs.size();
        // One to one: box pixel p reads gauge pixel i0 + (p - p0) of row j alone.
        const uint8_t* in = nullptr;
        if (unit && p0 < p1) {
            const int i0 = box_.x.taps[size_t(box_.x.begin[size_t(p0)])].pixel;
            const int j = box_.y.taps[size_t(box_.y.begin[size_t(q)])].pixel;
            in = bitmap.pixel(i0 - at_x, j - at_y);
        }
        uint8_t* t = texels.at(0, int(row));
        for (int p = p0; p < p1; ++p, t += 4) {
            if (unit) {
                bitmap_bytes(in, black_clear, t);
                in += 3;
            } else {
                texel_bytes(averaged(box_.x, box_.y, p, q, b,
                                     [&](int i, int j) { return bitmap_sample(bitmap, i - at_x, j - at_y, black_clear); }),
                            t);
            }
            if (t[3] != 0) {
                first = std::min(first, p);
                last = p + 1;
            }
            if (t[3] == 255) {
                if (picture.runs.size() > picture.run_rows[row] && picture.runs.back().second == p) {
                    picture.runs.back().second = p + 1;
                } else {
                    picture.runs.emplace_back(p, p + 1);
                }
            }
        }
        picture.first[row] = first;
        picture.last[row] = std::max(first, last);
        picture.run_rows[row + 1] = picture.runs.size();
    }
    return picture;
}

const BoxCache::Texture& BoxCache::texture(const Bitmap& bitmap, bool black_clear)
{
    auto& slot = textures_[{&bitmap, black_clear}];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Texture>();
    Texture& texture = *slot;
    const double scale = needle_scale();
    const BoxAxis au = box_axis_stepped(bitmap.width, 0.0, scale, 0, ceil_int(bitmap.width / scale));
    const BoxAxis av = box_axis_stepped(bitmap.height, 0.0, scale, 0, ceil_int(bitmap.height / scale));
    texture.scale_u = au.step;
    texture.scale_v = av.step;
    BoxTexels& texels = texture.texels;
    texels.width = au.size();
    texels.height = av.size();
    texels.bytes.assign(texels.stride() * (size_t(texels.height) + 2 * BoxTexels::BORDER), 0);
    for (double& support : texture.support) {
        support = -HUGE_VAL;
    }
    const Rect all{0, 0, bitmap.width, bitmap.height};
    const bool unit = one_to_one(au) && one_to_one(av); // the bitmap itself
    for (int y = 0; y < texels.height; ++y) {
        int first = texels.width, last = 0;
        for (int x = 0; x < texels.width; ++x) {
            uint8_t* t = texels.at(x, y);
            if (unit) {
                bitmap_bytes(bitmap.pixel(x, y), black_clear, t);
            } else {
                texel_bytes(averaged(au, av, x, y, all, [&](int i, int j) { return bitmap_sample(bitmap, i, j, black_clear); }),
                            t);
            }
            if (t[3] != 0) {
                first = std::min(first, x);
                last = x + 1;
            }
        }
        if (first >= last) {
            continue;
        }
        texture.any_visible = true;
        // The corners of the row's visible texels, widened by the reach.
        const double us[2] = {double(first) - TEXTURE_REACH, double(last) + TEXTURE_REACH};
        const double vs[2] = {double(y) - TEXTURE_REACH, double(y + 1) + TEXTURE_REACH};
        for (int k = 0; k < BoxCache::OUTLINE_DIRECTIONS; ++k) {
            for (double u : us) {
                for (double v : vs) {
                    texture.support[k] = std::max(texture.support[k], BoxCache::OUTLINE[k][0] * u + BoxCache::OUTLINE[k][1] * v);
                }
            }
        }
    }
    // Each texel and its neighbours right, below and right below.
    texture.visible.assign(texels.bytes.size() / 4, 0);
    const size_t row = texels.stride() / 4;
    for (size_t i = 0; i + row + 1 < texture.visible.size(); ++i) {
        const uint8_t* b = texels.bytes.data();
        texture.visible[i] = (b[i * 4 + 3] | b[i * 4 + 7] | b[(i + row) * 4 + 3] | b[(i + row) * 4 + 7]) != 0 ? 1 : 0;
    }
    return texture;
}

const BoxCache::Window& BoxCache::window(const ElementLook& look)
{
    auto& slot = windows_[{look.window, look.at_x, look.at_y}];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Window>();
    Window& extent = *slot;
    const Rect& b = look.bounds; // on the gauge
    if (b.empty()) {
        return extent;
    }
    // Each window row's pixels that are not pure black, on the gauge, and
    // what each pixel shows.
    const Bitmap& window = *look.window;
    std::vector<int> row_first(size_t(b.y1 - b.y0)), row_last(size_t(b.y1 - b.y0));
    extent.pixels.assign(size_t(b.x1 - b.x0) * size_t(b.y1 - b.y0) * 4, 0);
    uint8_t* out = extent.pixels.data();
    for (int j = b.y0; j < b.y1; ++j) {
        int first = b.x1, last = b.x0;
        for (int i = b.x0; i < b.x1; ++i, out += 4) {
            const uint8_t* w = window.pixel(i - look.at_x, j - look.at_y);
            if (pure_black(w)) {
                out[3] = Window::SEE_THROUGH;
                continue;
            }
            first = std::min(first, i);
            last = i + 1;
            std::memcpy(out, w, 3);
            out[3] = w[0] == 1 && w[1] == 1 && w[2] == 1 ? Window::STRIP : Window::COLOUR;
        }
        row_first[size_t(j - b.y0)] = first;
        row_last[size_t(j - b.y0)] = last;
    }
    int q0 = 0, q1 = 0;
    box_.y.reach(b.y0, b.y1, q0, q1);
    extent.y0 = q0;
    for (int q = q0; q < q1; ++q) {
        int first = b.x1, last = b.x0;
        for (int ty = box_.y.begin[size_t(q)]; ty < box_.y.begin[size_t(q) + 1]; ++ty) {
            const int j = box_.y.taps[size_t(ty)].pixel;
            if (j >= b.y0 && j < b.y1) {
                first = std::min(first, row_first[size_t(j - b.y0)]);
                last = std::max(last, row_last[size_t(j - b.y0)]);
            }
        }
        int p0 = 0, p1 = 0;
        if (first < last) {
            box_.x.reach(first, last, p0, p1);
        }
        extent.first.push_back(p0);
        extent.last.push_back(std::max(p0, p1));
    }
    // The pixels the strip alone shows through.
    extent.x0 = box_.x.size();
    extent.x1 = 0;
    for (size_t i = 0; i < extent.first.size(); ++i) {
        if (extent.first[i] < extent.last[i]) {
            extent.x0 = std::min(extent.x0, extent.first[i]);
            extent.x1 = std::max(extent.x1, extent.last[i]);
        }
    }
    extent.x1 = std::max(extent.x0, extent.x1);
    const size_t w = size_t(extent.x1 - extent.x0);
    extent.open.assign(w * extent.first.size(), 0);
    for (size_t r = 0; r < extent.first.size(); ++r) {
        const int q = extent.y0 + int(r);
        for (int p = extent.x0; p < extent.x1; ++p) {
            bool open = box_.x.complete[size_t(p)] != 0 && box_.y.complete[size_t(q)] != 0;
            for (int ty = box_.y.begin[size_t(q)]; open && ty < box_.y.begin[size_t(q) + 1]; ++ty) {
                const int j = box_.y.taps[size_t(ty)].pixel;
                for (int tx = box_.x.begin[size_t(p)]; open && tx < box_.x.begin[size_t(p) + 1]; ++tx) {
                    const int i = box_.x.taps[size_t(tx)].pixel;
                    open = i >= b.x0 && i < b.x1 && j >= b.y0 && j < b.y1 &&
                           extent.pixels[(size_t(j - b.y0) * size_t(b.x1 - b.x0) + size_t(i - b.x0)) * 4 + 3] ==
                               Window::STRIP;
                }
            }
            extent.open[r * w + size_t(p - extent.x0)] = open ? 1 : 0;
        }
    }
    return extent;
}

const BoxCache::Strip& BoxCache::strip(const Bitmap& bitmap)
{
    auto& slot = strips_[&bitmap];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Strip>();
    Strip& strip = *slot;
    strip.width = bitmap.width;
    strip.height = bitmap.height;
    strip.texels.assign(size_t(bitmap.width) * size_t(bitmap.height) * 4, 0);
    for (size_t i = 0; i < size_t(bitmap.width) * size_t(bitmap.height); ++i) {
        const uint8_t* p = &bitmap.rgb[i * 3];
        if (!pure_black(p)) {
            std::memcpy(&strip.texels[i * 4], p, 3);
            strip.texels[i * 4 + 3] = 1;
        }
    }
    return strip;
}

// ---------------------------------------------------------------------------
// Looks, footprints, rows
// ---------------------------------------------------------------------------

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
        out.cu = look.cosine / su;
        out.su = look.sine / su;
        out.cv = look.cosine / sv;
        out.sv = look.sine / sv;
        out.pu = look.pivot_u / su;
        out.pv = look.pivot_v / sv;
        out.filtered = look.bilinear || su > 1.0 || sv > 1.0;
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
    return out;
}

void box_footprint(const BoxLook& look, const Box& box, Footprint& out)
{
    out.y0 = look.bounds.y0;
    out.x0.clear();
    out.x1.clear();
    if (!look.look.visible || look.bounds.empty()) {
        return;
    }
    const size_t rows = size_t(look.bounds.y1 - look.bounds.y0);
    out.x0.assign(rows, 0);
    out.x1.assign(rows, 0);
    switch (look.look.kind) {
    case ElementKind::static_image:
    case ElementKind::icon:
        for (size_t i = 0; i < rows; ++i) {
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
}

bool box_covers(const BoxLook& look, int y, int x0, int x1)
{
    const Rect& b = look.bounds;
    if (look.picture == nullptr || !look.look.visible || y < b.y0 || y >= b.y1 || x0 < b.x0 || x1 > b.x1) {
        return false;
    }
    const BoxCache::Picture& p = *look.picture;
    const size_t row = size_t(y - p.y0);
    for (size_t i = p.run_rows[row]; i < p.run_rows[row + 1]; ++i) {
        if (p.runs[i].first <= x0 && x1 <= p.runs[i].second) {
            return true;
        }
    }
    return false;
}

void box_draw_row(Sample* row, const BoxLook& look, const Box& box, int y, int x0, int x1)
{
    const Rect& b = look.bounds;
    if (!look.look.visible || y < b.y0 || y >= b.y1) {
        return;
    }
    x0 = std::max(x0, b.x0);
    x1 = std::min(x1, b.x1);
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

void box_draw_element(SampleBuffer& buffer, const BoxLook& look, const Box& box, const Footprint& footprint,
                      const Rect& clip)
{
    const int y0 = std::max(clip.y0, footprint.y0), y1 = std::min(clip.y1, footprint.y0 + footprint.rows());
    for (int y = y0; y < y1; ++y) {
        int x0, x1;
        if (footprint.span(y, x0, x1)) {
            box_draw_row(buffer.row(y), look, box, y, std::max(x0, clip.x0), std::min(x1, clip.x1));
        }
    }
}

BoxPainter::BoxPainter(const GaugeLooks& looks, BoxCache& cache) : box_(cache.box())
{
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
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    write_rgba(box, Rect{0, 0, out.width, out.height}, out);
    return out;
}

} // namespace velko
