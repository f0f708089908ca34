// SPDX-License-Identifier: MIT
// SSE2 forms of the decoder kernels: the x86-64 baseline, so always available there. Each
// follows its plain reference in kernels.cpp operation for operation, two or four lanes at a time.
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "decoder/kernels.h"
#include "decoder/x86/sse2_helpers.h"

namespace q2 {

namespace x86 {

namespace {

// Four floats in one register, with the operations the steps of dct.h need.
struct Four {
    __m128 v;
};
inline Four operator+(Four a, Four b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline Four operator-(Four a, Four b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline Four operator*(Four a, float factor) {
    return {_mm_mul_ps(a.v, _mm_set1_ps(factor))};
}

inline __m128 Reversed(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// One fold of dct.h over 8 or 16 values held four to a register (`count` registers).
inline void Fold(const __m128 *in, int count, __m128 *sums, __m128 *differences, const float *factors) {
    for (int q = 0; q < count / 2; ++q) {
        const __m128 back = Reversed(in[count - 1 - q]);
        sums[q] = _mm_add_ps(in[q], back);
        differences[q] = _mm_mul_ps(_mm_sub_ps(in[q], back), _mm_loadu_ps(factors + 4 * q));
    }
}

} // namespace

// The two outer stages (lengths 32 and 16) fold the input into four 8-point DCTs, which run
// side by side, one per lane; their outputs are then combined into x[4q..4q+3] = out[q].
void Dct32Registers(const float *in, const DctFactorTable &factors, __m128 out[8]) {
    __m128 input[8], sums[4], differences[4];
    for (int q = 0; q < 8; ++q)
        input[q] = _mm_loadu_ps(in + 4 * q);
    Fold(input, 8, sums, differences, factors[0]);
    // blocks[0..1]: the sums' sums, [2..3] their differences, [4..5] and [6..7] the same of
    // the differences: the four inputs of the 8-point stage.
    __m128 blocks[8];
    Fold(sums, 4, blocks + 0, blocks + 2, factors[1]);
    Fold(differences, 4, blocks + 4, blocks + 6, factors[1]);

    // Lane t of lines[k] is value k of block t.
    Four lines[8], transformed[9];
    for (int half = 0; half < 2; ++half) {
        __m128 a = blocks[half], b = blocks[2 + half], c = blocks[4 + half], d = blocks[6 + half];
        _MM_TRANSPOSE4_PS(a, b, c, d);
        lines[4 * half + 0] = {a};
        lines[4 * half + 1] = {b};
        lines[4 * half + 2] = {c};
        lines[4 * half + 3] = {d};
    }
    DctII<Four, 8>(lines, transformed, factors);

    // The combining steps of the stages of 16 and 32 (DctCombine), worked out for four outputs
    // at a time. With T = transformed[m], T' = transformed[m + 1] and lanes (a, b, c, d) the
    // four DCTs, and S = T + T':
    //   x[4m] = T.a,  x[4m + 1] = T.c + S.d,  x[4m + 2] = S.b,  x[4m + 3] = S.d + T'.c.
    // Past the last m, T' is -0, which leaves any value it is added to as it is; the lanes that
    // take no sum add -0 too.
    const __m128 negativeZero = _mm_set1_ps(-0.0f);
    transformed[8] = {negativeZero};
    const __m128 oddLanes = _mm_castsi128_ps(_mm_set_epi32(-1, 0, -1, 0));
    const __m128 evenNegativeZero = _mm_andnot_ps(oddLanes, negativeZero);
    for (int m = 0; m < 8; ++m) {
        const __m128 t = transformed[m].v, next = transformed[m + 1].v;
        const __m128 s = _mm_add_ps(t, next);
        const __m128 first = _mm_shuffle_ps(t, s, _MM_SHUFFLE(3, 1, 2, 0));     // T.a, T.c, S.b, S.d
        const __m128 second = _mm_shuffle_ps(s, next, _MM_SHUFFLE(2, 0, 3, 0)); // ., S.d, ., T'.c
        out[m] = _mm_add_ps(first, _mm_or_ps(_mm_and_ps(second, oddLanes), evenNegativeZero));
    }
}

void Dct32Sse2(const float *in, float *out, const DctFactorTable &factors) {
    __m128 x[8];
    Dct32Registers(in, factors, x);
    for (int q = 0; q < 8; ++q)
        _mm_storeu_ps(out + 4 * q, x[q]);
}

namespace {

// Four floats, widened, at v[0..3].
inline void StoreWide(double *v, __m128 values) {
    _mm_storeu_pd(v, _mm_cvtps_pd(values));
    _mm_storeu_pd(v + 2, _mm_cvtps_pd(_mm_movehl_ps(values, values)));
}

inline __m128 Negated(__m128 values) {
    return _mm_xor_ps(values, _mm_set1_ps(-0.0f));
}

// (x[4h], x[4l + 3], x[4l + 2], x[4l + 1]) for the quads high = x[4h..] and low = x[4l..]:
// four values counting down across a quad boundary.
inline __m128 Downwards(__m128 high, __m128 low) {
    const __m128 m = _mm_move_ss(low, high); // x[4h], x[4l + 1], x[4l + 2], x[4l + 3]
    return _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 2, 3, 0));
}

} // namespace

void MatrixingSse2(const float *subbands, double *v, const DctFactorTable &factors) {
    // x[9]: x[32..35] stands for X(32) = 0, as -0 so that its negation below is +0.
    __m128 x[9];
    Dct32Registers(subbands, factors, x);
    x[8] = _mm_set1_ps(-0.0f);
    for (int q = 0; q < 4; ++q) {
        StoreWide(v + 4 * q, x[4 + q]);                                    // x[16..31]
        StoreWide(v + 16 + 4 * q, Negated(Downwards(x[8 - q], x[7 - q]))); // 0, -x[31..17]
        StoreWide(v + 32 + 4 * q, Negated(Downwards(x[4 - q], x[3 - q]))); // -x[16..1]
        StoreWide(v + 48 + 4 * q, Negated(x[q]));                          // -x[0..15]
    }
}

} // namespace x86

namespace {

using namespace x86;

void SynthesisWindowSse2(const double *window, const double *const rows[16], double *sums) {
    // Sixteen outputs at a time keep their eight accumulators in registers.
    for (int half = 0; half < 32; half += 16) {
        __m128d acc[8];
        for (__m128d &a : acc)
            a = _mm_setzero_pd();
        for (int age = 0; age < 16; ++age) {
            const double *w = window + 32 * age + half;
            const double *row = rows[age] + half;
            for (int g = 0; g < 8; ++g)
                acc[g] = _mm_add_pd(acc[g], _mm_mul_pd(_mm_loadu_pd(w + 2 * g), _mm_loadu_pd(row + 2 * g)));
        }
        for (int g = 0; g < 8; ++g)
            _mm_storeu_pd(sums + half + 2 * g, acc[g]);
    }
}

int32_t Pcm16Sse2(const double *sums, int16_t *stereo, int32_t channel) {
    int32_t clipCount = 0;
    for (int n = 0; n < 32; n += 4) {
        const __m128d a = _mm_loadu_pd(sums + n);
        const __m128d b = _mm_loadu_pd(sums + n + 2);
        clipCount += OutOfRange(a) + OutOfRange(b);
        const __m128i ia = _mm_cvttpd_epi32(LimitTo16Bits(_mm_add_pd(a, HalfWithSignOf(a))));
        const __m128i ib = _mm_cvttpd_epi32(LimitTo16Bits(_mm_add_pd(b, HalfWithSignOf(b))));
        MergeChannel(stereo + 2 * n, _mm_unpacklo_epi64(ia, ib), channel);
    }
    return clipCount;
}

void ImdctLongSse2(const float *lines, const float (*cosine)[kImdctColumns], const float *window,
                   float *overlap, float *out, int outStride) {
    // Named accumulators of four columns each (an array of them would live on the stack): the
    // 18 distinct outputs in columns 0..17; columns 20..23 are zero and need no sums.
    __m128 a0 = _mm_setzero_ps(), a1 = a0, b0 = a0, b1 = a0, c = a0;
    for (int k = 0; k < 18; ++k) {
        const __m128 x = _mm_set1_ps(lines[k]);
        const float *factors = cosine[k];
        a0 = _mm_add_ps(a0, _mm_mul_ps(x, _mm_loadu_ps(factors + 0)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(x, _mm_loadu_ps(factors + 4)));
        b0 = _mm_add_ps(b0, _mm_mul_ps(x, _mm_loadu_ps(factors + 8)));
        b1 = _mm_add_ps(b1, _mm_mul_ps(x, _mm_loadu_ps(factors + 12)));
        c = _mm_add_ps(c, _mm_mul_ps(x, _mm_loadu_ps(factors + 16)));
    }
    WindowAndOverlap(a0, a1, b0, b1, c, window, overlap, out, outStride);
}

void AliasReductionSse2(float *lines, int boundaries, const float *cs, const float *ca) {
    for (int s = 1; s <= boundaries; ++s) {
        float *boundary = lines + 18 * s;
        // Lanes i = 0..3 and 4..7: a = boundary[-1 - i] (loaded from below and reversed), b = boundary[i].
        for (int q = 0; q < 8; q += 4) {
            const __m128 a = Reversed(_mm_loadu_ps(boundary - 4 - q));
            const __m128 b = _mm_loadu_ps(boundary + q);
            const __m128 c = _mm_loadu_ps(cs + q), d = _mm_loadu_ps(ca + q);
            _mm_storeu_ps(boundary - 4 - q, Reversed(_mm_sub_ps(_mm_mul_ps(a, c), _mm_mul_ps(b, d))));
            _mm_storeu_ps(boundary + q, _mm_add_ps(_mm_mul_ps(b, c), _mm_mul_ps(a, d)));
        }
    }
}

void MidSideSse2(float *left, float *right, int count) {
    MidSideByFours(left, right, 0, count);
}

constexpr DecoderKernels kSse2Kernels = {"sse2",
                                         Dct32Sse2,
                                         MatrixingSse2,
                                         SynthesisWindowSse2,
                                         Pcm16Sse2,
                                         ImdctLongSse2,
                                         AliasReductionSse2,
                                         MidSideSse2,
                                         MatrixingTwice<MatrixingSse2>,
                                         SynthesisWindowTwice<SynthesisWindowSse2>,
                                         Pcm16Twice<Pcm16Sse2>};

} // namespace

const DecoderKernels *Sse2Kernels() {
    return &kSse2Kernels;
}

} // namespace q2
#endif
