// SSE2 forms of the decoder kernels: the x86-64 baseline, so always available there. Each
// follows its plain reference in kernels.cpp operation for operation, two or four lanes at a time.
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "decoder/kernels.h"
#include "decoder/x86/sse2_helpers.h"

namespace q2 {

namespace {

using namespace x86;

// Floats 0-1 and 2-3 of four, widened to double (exactly).
inline __m128d LowPair(__m128 v) {
    return _mm_cvtps_pd(v);
}
inline __m128d HighPair(__m128 v) {
    return _mm_cvtps_pd(_mm_movehl_ps(v, v));
}

void SynthesisWindowSse2(const float *window, const float *const rows[16], double *sums) {
    // Sixteen outputs at a time keep their eight accumulators in registers.
    for (int half = 0; half < 32; half += 16) {
        __m128d acc[8];
        for (__m128d &a : acc)
            a = _mm_setzero_pd();
        for (int age = 0; age < 16; ++age) {
            const float *w = window + 32 * age + half;
            const float *row = rows[age] + half;
            for (int g = 0; g < 4; ++g) {
                const __m128 wf = _mm_loadu_ps(w + 4 * g);
                const __m128 rf = _mm_loadu_ps(row + 4 * g);
                acc[2 * g] = _mm_add_pd(acc[2 * g], _mm_mul_pd(LowPair(wf), LowPair(rf)));
                acc[2 * g + 1] = _mm_add_pd(acc[2 * g + 1], _mm_mul_pd(HighPair(wf), HighPair(rf)));
            }
        }
        for (int i = 0; i < 8; ++i)
            _mm_storeu_pd(sums + half + 2 * i, acc[i]);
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

void ImdctLongSse2(const float *lines, const float (*cosine)[36], const float *window, float *overlap,
                   float *out, int outStride) {
    __m128 acc[9];
    for (__m128 &a : acc)
        a = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        const __m128 x = _mm_set1_ps(lines[k]);
        for (int v = 0; v < 9; ++v)
            acc[v] = _mm_add_ps(acc[v], _mm_mul_ps(x, _mm_loadu_ps(cosine[k] + 4 * v)));
    }
    alignas(16) float y[36];
    for (int v = 0; v < 9; ++v)
        _mm_store_ps(y + 4 * v, acc[v]);
    WindowAndOverlap(y, window, overlap, out, outStride);
}

void MidSideSse2(float *left, float *right, int count) {
    for (int i = 0; i < count; i += 4) {
        const __m128 mid = _mm_loadu_ps(left + i);
        const __m128 side = _mm_loadu_ps(right + i);
        _mm_storeu_ps(left + i, _mm_add_ps(mid, side));
        _mm_storeu_ps(right + i, _mm_sub_ps(mid, side));
    }
}

constexpr DecoderKernels kSse2Kernels = {"sse2", SynthesisWindowSse2, Pcm16Sse2, ImdctLongSse2, MidSideSse2};

} // namespace

const DecoderKernels *Sse2Kernels() {
    return &kSse2Kernels;
}

} // namespace q2
#endif
