// A static image or icon drawn into its box: its averaged picture copied
// over the row, dimmed.
#include <cstring>

#include "draw/box_rows.h"
#include "draw/simd.h"

namespace velko::box_rows {

namespace {

using simd::INV_255;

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

} // namespace

void picture_row(Sample* out, const BoxLook& look, int q, int x0, int x1)
{
    picture_row(out, *look.picture, look.look.dimming, look.wide_vectors, q, x0, x1);
}

void picture_row(Sample* out, const BoxCache::Picture& picture, double dimming, bool wide_vectors, int q, int x0,
                 int x1)
{
    const int row = q - picture.y0;
    const uint8_t* t = picture.texels.at(x0 - picture.x0, row);
#if defined(VELKO_WIDE_VECTORS)
    if (wide_vectors) {
        picture_row_wide(out, t, x0, x1, dimming);
        return;
    }
#else
    (void)wide_vectors; // no four-double path in this build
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

} // namespace velko::box_rows
