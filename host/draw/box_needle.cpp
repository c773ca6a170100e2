// A needle drawn into its box: its texture turned and sampled bilinearly
// once an output pixel, its footprint and its bounds.
#include <algorithm>
#include <cmath>

#include "draw/box_rows.h"
#include "draw/simd.h"

namespace velko::box_rows {

namespace {

using simd::floor_int;
using simd::INV_255;
constexpr int BOUNDS_MARGIN = 2; // box pixels added round a needle's computed bounds
constexpr int ROW_MARGIN = 1; // box pixels added at each end of a needle's row for rounding

// A texel of premultiplied bytes as a sample.
inline Sample texel_sample(const uint8_t* t)
{
    return Sample{double(t[0]), double(t[1]), double(t[2]), double(t[3]) * INV_255};
}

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

} // namespace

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

} // namespace velko::box_rows
