// SPDX-License-Identifier: MIT
// SSE2 pieces shared by the SSE2 and AVX2 kernel forms. Included only by the files of this folder.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "decoder/dct.h"

namespace q2::x86 {

// The SSE2 DCT and matrixing, which the AVX2 table uses too: the DCT's four transforms side by
// side fill an SSE register exactly.
void Dct32Sse2(const float *in, float *out, const DctFactorTable &factors);
void MatrixingSse2(const float *subbands, double *v, const DctFactorTable &factors);

// copysign(0.5, y): adding it and truncating rounds half away from zero, as the plain
// conversion does with y < 0 ? y - 0.5 : y + 0.5.
inline __m128d HalfWithSignOf(__m128d y) {
    return _mm_or_pd(_mm_and_pd(y, _mm_set1_pd(-0.0)), _mm_set1_pd(0.5));
}

// Limits to the 16-bit range after rounding; max returns its second operand for a NaN, so a
// NaN becomes -32768 as in the plain conversion.
inline __m128d LimitTo16Bits(__m128d t) {
    return _mm_min_pd(_mm_max_pd(t, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0));
}

// Clear bits of a lane mask of up to four lanes, by table: the baseline has no popcnt.
inline int32_t ClearLanes(int mask, int lanes) {
    static constexpr int8_t kSetBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return lanes - kSetBits[mask & 15];
}

// How many of the 32 sums lie outside (-32768.5, 32767.5), NaN included.
inline int32_t OutOfRangeCount(const double *sums) {
    int32_t count = 0;
    for (int n = 0; n < 32; ++n)
        count += !(sums[n] > -32768.5 && sums[n] < 32767.5);
    return count;
}

// How many of the two lanes lie outside (-32768.5, 32767.5), NaN included.
inline int32_t OutOfRange(__m128d y) {
    const __m128d inside =
        _mm_and_pd(_mm_cmpgt_pd(y, _mm_set1_pd(-32768.5)), _mm_cmplt_pd(y, _mm_set1_pd(32767.5)));
    return ClearLanes(_mm_movemask_pd(inside), 2);
}

// Writes four samples (in 32-bit lanes, already within the 16-bit range) into one channel of
// four stereo frames at `stereo`, keeping the other channel's halves.
inline void MergeChannel(int16_t *stereo, __m128i samples, int32_t channel) {
    __m128i *frames = reinterpret_cast<__m128i *>(stereo);
    const __m128i old = _mm_loadu_si128(frames);
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i merged = channel == 0
                               ? _mm_or_si128(_mm_andnot_si128(low, old), _mm_and_si128(samples, low))
                               : _mm_or_si128(_mm_and_si128(old, low), _mm_slli_epi32(samples, 16));
    _mm_storeu_si128(frames, merged);
}

// Mid/side stereo of lines `from` to `count` (a multiple of 4 lines on), four at a time.
inline void MidSideByFours(float *left, float *right, int from, int count) {
    for (int i = from; i < count; i += 4) {
        const __m128 mid = _mm_loadu_ps(left + i);
        const __m128 side = _mm_loadu_ps(right + i);
        _mm_storeu_ps(left + i, _mm_add_ps(mid, side));
        _mm_storeu_ps(right + i, _mm_sub_ps(mid, side));
    }
}

// Two floats from p into lanes 0 and 1 (the others zero), and back.
inline __m128 LoadTwo(const float *p) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(p)));
}
inline void StoreTwo(float *p, __m128 v) {
    _mm_store_sd(reinterpret_cast<double *>(p), _mm_castps_pd(v));
}

// The long IMDCT's last step, shared by both forms once the distinct outputs are summed: `a0`,
// `a1` hold outputs 0..7, `b0`, `b1` outputs 18..25 and `c` outputs 8 and 26 in lanes 0 and 1
// (the kernel's column layout). The mirrored outputs by shuffles (and exact negation), then the
// window, the overlap-add and the strided output.
inline void WindowAndOverlap(__m128 a0, __m128 a1, __m128 b0, __m128 b1, __m128 c, const float *window,
                             float *overlap, float *out, int outStride) {
    const __m128 negative = _mm_set1_ps(-0.0f);
    // y[8..11] = y8, -y8, -y7, -y6; y[12..15] = -(y5, y4, y3, y2); y[16..17] = -(y1, y0).
    const __m128 a2 =
        _mm_xor_ps(_mm_shuffle_ps(c, a1, _MM_SHUFFLE(2, 3, 0, 0)), _mm_set_ps(-0.0f, -0.0f, -0.0f, 0.0f));
    const __m128 a3 = _mm_xor_ps(_mm_shuffle_ps(a1, a0, _MM_SHUFFLE(2, 3, 0, 1)), negative);
    const __m128 a4 = _mm_xor_ps(_mm_shuffle_ps(a0, a0, _MM_SHUFFLE(0, 0, 0, 1)), negative);
    // y[26..29] = y26, y26, y25, y24; y[30..33] = y23, y22, y21, y20; y[34..35] = y19, y18.
    const __m128 b2 = _mm_shuffle_ps(c, b1, _MM_SHUFFLE(2, 3, 1, 1));
    const __m128 b3 = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 b4 = _mm_shuffle_ps(b0, b0, _MM_SHUFFLE(0, 0, 0, 1));

    alignas(16) float first[20];
    const __m128 firsts[4] = {a0, a1, a2, a3};
    for (int q = 0; q < 4; ++q)
        _mm_store_ps(first + 4 * q, _mm_add_ps(_mm_loadu_ps(overlap + 4 * q),
                                               _mm_mul_ps(firsts[q], _mm_loadu_ps(window + 4 * q))));
    _mm_store_ps(first + 16, _mm_add_ps(LoadTwo(overlap + 16), _mm_mul_ps(a4, LoadTwo(window + 16))));
    const __m128 seconds[4] = {b0, b1, b2, b3};
    for (int q = 0; q < 4; ++q)
        _mm_storeu_ps(overlap + 4 * q, _mm_mul_ps(seconds[q], _mm_loadu_ps(window + 18 + 4 * q)));
    StoreTwo(overlap + 16, _mm_mul_ps(b4, LoadTwo(window + 34)));
#pragma GCC unroll 18
    for (int i = 0; i < 18; ++i)
        out[i * outStride] = first[i];
}

} // namespace q2::x86
