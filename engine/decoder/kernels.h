// SPDX-License-Identifier: MIT
// The decoder's hot inner loops, each a plain C++ reference with optional SIMD forms, behind one
// small table of function pointers chosen once per process.
//
// Every SIMD form does the same IEEE operations in the same order as its reference, element by
// element, so on the same input it returns the same bits: the vector forms are a faster way of
// doing the reference's arithmetic, not a different approximation of it. (The kernel test still
// declares a tolerance per kernel, so a future form that reorders sums can say by how much.)
//
// QUIVER2_PLAIN_KERNELS=1 in the environment forces the plain table, so that tests can run every
// decoding path both ways.
#pragma once

#include <cstdint>

#include "decoder/dct.h"

namespace q2 {

// The synthesis's 32-point DCT-II, by the steps of dct.h on `factors`.
using Dct32Kernel = void (*)(const float *in, float *out, const DctFactorTable &factors);

// The synthesis's matrixing of one time slot: X = the DCT of the sub-band samples, spread into
// the 64 values of V that the windowing takes, widened to double:
//   V[n] = X(16 + n), n = 0..63, with X(32) = 0, X(64 - m) = -X(m) and X(-m) = X(m).
using MatrixingKernel = void (*)(const float *subbands, double *v, const DctFactorTable &factors);

// Both channels of a time slot at once, as MatrixingKernel on `subbands` into `v` and on
// `secondSubbands` into `secondV`.
using MatrixingPairKernel = void (*)(const float *subbands, const float *secondSubbands, double *v,
                                     double *secondV, const DctFactorTable &factors);

// Synthesis windowing: sums[j] = sum over age 0..15 of window[j + 32 age] * rows[age][j], for
// j = 0..31, accumulated in double in the order age 0, 1, ..., 15. Window and rows are floats
// widened to double, so each product is exact and the order of the additions is all that
// decides the result.
using SynthesisWindowKernel = void (*)(const double *window, const double *const rows[16], double *sums);

// Both channels of a time slot at once, as SynthesisWindowKernel on `rows` into sums[0..31] and on
// `secondRows` into sums[32..63]: each window value is loaded once for both, and the two
// channels' sums are independent chains of additions that the processor can run side by side.
using SynthesisWindowPairKernel = void (*)(const double *window, const double *const rows[16],
                                           const double *const secondRows[16], double *sums);

// 16-bit conversion of one channel of a time slot: stereo[2n + channel] = the 32 sums rounded
// half away from zero and limited to -32768..32767 (a NaN gives -32768); the other channel's
// samples are left alone. Returns how many sums had to be limited.
using Pcm16Kernel = int32_t (*)(const double *sums, int16_t *stereo, int32_t channel);

// Both channels of a time slot at once, as Pcm16Kernel on sums[0..31] for channel 0 and on
// sums[32..63] for channel 1: every stereo frame is written whole.
using Pcm16PairKernel = int32_t (*)(const double *sums, int16_t *stereo);

// The long-block inverse MDCT with its window and the overlap-add, for one sub-band. Of its 36
// outputs only 18 are distinct: y[17 - i] = -y[i] and y[35 - i] = y[18 + i] for i = 0..8. The
// distinct ones are the sums
//   y[i] = sum over k = 0..17 of lines[k] * cosine[k][ImdctColumn(i)]   (float, k in order),
// for i = 0..8 and 18..26, and then
//   out[i * outStride] = overlap[i] + y[i] * window[i],    overlap[i] = y[18 + i] * window[18 + i],
// for i = 0..17 (negation being exact, each mirrored output is its source's sum, sign and all).
// `cosine` holds, per input line, the factors of the distinct outputs: outputs 0..7 in columns
// 0..7, 18..25 in columns 8..15, 8 in column 16 and 26 in column 17; the other columns are zero,
// so that the sums fill whole registers of four, eight or sixteen (see imdct.cpp).
constexpr int kImdctColumns = 24;
constexpr int ImdctColumn(int distinctOutput) {
    return distinctOutput < 8    ? distinctOutput
           : distinctOutput == 8 ? 16
           : distinctOutput < 26 ? distinctOutput - 10
                                 : 17;
}
using ImdctLongKernel = void (*)(const float *lines, const float (*cosine)[kImdctColumns],
                                 const float *window, float *overlap, float *out, int outStride);

// Layer III alias reduction across the sub-band boundaries s = 1..boundaries of a granule's
// lines: for i = 0..7, with a = lines[18s - 1 - i] and b = lines[18s + i],
//   lines[18s - 1 - i] = a * cs[i] - b * ca[i],   lines[18s + i] = b * cs[i] + a * ca[i].
using AliasReductionKernel = void (*)(float *lines, int boundaries, const float *cs, const float *ca);

// Mid/side stereo of `count` lines (a multiple of 4): left = mid + side, right = mid - side.
using MidSideKernel = void (*)(float *left, float *right, int count);

struct DecoderKernels {
    const char *name;
    Dct32Kernel dct32;
    MatrixingKernel matrixing;
    SynthesisWindowKernel synthesisWindow;
    Pcm16Kernel pcm16;
    ImdctLongKernel imdctLong;
    AliasReductionKernel aliasReduction;
    MidSideKernel midSide;
    MatrixingPairKernel matrixingPair;
    SynthesisWindowPairKernel synthesisWindowPair;
    Pcm16PairKernel pcm16Pair;
};

enum class KernelTier { Plain, Sse2, Avx2, Avx512 };
constexpr int kKernelTierCount = 4;

// The table the decoder uses: the best tier the processor has (up to the one QUIVER2_KERNEL_TIER
// names), or the plain one when QUIVER2_PLAIN_KERNELS is set to anything but "0" or "".
const DecoderKernels &Kernels();

// The table of one tier, or null when this processor (or this build) lacks it. For tests.
const DecoderKernels *KernelsOfTier(KernelTier tier);

// The plain references.
void Dct32Plain(const float *in, float *out, const DctFactorTable &factors);
void MatrixingPlain(const float *subbands, double *v, const DctFactorTable &factors);
void SynthesisWindowPlain(const double *window, const double *const rows[16], double *sums);
int32_t Pcm16Plain(const double *sums, int16_t *stereo, int32_t channel);
void ImdctLongPlain(const float *lines, const float (*cosine)[kImdctColumns], const float *window,
                    float *overlap, float *out, int outStride);
void AliasReductionPlain(float *lines, int boundaries, const float *cs, const float *ca);
void MidSidePlain(float *left, float *right, int count);

// The pair forms of a tier without forms of its own: the kernel of one channel twice, channel 0
// first (the plain pair forms are these on the plain references).
template <MatrixingKernel kSingle>
void MatrixingTwice(const float *subbands, const float *secondSubbands, double *v, double *secondV,
                    const DctFactorTable &factors) {
    kSingle(subbands, v, factors);
    kSingle(secondSubbands, secondV, factors);
}
template <SynthesisWindowKernel kSingle>
void SynthesisWindowTwice(const double *window, const double *const rows[16],
                          const double *const secondRows[16], double *sums) {
    kSingle(window, rows, sums);
    kSingle(window, secondRows, sums + 32);
}
template <Pcm16Kernel kSingle> int32_t Pcm16Twice(const double *sums, int16_t *stereo) {
    return kSingle(sums, stereo, 0) + kSingle(sums + 32, stereo, 1);
}

// The SIMD tables, defined in x86/ (null on other processors).
const DecoderKernels *Sse2Kernels();
const DecoderKernels *Avx2Kernels();
const DecoderKernels *Avx512Kernels();

} // namespace q2
