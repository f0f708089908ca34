// SPDX-License-Identifier: MIT
// AVX-512 forms of the kernels where the wider registers pay: the synthesis windowing and the
// 16-bit conversion, of one channel (its masked stores write that channel's halves of the stereo
// frames without reading them) and of both, and the long IMDCT. The other kernels are those of the AVX2
// table. Used when the processor has AVX-512 F, BW, DQ and VL besides AVX2 and FMA (checked at run time);
// each form follows its plain reference in kernels.cpp operation for operation, as the AVX2 forms do.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "decoder/kernels.h"
#include "decoder/x86/sse2_helpers.h"

namespace q2 {

namespace {

using namespace x86;

#define AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,popcnt")))

AVX512 void SynthesisWindowAvx512(const double *window, const double *const rows[16], double *sums) {
    __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (int age = 0; age < 16; ++age) {
        const double *w = window + 32 * age;
        const double *row = rows[age];
        s0 = _mm512_fmadd_pd(_mm512_loadu_pd(w + 0), _mm512_loadu_pd(row + 0), s0);
        s1 = _mm512_fmadd_pd(_mm512_loadu_pd(w + 8), _mm512_loadu_pd(row + 8), s1);
        s2 = _mm512_fmadd_pd(_mm512_loadu_pd(w + 16), _mm512_loadu_pd(row + 16), s2);
        s3 = _mm512_fmadd_pd(_mm512_loadu_pd(w + 24), _mm512_loadu_pd(row + 24), s3);
    }
    _mm512_storeu_pd(sums + 0, s0);
    _mm512_storeu_pd(sums + 8, s1);
    _mm512_storeu_pd(sums + 16, s2);
    _mm512_storeu_pd(sums + 24, s3);
}

// Eight sums rounded half away from zero and limited to 16 bits, in 32-bit lanes; `outside`
// counts the lanes that lie outside (-32768.5, 32767.5), NaN included.
AVX512 __m256i RoundedEight(const double *sums, int32_t &outside) {
    const __m512d y = _mm512_loadu_pd(sums);
    const __m512d half = _mm512_or_pd(_mm512_and_pd(y, _mm512_set1_pd(-0.0)), _mm512_set1_pd(0.5));
    const __m512d limited = _mm512_min_pd(_mm512_max_pd(_mm512_add_pd(y, half), _mm512_set1_pd(-32768.0)),
                                          _mm512_set1_pd(32767.0));
    const __mmask8 out = _mm512_cmp_pd_mask(y, _mm512_set1_pd(-32768.5), _CMP_NGT_UQ) |
                         _mm512_cmp_pd_mask(y, _mm512_set1_pd(32767.5), _CMP_NLT_UQ);
    outside += __builtin_popcount(out);
    return _mm512_cvttpd_epi32(limited);
}

AVX512 int32_t Pcm16Avx512(const double *sums, int16_t *stereo, int32_t channel) {
    int32_t outside = 0;
    // This channel's halves of the 32-bit stereo frames: the low ones for channel 0.
    const __mmask32 halves = channel == 0 ? 0x55555555u : 0xAAAAAAAAu;
    for (int n = 0; n < 32; n += 16) {
        const __m256i first = RoundedEight(sums + n, outside);
        const __m256i second = RoundedEight(sums + n + 8, outside);
        __m512i samples = _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1);
        if (channel != 0) samples = _mm512_slli_epi32(samples, 16);
        _mm512_mask_storeu_epi16(stereo + 2 * n, halves, samples);
    }
    return outside;
}

AVX512 void SynthesisWindowPairAvx512(const double *window, const double *const rows[16],
                                      const double *const secondRows[16], double *sums) {
    __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int age = 0; age < 16; ++age) {
        const double *w = window + 32 * age;
        const double *first = rows[age];
        const double *second = secondRows[age];
        const __m512d w0 = _mm512_loadu_pd(w + 0), w1 = _mm512_loadu_pd(w + 8);
        const __m512d w2 = _mm512_loadu_pd(w + 16), w3 = _mm512_loadu_pd(w + 24);
        a0 = _mm512_fmadd_pd(w0, _mm512_loadu_pd(first + 0), a0);
        a1 = _mm512_fmadd_pd(w1, _mm512_loadu_pd(first + 8), a1);
        a2 = _mm512_fmadd_pd(w2, _mm512_loadu_pd(first + 16), a2);
        a3 = _mm512_fmadd_pd(w3, _mm512_loadu_pd(first + 24), a3);
        b0 = _mm512_fmadd_pd(w0, _mm512_loadu_pd(second + 0), b0);
        b1 = _mm512_fmadd_pd(w1, _mm512_loadu_pd(second + 8), b1);
        b2 = _mm512_fmadd_pd(w2, _mm512_loadu_pd(second + 16), b2);
        b3 = _mm512_fmadd_pd(w3, _mm512_loadu_pd(second + 24), b3);
    }
    _mm512_storeu_pd(sums + 0, a0);
    _mm512_storeu_pd(sums + 8, a1);
    _mm512_storeu_pd(sums + 16, a2);
    _mm512_storeu_pd(sums + 24, a3);
    _mm512_storeu_pd(sums + 32, b0);
    _mm512_storeu_pd(sums + 40, b1);
    _mm512_storeu_pd(sums + 48, b2);
    _mm512_storeu_pd(sums + 56, b3);
}

AVX512 int32_t Pcm16PairAvx512(const double *sums, int16_t *stereo) {
    int32_t outside = 0;
    const __m512i low = _mm512_set1_epi32(0xFFFF);
    for (int n = 0; n < 32; n += 16) {
        const __m512i left = _mm512_inserti64x4(_mm512_castsi256_si512(RoundedEight(sums + n, outside)),
                                                RoundedEight(sums + n + 8, outside), 1);
        const __m512i right = _mm512_inserti64x4(_mm512_castsi256_si512(RoundedEight(sums + 32 + n, outside)),
                                                 RoundedEight(sums + 40 + n, outside), 1);
        // Sixteen stereo frames: the right sample in the high half, the left one in the low half.
        _mm512_storeu_si512(stereo + 2 * n,
                            _mm512_or_si512(_mm512_slli_epi32(right, 16), _mm512_and_si512(left, low)));
    }
    return outside;
}

AVX512 void ImdctLongAvx512(const float *lines, const float (*cosine)[kImdctColumns], const float *window,
                            float *overlap, float *out, int outStride) {
    // The 18 distinct outputs: columns 0..15 in one register of sixteen, 16..19 in one of four
    // (columns 18..23 are zero and need no sums).
    __m512 ab = _mm512_setzero_ps();
    __m128 c = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        const __m512 x = _mm512_set1_ps(lines[k]);
        const float *factors = cosine[k];
        ab = _mm512_add_ps(ab, _mm512_mul_ps(x, _mm512_loadu_ps(factors + 0)));
        c = _mm_add_ps(c, _mm_mul_ps(_mm512_castps512_ps128(x), _mm_loadu_ps(factors + 16)));
    }
    WindowAndOverlap(_mm512_castps512_ps128(ab), _mm512_extractf32x4_ps(ab, 1), _mm512_extractf32x4_ps(ab, 2),
                     _mm512_extractf32x4_ps(ab, 3), c, window, overlap, out, outStride);
}

bool ProcessorHasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("popcnt");
}

const DecoderKernels *BuildAvx512Kernels() {
    const DecoderKernels *avx2 = Avx2Kernels();
    if (avx2 == nullptr || !ProcessorHasAvx512()) return nullptr;
    static DecoderKernels table = *avx2;
    table.name = "avx512";
    table.synthesisWindow = SynthesisWindowAvx512;
    table.pcm16 = Pcm16Avx512;
    table.imdctLong = ImdctLongAvx512;
    table.synthesisWindowPair = SynthesisWindowPairAvx512;
    table.pcm16Pair = Pcm16PairAvx512;
    return &table;
}

} // namespace

const DecoderKernels *Avx512Kernels() {
    static const DecoderKernels *available = BuildAvx512Kernels();
    return available;
}

} // namespace q2
#endif
