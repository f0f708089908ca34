// SPDX-License-Identifier: MIT
#include "decoder/kernels.h"

#include <cstdlib>
#include <cstring>

#include "decoder/synthesis.h"

namespace q2 {

// Scalar forms of the decoder's inner loops, together with the choice of the kernel table the
// process uses. In synthesis the 32-point transform feeds the matrixing, whose values are windowed
// into 32 double sums that are then rounded to interleaved 16-bit samples. The other loops work on
// frequency lines or turn them into time slots, carrying the overlap between calls. The plain
// table reuses the one-channel forms for its pair entries, and the selection falls back to it when
// no faster tier is available or allowed.
void Dct32Plain(const float *in, float *out, const DctFactorTable &factors) {
    DctII<float, 32>(in, out, factors);
}

void MatrixingPlain(const float *subbands, double *v, const DctFactorTable &factors) {
    float x[32];
    Dct32Plain(subbands, x, factors);
    for (int j = 0; j < 16; ++j)
        v[j] = x[16 + j];
    v[16] = 0.0;
    // Folds indices past 32 back into x: j = 17 needs X(33) = -X(31), which is -x[48 - 17].
    for (int j = 17; j < 32; ++j)
        v[j] = -x[48 - j];
    for (int j = 0; j <= 16; ++j)
        v[32 + j] = -x[16 - j];
    // Past X(64) the index turns round again: j = 17 needs X(65) = -X(1), hence -x[1].
    for (int j = 17; j < 32; ++j)
        v[32 + j] = -x[j - 16];
}

void SynthesisWindowPlain(const double *window, const double *const rows[16], double *sums) {
    for (int j = 0; j < 32; ++j)
        sums[j] = 0.0;
    for (int age = 0; age < 16; ++age) {
        const double *w = window + 32 * age;
        const double *row = rows[age];
        for (int j = 0; j < 32; ++j)
            sums[j] += w[j] * row[j];
    }
}

int32_t Pcm16Plain(const double *sums, int16_t *stereo, int32_t channel) {
    int32_t clipCount = 0;
    for (int n = 0; n < 32; ++n)
        stereo[2 * n + channel] = RoundToPcm16(sums[n], clipCount);
    return clipCount;
}

void ImdctLongPlain(const float *lines, const float (*cosine)[kImdctColumns], const float *window,
                    float *overlap, float *out, int outStride) {
    float y[36];
    for (int r = 0; r < 9; ++r) {
        float a = 0.0f, b = 0.0f;
        for (int k = 0; k < 18; ++k) {
            a += lines[k] * cosine[k][ImdctColumn(r)];
            b += lines[k] * cosine[k][ImdctColumn(18 + r)];
        }
        // Nine passes fill all 36 outputs: r = 0 writes 0, 17, 18 and 35, and r = 8 writes 8, 9,
        // 26 and 27.
        y[r] = a;
        y[17 - r] = -a;
        y[18 + r] = b;
        y[35 - r] = b;
    }
    for (int i = 0; i < 18; ++i) {
        // The old overlap must be added to the output before the next line replaces it.
        out[i * outStride] = overlap[i] + y[i] * window[i];
        overlap[i] = y[18 + i] * window[18 + i];
    }
}

void AliasReductionPlain(float *lines, int boundaries, const float *cs, const float *ca) {
    for (int s = 1; s <= boundaries; ++s) {
        float *boundary = lines + 18 * s;
        for (int i = 0; i < 8; ++i) {
            const float a = boundary[-1 - i];
            const float b = boundary[i];
            boundary[-1 - i] = a * cs[i] - b * ca[i];
            boundary[i] = b * cs[i] + a * ca[i];
        }
    }
}

void MidSidePlain(float *left, float *right, int count) {
    for (int i = 0; i < count; ++i) {
        const float mid = left[i];
        const float side = right[i];
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

#if !defined(__x86_64__) && !defined(__i386__)
// These null results make the selection step down to the plain table on other processors.
const DecoderKernels *Sse2Kernels() {
    return nullptr;
}
const DecoderKernels *Avx2Kernels() {
    return nullptr;
}
const DecoderKernels *Avx512Kernels() {
    return nullptr;
}
#endif

namespace {

// The initialisers are positional, so their order must match the fields of DecoderKernels.
constexpr DecoderKernels kPlainKernels = {"plain",
                                          Dct32Plain,
                                          MatrixingPlain,
                                          SynthesisWindowPlain,
                                          Pcm16Plain,
                                          ImdctLongPlain,
                                          AliasReductionPlain,
                                          MidSidePlain,
                                          MatrixingTwice<MatrixingPlain>,
                                          SynthesisWindowTwice<SynthesisWindowPlain>,
                                          Pcm16Twice<Pcm16Plain>};

bool PlainForced() {
    const char *setting = std::getenv("QUIVER2_PLAIN_KERNELS");
    return setting != nullptr && setting[0] != '\0' && std::strcmp(setting, "0") != 0;
}

// QUIVER2_KERNEL_TIER names the best tier the decoder may take ("plain", "sse2", "avx2",
// "avx512"), so that the tiers can be timed against each other on one machine; unset or unknown,
// every tier may be taken.
int HighestTierAllowed() {
    const char *setting = std::getenv("QUIVER2_KERNEL_TIER");
    if (setting == nullptr) return kKernelTierCount - 1;
    static constexpr const char *kNames[kKernelTierCount] = {"plain", "sse2", "avx2", "avx512"};
    // Names match exactly, case included: "avx2" gives 2, while "AVX2" counts as unknown and gives
    // 3. The order of kNames must follow KernelTier, since the index is cast to it.
    for (int tier = 0; tier < kKernelTierCount; ++tier)
        if (std::strcmp(setting, kNames[tier]) == 0) return tier;
    return kKernelTierCount - 1;
}

// The plain setting wins over the tier setting. Otherwise tiers are tried downwards until one
// returns a table; a limit of 0 skips the loop.
const DecoderKernels &ChooseKernels() {
    if (PlainForced()) return kPlainKernels;
    for (int tier = HighestTierAllowed(); tier > 0; --tier)
        if (const DecoderKernels *kernels = KernelsOfTier(static_cast<KernelTier>(tier))) return *kernels;
    return kPlainKernels;
}

} // namespace

const DecoderKernels *KernelsOfTier(KernelTier tier) {
    switch (tier) {
    case KernelTier::Plain:
        return &kPlainKernels;
    case KernelTier::Sse2:
        return Sse2Kernels();
    case KernelTier::Avx2:
        return Avx2Kernels();
    case KernelTier::Avx512:
        return Avx512Kernels();
    }
    return nullptr;
}

// Threads that arrive together at the first call wait for one initialisation, and later changes to
// the environment have no effect.
const DecoderKernels &Kernels() {
    // Chosen once, at the first use; the choice never changes while the process runs.
    static const DecoderKernels &chosen = ChooseKernels();
    return chosen;
}

} // namespace q2
