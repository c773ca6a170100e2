// The drawing's vector helpers: two doubles a register (SSE2, every build)
// and, on 64-bit builds, four (AVX2, chosen at run time where the
// processor has it). Each helper is the scalar expression's operations in
// the scalar order, lane by lane, so every width gives the same doubles.
#pragma once

#if !defined(__SSE2__)
#error "the drawing needs SSE2: every preset builds with -msse2 -mfpmath=sse"
#endif

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// A four-double path, compiled for AVX2 and taken where the processor has it.
#define VELKO_WIDE_VECTORS 1
#define VELKO_AVX2 __attribute__((target("avx2")))
#endif

namespace velko::simd {

constexpr double INV_255 = 1.0 / 255.0; // 255 * INV_255 is 1 exactly

// floor for |x| < 2^31, without a call into libm: the same value.
inline int floor_int(double x)
{
    const int i = int(x);
    return double(i) > x ? i - 1 : i;
}

inline int ceil_int(double x) { return -floor_int(-x); }

// floor_int of both halves, as doubles (|x| < 2^31).
inline __m128d floor_pair(__m128d x)
{
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    return _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, x), _mm_set1_pd(1.0)));
}

// A texel's four bytes widened to 32-bit integers: r, g, b, alpha.
inline __m128i texel_ints(const uint8_t* t)
{
    int32_t bytes;
    std::memcpy(&bytes, t, sizeof bytes);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
}

// One filtered sample of premultiplied byte texels blended over the pixel
// d (r, g, b, a): the top two texels at t0, the bottom two at t1, each
// texel's alpha its byte over 255. Two channels a register, (r, g) and
// (b, alpha): the products and sums of a bilinear sample and its blend
// (colour times the dimming plus the pixel below times 1 - alpha) in the
// scalar order.
inline void filtered_blend_pair(double* d, const uint8_t* t0, const uint8_t* t1, double w00, double w10, double w01,
                                double w11, __m128d dim_rg, __m128d dim_ba)
{
    const __m128d scale_ba = _mm_set_pd(INV_255, 1.0);
    auto rg = [](const uint8_t* t) { return _mm_cvtepi32_pd(texel_ints(t)); };
    auto ba = [&](const uint8_t* t) { return _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(texel_ints(t), 8)), scale_ba); };
    const __m128d W00 = _mm_set1_pd(w00), W10 = _mm_set1_pd(w10), W01 = _mm_set1_pd(w01), W11 = _mm_set1_pd(w11);
    const __m128d sum_ba = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(ba(t0), W00), _mm_mul_pd(ba(t0 + 4), W10)), _mm_mul_pd(ba(t1), W01)),
        _mm_mul_pd(ba(t1 + 4), W11));
    const double a = _mm_cvtsd_f64(_mm_unpackhi_pd(sum_ba, sum_ba));
    if (a <= 0.0) {
        return;
    }
    const __m128d sum_rg = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(rg(t0), W00), _mm_mul_pd(rg(t0 + 4), W10)), _mm_mul_pd(rg(t1), W01)),
        _mm_mul_pd(rg(t1 + 4), W11));
    const __m128d keep = _mm_set1_pd(1.0 - a);
    _mm_storeu_pd(d, _mm_add_pd(_mm_mul_pd(sum_rg, dim_rg), _mm_mul_pd(_mm_loadu_pd(d), keep)));
    _mm_storeu_pd(d + 2, _mm_add_pd(_mm_mul_pd(sum_ba, dim_ba), _mm_mul_pd(_mm_loadu_pd(d + 2), keep)));
}

// The pixel writer: a premultiplied pixel (r, g) and (b, a) with a above 0
// as four RGBA bytes (r first). Each channel over min(a, 1), alpha times
// 255, each floor(v + 0.5) held within 0 and 255: max(w, 0), min(w, 255)
// and the cut toward zero give that for every w = v + 0.5 a pixel can
// hold; a quotient by 1 is the dividend, so opaque pixels skip the
// division.
inline int rgba_pair(__m128d rg, __m128d ba, double a)
{
    const __m128d half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
    const __m128d alpha_scale = _mm_set_pd(255.0, 1.0);
    if (a < 1.0) {
        rg = _mm_div_pd(rg, _mm_set1_pd(a));
        // (b / a, a / 1): b / a and a.
        ba = _mm_div_pd(_mm_move_sd(_mm_set1_pd(a), ba), _mm_set_pd(1.0, a));
    } else if (a > 1.0) {
        ba = _mm_move_sd(_mm_set1_pd(1.0), ba); // (b / 1, min(a, 1) / 1)
    }
    rg = _mm_min_pd(_mm_max_pd(_mm_add_pd(rg, half), zero), top);
    ba = _mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_mul_pd(ba, alpha_scale), half), zero), top);
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(_mm_cvttpd_epi32(rg), _mm_cvttpd_epi32(ba)), _mm_setzero_si128());
    return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

#if defined(VELKO_WIDE_VECTORS)
// floor_pair() of four.
VELKO_AVX2 inline __m256d floor_four(__m256d x)
{
    const __m256d t = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(x));
    return _mm256_sub_pd(t, _mm256_and_pd(_mm256_cmp_pd(t, x, _CMP_GT_OQ), _mm256_set1_pd(1.0)));
}

// A texel's four bytes as doubles, each times its lane of `scale`.
VELKO_AVX2 inline __m256d texel_four(const uint8_t* t, __m256d scale)
{
    int32_t bytes;
    std::memcpy(&bytes, t, sizeof bytes);
    return _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes))), scale);
}

// filtered_blend_pair() with the four channels in one register; `scale`
// is (1, 1, 1, 1 / 255), `dim` (dimming, dimming, dimming, 1).
VELKO_AVX2 inline void filtered_blend_four(double* d, const uint8_t* t0, const uint8_t* t1, const double* w00,
                                           const double* w10, const double* w01, const double* w11, __m256d scale,
                                           __m256d dim)
{
    const __m256d sum = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(texel_four(t0, scale), _mm256_broadcast_sd(w00)),
                                    _mm256_mul_pd(texel_four(t0 + 4, scale), _mm256_broadcast_sd(w10))),
                      _mm256_mul_pd(texel_four(t1, scale), _mm256_broadcast_sd(w01))),
        _mm256_mul_pd(texel_four(t1 + 4, scale), _mm256_broadcast_sd(w11)));
    const __m128d high = _mm256_extractf128_pd(sum, 1);
    const double alpha = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    if (alpha <= 0.0) {
        return;
    }
    _mm256_storeu_pd(d, _mm256_add_pd(_mm256_mul_pd(sum, dim), _mm256_mul_pd(_mm256_loadu_pd(d), _mm256_set1_pd(1.0 - alpha))));
}

// rgba_pair() with the pixel's four channels in one register: the same
// operations, lane by lane.
VELKO_AVX2 inline int rgba_four(__m256d v, double a)
{
    const __m256d half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255.0);
    const __m256d alpha_scale = _mm256_set_pd(255.0, 1.0, 1.0, 1.0);
    if (a < 1.0) {
        v = _mm256_div_pd(v, _mm256_set_pd(1.0, a, a, a)); // (r / a, g / a, b / a, a / 1)
    } else if (a > 1.0) {
        v = _mm256_blend_pd(v, _mm256_set1_pd(1.0), 8); // min(a, 1)
    }
    v = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(_mm256_mul_pd(v, alpha_scale), half), zero), top);
    const __m128i ints = _mm256_cvttpd_epi32(v);
    const __m128i words = _mm_packs_epi32(ints, ints);
    return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}
#endif

} // namespace velko::simd
