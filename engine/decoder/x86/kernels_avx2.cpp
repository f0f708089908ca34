// SPDX-License-Identifier: MIT
// AVX2 forms of the decoder kernels, used when the processor has AVX2 and FMA (checked at run
// time). This file alone is compiled for AVX2; each form follows its plain reference in
// kernels.cpp operation for operation, four doubles or eight floats at a time. Additions and
// products stay separate (-ffp-contract=off for this file) except in the windowing, where the
// product of two floats is exact in double and a fused multiply-add rounds just as the
// reference's addition does.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "decoder/dct.h"
#include "decoder/kernels.h"
#include "decoder/x86/sse2_helpers.h"

namespace q2 {

namespace {

using namespace x86;

// Every function of this file that uses AVX2 carries this mark; the rest of the file (the check
// of the processor) stays baseline code.
#define AVX2_FMA __attribute__((target("avx2,fma")))

// Eight floats in one register: the same step of four transforms (lanes 0..3) of two channels
// (the two halves), with the operations the steps of dct.h need.
struct Eight {
    __m256 v;
};
AVX2_FMA inline Eight operator+(Eight a, Eight b) {
    return {_mm256_add_ps(a.v, b.v)};
}
AVX2_FMA inline Eight operator-(Eight a, Eight b) {
    return {_mm256_sub_ps(a.v, b.v)};
}
AVX2_FMA inline Eight operator*(Eight a, float factor) {
    return {_mm256_mul_ps(a.v, _mm256_set1_ps(factor))};
}

// Each half reversed.
AVX2_FMA inline __m256 ReversedHalves(__m256 v) {
    return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// One fold of dct.h over 8 or 16 values held four to a half-register (`count` registers).
AVX2_FMA inline void FoldHalves(const __m256 *in, int count, __m256 *sums, __m256 *differences,
                                const float *factors) {
    for (int q = 0; q < count / 2; ++q) {
        const __m256 back = ReversedHalves(in[count - 1 - q]);
        sums[q] = _mm256_add_ps(in[q], back);
        differences[q] =
            _mm256_mul_ps(_mm256_sub_ps(in[q], back),
                          _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(factors + 4 * q)));
    }
}

// Dct32Registers of x86/kernels_sse2.cpp on two channels at once, the first in the low halves:
// out[q] holds x[4q..4q+3] of each.
AVX2_FMA void Dct32PairRegisters(const float *first, const float *second, const DctFactorTable &factors,
                                 __m256 out[8]) {
    __m256 input[8], sums[4], differences[4];
    for (int q = 0; q < 8; ++q)
        input[q] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(first + 4 * q)),
                                        _mm_loadu_ps(second + 4 * q), 1);
    FoldHalves(input, 8, sums, differences, factors[0]);
    __m256 blocks[8];
    FoldHalves(sums, 4, blocks + 0, blocks + 2, factors[1]);
    FoldHalves(differences, 4, blocks + 4, blocks + 6, factors[1]);

    // Lane t of each half of lines[k] is value k of block t (a transpose of four by four in each half).
    Eight lines[8], transformed[9];
    for (int half = 0; half < 2; ++half) {
        const __m256 a = blocks[half], b = blocks[2 + half], c = blocks[4 + half], d = blocks[6 + half];
        const __m256 ab0 = _mm256_unpacklo_ps(a, b), cd0 = _mm256_unpacklo_ps(c, d);
        const __m256 ab1 = _mm256_unpackhi_ps(a, b), cd1 = _mm256_unpackhi_ps(c, d);
        lines[4 * half + 0] = {_mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0))};
        lines[4 * half + 1] = {_mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2))};
        lines[4 * half + 2] = {_mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0))};
        lines[4 * half + 3] = {_mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2))};
    }
    DctII<Eight, 8>(lines, transformed, factors);

    // The combining steps, as in the SSE2 form.
    const __m256 negativeZero = _mm256_set1_ps(-0.0f);
    transformed[8] = {negativeZero};
    const __m256 oddLanes = _mm256_castsi256_ps(_mm256_set_epi32(-1, 0, -1, 0, -1, 0, -1, 0));
    const __m256 evenNegativeZero = _mm256_andnot_ps(oddLanes, negativeZero);
    for (int m = 0; m < 8; ++m) {
        const __m256 t = transformed[m].v, next = transformed[m + 1].v;
        const __m256 s = _mm256_add_ps(t, next);
        const __m256 firstParts = _mm256_shuffle_ps(t, s, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256 secondParts = _mm256_shuffle_ps(s, next, _MM_SHUFFLE(2, 0, 3, 0));
        out[m] =
            _mm256_add_ps(firstParts, _mm256_or_ps(_mm256_and_ps(secondParts, oddLanes), evenNegativeZero));
    }
}

// Each half's four floats, widened: the low half at v[0..3], the high one at secondV[0..3].
AVX2_FMA inline void StoreWideHalves(double *v, double *secondV, __m256 values) {
    _mm256_storeu_pd(v, _mm256_cvtps_pd(_mm256_castps256_ps128(values)));
    _mm256_storeu_pd(secondV, _mm256_cvtps_pd(_mm256_extractf128_ps(values, 1)));
}

// (x[4h], x[4l + 3], x[4l + 2], x[4l + 1]) in each half, as Downwards of the SSE2 form.
AVX2_FMA inline __m256 DownwardsHalves(__m256 high, __m256 low) {
    const __m256 m = _mm256_blend_ps(low, high, 0x11);
    return _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 2, 3, 0));
}

AVX2_FMA void MatrixingPairAvx2(const float *subbands, const float *secondSubbands, double *v,
                                double *secondV, const DctFactorTable &factors) {
    __m256 x[9];
    Dct32PairRegisters(subbands, secondSubbands, factors, x);
    const __m256 negativeZero = _mm256_set1_ps(-0.0f);
    x[8] = negativeZero; // X(32) = 0, as -0 so that its negation below is +0
    for (int q = 0; q < 4; ++q) {
        StoreWideHalves(v + 4 * q, secondV + 4 * q, x[4 + q]); // x[16..31]
        StoreWideHalves(v + 16 + 4 * q, secondV + 16 + 4 * q,
                        _mm256_xor_ps(DownwardsHalves(x[8 - q], x[7 - q]), negativeZero)); // 0, -x[31..17]
        StoreWideHalves(v + 32 + 4 * q, secondV + 32 + 4 * q,
                        _mm256_xor_ps(DownwardsHalves(x[4 - q], x[3 - q]), negativeZero));        // -x[16..1]
        StoreWideHalves(v + 48 + 4 * q, secondV + 48 + 4 * q, _mm256_xor_ps(x[q], negativeZero)); // -x[0..15]
    }
}

AVX2_FMA void SynthesisWindowAvx2(const double *window, const double *const rows[16], double *sums) {
    // Eight named accumulators (outputs 4g..4g+3): an array of them would live on the stack.
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    for (int age = 0; age < 16; ++age) {
        const double *w = window + 32 * age;
        const double *row = rows[age];
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(w + 0), _mm256_loadu_pd(row + 0), s0);
        s1 = _mm256_fmadd_pd(_mm256_loadu_pd(w + 4), _mm256_loadu_pd(row + 4), s1);
        s2 = _mm256_fmadd_pd(_mm256_loadu_pd(w + 8), _mm256_loadu_pd(row + 8), s2);
        s3 = _mm256_fmadd_pd(_mm256_loadu_pd(w + 12), _mm256_loadu_pd(row + 12), s3);
        s4 = _mm256_fmadd_pd(_mm256_loadu_pd(w + 16), _mm256_loadu_pd(row + 16), s4);
        s5 = _mm256_fmadd_pd(_mm256_loadu_pd(w + 20), _mm256_loadu_pd(row + 20), s5);
        s6 = _mm256_fmadd_pd(_mm256_loadu_pd(w + 24), _mm256_loadu_pd(row + 24), s6);
        s7 = _mm256_fmadd_pd(_mm256_loadu_pd(w + 28), _mm256_loadu_pd(row + 28), s7);
    }
    _mm256_storeu_pd(sums + 0, s0);
    _mm256_storeu_pd(sums + 4, s1);
    _mm256_storeu_pd(sums + 8, s2);
    _mm256_storeu_pd(sums + 12, s3);
    _mm256_storeu_pd(sums + 16, s4);
    _mm256_storeu_pd(sums + 20, s5);
    _mm256_storeu_pd(sums + 24, s6);
    _mm256_storeu_pd(sums + 28, s7);
}

// Four sums rounded half away from zero and limited to 16 bits, in 32-bit lanes; `outside`
// gathers the lanes that lie outside (-32768.5, 32767.5), NaN included.
AVX2_FMA __m128i RoundedFour(const double *sums, __m256d &outside) {
    const __m256d y = _mm256_loadu_pd(sums);
    const __m256d half = _mm256_or_pd(_mm256_and_pd(y, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
    const __m256d limited = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(y, half), _mm256_set1_pd(-32768.0)),
                                          _mm256_set1_pd(32767.0));
    outside = _mm256_or_pd(outside, _mm256_or_pd(_mm256_cmp_pd(y, _mm256_set1_pd(-32768.5), _CMP_NGT_UQ),
                                                 _mm256_cmp_pd(y, _mm256_set1_pd(32767.5), _CMP_NLT_UQ)));
    return _mm256_cvttpd_epi32(limited);
}

AVX2_FMA int32_t Pcm16Avx2(const double *sums, int16_t *stereo, int32_t channel) {
    __m256d outside = _mm256_setzero_pd();
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    for (int n = 0; n < 32; n += 8) {
        const __m128i first = RoundedFour(sums + n, outside);
        const __m128i second = RoundedFour(sums + n + 4, outside);
        const __m256i samples = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        // Eight stereo frames at once: this channel's halves replaced, the other's kept.
        __m256i *frames = reinterpret_cast<__m256i *>(stereo + 2 * n);
        const __m256i old = _mm256_loadu_si256(frames);
        const __m256i merged =
            channel == 0 ? _mm256_or_si256(_mm256_andnot_si256(low, old), _mm256_and_si256(samples, low))
                         : _mm256_or_si256(_mm256_and_si256(old, low), _mm256_slli_epi32(samples, 16));
        _mm256_storeu_si256(frames, merged);
    }
    // Limiting is rare: the sums are counted one by one only when some were limited.
    return _mm256_movemask_pd(outside) == 0 ? 0 : OutOfRangeCount(sums);
}

AVX2_FMA void ImdctLongAvx2(const float *lines, const float (*cosine)[kImdctColumns], const float *window,
                            float *overlap, float *out, int outStride) {
    // The 18 distinct outputs: columns 0..7 and 8..15 in two registers of eight, 16..19 in one
    // of four (columns 18..23 are zero and need no sums).
    __m256 a = _mm256_setzero_ps(), b = a;
    __m128 c = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        const __m256 x = _mm256_set1_ps(lines[k]);
        const float *factors = cosine[k];
        a = _mm256_add_ps(a, _mm256_mul_ps(x, _mm256_loadu_ps(factors + 0)));
        b = _mm256_add_ps(b, _mm256_mul_ps(x, _mm256_loadu_ps(factors + 8)));
        c = _mm_add_ps(c, _mm_mul_ps(_mm256_castps256_ps128(x), _mm_loadu_ps(factors + 16)));
    }
    WindowAndOverlap(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1), _mm256_castps256_ps128(b),
                     _mm256_extractf128_ps(b, 1), c, window, overlap, out, outStride);
}

AVX2_FMA void AliasReductionAvx2(float *lines, int boundaries, const float *cs, const float *ca) {
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256 c = _mm256_loadu_ps(cs), d = _mm256_loadu_ps(ca);
    for (int s = 1; s <= boundaries; ++s) {
        float *boundary = lines + 18 * s;
        // Lane i: a = boundary[-1 - i] (loaded from below and reversed), b = boundary[i].
        const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(boundary - 8), reversed);
        const __m256 b = _mm256_loadu_ps(boundary);
        _mm256_storeu_ps(
            boundary - 8,
            _mm256_permutevar8x32_ps(_mm256_sub_ps(_mm256_mul_ps(a, c), _mm256_mul_ps(b, d)), reversed));
        _mm256_storeu_ps(boundary, _mm256_add_ps(_mm256_mul_ps(b, c), _mm256_mul_ps(a, d)));
    }
}

AVX2_FMA void MidSideAvx2(float *left, float *right, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 mid = _mm256_loadu_ps(left + i);
        const __m256 side = _mm256_loadu_ps(right + i);
        _mm256_storeu_ps(left + i, _mm256_add_ps(mid, side));
        _mm256_storeu_ps(right + i, _mm256_sub_ps(mid, side));
    }
    MidSideByFours(left, right, i, count);
}

// Both channels, in two halves of the outputs: per half and age four window loads serve eight
// accumulators, four per channel.
AVX2_FMA void SynthesisWindowPairAvx2(const double *window, const double *const rows[16],
                                      const double *const secondRows[16], double *sums) {
    for (int half = 0; half < 32; half += 16) {
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (int age = 0; age < 16; ++age) {
            const double *w = window + 32 * age + half;
            const double *first = rows[age] + half;
            const double *second = secondRows[age] + half;
            const __m256d w0 = _mm256_loadu_pd(w + 0), w1 = _mm256_loadu_pd(w + 4);
            const __m256d w2 = _mm256_loadu_pd(w + 8), w3 = _mm256_loadu_pd(w + 12);
            a0 = _mm256_fmadd_pd(w0, _mm256_loadu_pd(first + 0), a0);
            a1 = _mm256_fmadd_pd(w1, _mm256_loadu_pd(first + 4), a1);
            a2 = _mm256_fmadd_pd(w2, _mm256_loadu_pd(first + 8), a2);
            a3 = _mm256_fmadd_pd(w3, _mm256_loadu_pd(first + 12), a3);
            b0 = _mm256_fmadd_pd(w0, _mm256_loadu_pd(second + 0), b0);
            b1 = _mm256_fmadd_pd(w1, _mm256_loadu_pd(second + 4), b1);
            b2 = _mm256_fmadd_pd(w2, _mm256_loadu_pd(second + 8), b2);
            b3 = _mm256_fmadd_pd(w3, _mm256_loadu_pd(second + 12), b3);
        }
        _mm256_storeu_pd(sums + half + 0, a0);
        _mm256_storeu_pd(sums + half + 4, a1);
        _mm256_storeu_pd(sums + half + 8, a2);
        _mm256_storeu_pd(sums + half + 12, a3);
        _mm256_storeu_pd(sums + 32 + half + 0, b0);
        _mm256_storeu_pd(sums + 32 + half + 4, b1);
        _mm256_storeu_pd(sums + 32 + half + 8, b2);
        _mm256_storeu_pd(sums + 32 + half + 12, b3);
    }
}

AVX2_FMA int32_t Pcm16PairAvx2(const double *sums, int16_t *stereo) {
    __m256d outside = _mm256_setzero_pd();
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    for (int n = 0; n < 32; n += 8) {
        const __m256i left = _mm256_inserti128_si256(_mm256_castsi128_si256(RoundedFour(sums + n, outside)),
                                                     RoundedFour(sums + n + 4, outside), 1);
        const __m256i right =
            _mm256_inserti128_si256(_mm256_castsi128_si256(RoundedFour(sums + 32 + n, outside)),
                                    RoundedFour(sums + 36 + n, outside), 1);
        // Eight stereo frames: the right sample in the high half, the left one in the low half.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(stereo + 2 * n),
                            _mm256_or_si256(_mm256_slli_epi32(right, 16), _mm256_and_si256(left, low)));
    }
    // Limiting is rare: the sums are counted one by one only when some were limited.
    return _mm256_movemask_pd(outside) == 0 ? 0 : OutOfRangeCount(sums) + OutOfRangeCount(sums + 32);
}

constexpr DecoderKernels kAvx2Kernels = {
    "avx2",        Dct32Sse2,          MatrixingSse2, SynthesisWindowAvx2, Pcm16Avx2,
    ImdctLongAvx2, AliasReductionAvx2, MidSideAvx2,   MatrixingPairAvx2,   SynthesisWindowPairAvx2,
    Pcm16PairAvx2};

bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

} // namespace

const DecoderKernels *Avx2Kernels() {
    static const bool available = ProcessorHasAvx2();
    return available ? &kAvx2Kernels : nullptr;
}

} // namespace q2
#endif
