// AVX2 forms of the decoder kernels, used when the processor has AVX2 and FMA (checked at run
// time). This file alone is compiled for AVX2; each form follows its plain reference in
// kernels.cpp operation for operation, four doubles or eight floats at a time. Additions and
// products stay separate (-ffp-contract=off for this file) except in the windowing, where the
// product of two floats is exact in double and a fused multiply-add rounds just as the
// reference's addition does.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "decoder/kernels.h"
#include "decoder/x86/sse2_helpers.h"

namespace q2 {

namespace {

using namespace x86;

// Every function of this file that uses AVX2 carries this mark; the rest of the file (the check
// of the processor) stays baseline code.
#define AVX2_FMA __attribute__((target("avx2,fma")))

AVX2_FMA void SynthesisWindowAvx2(const float *window, const float *const rows[16],
                                                               double *sums) {
    __m256d acc[8];
    for (__m256d &a : acc)
        a = _mm256_setzero_pd();
    for (int age = 0; age < 16; ++age) {
        const float *w = window + 32 * age;
        const float *row = rows[age];
        for (int g = 0; g < 8; ++g) {
            const __m256d wd = _mm256_cvtps_pd(_mm_loadu_ps(w + 4 * g));
            const __m256d rd = _mm256_cvtps_pd(_mm_loadu_ps(row + 4 * g));
            acc[g] = _mm256_fmadd_pd(wd, rd, acc[g]);
        }
    }
    for (int g = 0; g < 8; ++g)
        _mm256_storeu_pd(sums + 4 * g, acc[g]);
}

AVX2_FMA int32_t Pcm16Avx2(const double *sums, int16_t *stereo, int32_t channel) {
    int32_t clipCount = 0;
    for (int n = 0; n < 32; n += 4) {
        const __m256d y = _mm256_loadu_pd(sums + n);
        const __m256d half = _mm256_or_pd(_mm256_and_pd(y, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
        const __m256d limited = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(y, half), _mm256_set1_pd(-32768.0)),
                                              _mm256_set1_pd(32767.0));
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(y, _mm256_set1_pd(-32768.5), _CMP_GT_OQ),
                                             _mm256_cmp_pd(y, _mm256_set1_pd(32767.5), _CMP_LT_OQ));
        clipCount += 4 - __builtin_popcount(static_cast<unsigned>(_mm256_movemask_pd(inside)));
        MergeChannel(stereo + 2 * n, _mm256_cvttpd_epi32(limited), channel);
    }
    return clipCount;
}

AVX2_FMA void ImdctLongAvx2(const float *lines, const float (*cosine)[36],
                                                         const float *window, float *overlap, float *out,
                                                         int outStride) {
    // Outputs 0..31 in four registers of eight, 32..35 in one of four.
    __m256 acc[4];
    for (__m256 &a : acc)
        a = _mm256_setzero_ps();
    __m128 tail = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        const __m256 x = _mm256_set1_ps(lines[k]);
        for (int v = 0; v < 4; ++v)
            acc[v] = _mm256_add_ps(acc[v], _mm256_mul_ps(x, _mm256_loadu_ps(cosine[k] + 8 * v)));
        tail = _mm_add_ps(tail, _mm_mul_ps(_mm256_castps256_ps128(x), _mm_loadu_ps(cosine[k] + 32)));
    }
    alignas(32) float y[36];
    for (int v = 0; v < 4; ++v)
        _mm256_store_ps(y + 8 * v, acc[v]);
    _mm_store_ps(y + 32, tail);
    WindowAndOverlap(y, window, overlap, out, outStride);
}

AVX2_FMA void MidSideAvx2(float *left, float *right, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 mid = _mm256_loadu_ps(left + i);
        const __m256 side = _mm256_loadu_ps(right + i);
        _mm256_storeu_ps(left + i, _mm256_add_ps(mid, side));
        _mm256_storeu_ps(right + i, _mm256_sub_ps(mid, side));
    }
    for (; i < count; i += 4) {
        const __m128 mid = _mm_loadu_ps(left + i);
        const __m128 side = _mm_loadu_ps(right + i);
        _mm_storeu_ps(left + i, _mm_add_ps(mid, side));
        _mm_storeu_ps(right + i, _mm_sub_ps(mid, side));
    }
}

constexpr DecoderKernels kAvx2Kernels = {"avx2", SynthesisWindowAvx2, Pcm16Avx2, ImdctLongAvx2, MidSideAvx2};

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
