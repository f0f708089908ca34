// SPDX-License-Identifier: MIT
#include "decoder/synthesis.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "decoder/dct.h"
#include "decoder/kernels.h"
#include "decoder/synthesis_tables.h"
#include "input/frame_header.h"
#include "output/pcm_buffer.h"

namespace q2 {

static_assert(std::endian::native == std::endian::little, "PCM samples are written in host order");

namespace {

// With V(age) the matrixed vector of the time slot `age` slots ago, V[n] = X(16 + n) for
// n = 0..63 and X the DCT of the slot's sub-band samples, the ISO synthesis gives
//   out[j] = sum over i = 0..15 of D[j + 32 i] * V(i)[j + 32 (i mod 2)],   j = 0..31.
// Each slot therefore keeps V[0..31] and V[32..63] in a ring of 16 slots per channel, and one
// output sample is a 16-term sum whose terms sit at the same offset j of 16 rows of 32: the
// sums over j vectorise. The ring holds the vectors widened to double (exactly), as the sums
// take them, so that each product costs no conversion.
struct Ring {
    alignas(64) double slots[16][64];
};

struct RateVariant {
    Ring channels[2];
    int32_t phase = 1; // index of the newest slot; advances (downwards) on each channel-0 call
};

RateVariant Variants[kSynthesisRateCount];

alignas(64) float Window[512];
alignas(64) double WideWindow[512]; // the same values, widened for the sums
int32_t WindowScaleFactor = 0;

// The butterfly factors of the fast DCT (see dct.h).
DctFactorTable DctTables;

const uint8_t *TapBase = nullptr;
float *Tap = nullptr;

// 2^-15: a 16-bit LSB at full scale 1.0.
constexpr double kFullScaleStep = 1.0 / 32768.0;

// One kernel call: every `Step`-th of the 32 output samples (Step 1, 2, 4 for the three rate
// variants), written at out[2n + channel]. `tap`, when not null, receives the unrounded samples
// at the same positions.
template <int Step>
int32_t Kernel(EngineContext &context, float *subbands, int32_t channel, int16_t *out, float *tap) {
    constexpr int kVariant = Step == 1 ? 0 : Step == 2 ? 1 : 2;
    RateVariant &variant = Variants[kVariant];
    channel &= 1;

    if (context.EqualizerEnabled) {
        const std::atomic<float> *factors = EqualizerFactors[channel];
        for (int i = 0; i < 32; ++i)
            subbands[i] *= factors[i].load(std::memory_order_relaxed);
    }
    if (channel == 0) variant.phase = (variant.phase - 1) & 15;
    const int32_t newest = variant.phase;
    Ring &ring = variant.channels[channel];
    const DecoderKernels &kernels = Kernels();

    // V[n] = X(16 + n) of the DCT X of this slot's samples.
    kernels.matrixing(subbands, ring.slots[newest], DctTables);

    const double *rows[16];
    for (int age = 0; age < 16; ++age)
        rows[age] = ring.slots[(newest + age) & 15] + 32 * (age & 1);
    double sums[32];
    kernels.synthesisWindow(WideWindow, rows, sums);

    int32_t clipCount = 0;
    if constexpr (Step == 1) {
        clipCount = kernels.pcm16(sums, out, channel);
    } else {
        for (int n = 0; n < 32 / Step; ++n)
            out[2 * n + channel] = RoundToPcm16(sums[n * Step], clipCount);
    }
    if (tap != nullptr) {
        for (int n = 0; n < 32 / Step; ++n)
            tap[2 * n + channel] = static_cast<float>(sums[n * Step] * kFullScaleStep);
    }
    return clipCount;
}

// Both channels of a full-rate time slot into 16-bit stereo frames: the same as Kernel<1> for
// channel 0 and then channel 1, through the pair kernels.
int32_t KernelPair(EngineContext &context, float *left, float *right, int16_t *out, float *tap) {
    RateVariant &variant = Variants[0];
    float *channels[2] = {left, right};
    if (context.EqualizerEnabled) {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 32; ++i)
                channels[channel][i] *= EqualizerFactors[channel][i].load(std::memory_order_relaxed);
    }
    variant.phase = (variant.phase - 1) & 15;
    const int32_t newest = variant.phase;
    const DecoderKernels &kernels = Kernels();
    kernels.matrixingPair(left, right, variant.channels[0].slots[newest], variant.channels[1].slots[newest],
                          DctTables);
    const double *rows[2][16];
    for (int channel = 0; channel < 2; ++channel)
        for (int age = 0; age < 16; ++age)
            rows[channel][age] = variant.channels[channel].slots[(newest + age) & 15] + 32 * (age & 1);
    alignas(64) double sums[64];
    kernels.synthesisWindowPair(WideWindow, rows[0], rows[1], sums);
    const int32_t clipCount = kernels.pcm16Pair(sums, out);
    if (tap != nullptr) {
        for (int n = 0; n < 32; ++n) {
            tap[2 * n] = static_cast<float>(sums[n] * kFullScaleStep);
            tap[2 * n + 1] = static_cast<float>(sums[32 + n] * kFullScaleStep);
        }
    }
    return clipCount;
}

float *TapFor(const uint8_t *out) {
    if (Tap == nullptr) return nullptr;
    return Tap + (out - TapBase) / 2;
}

// Room for one time slot of stereo 16-bit samples, for the entries that write narrower output.
struct Scratch {
    alignas(16) int16_t samples[64];
};
Scratch ScratchBlock;

template <int Step> int32_t Stereo16(EngineContext &context, float *subbands, int32_t channel, uint8_t *out) {
    return Kernel<Step>(context, subbands, channel, reinterpret_cast<int16_t *>(out),
                        Step == 1 ? TapFor(out) : nullptr);
}

template <int Step> int32_t Stereo8(EngineContext &context, float *subbands, int32_t channel, uint8_t *out) {
    int16_t *scratch = ScratchBlock.samples;
    const int32_t clips = Kernel<Step>(context, subbands, channel, scratch, nullptr);
    for (int n = 0; n < 32 / Step; ++n)
        out[2 * n + channel] = EightBitSample(scratch[2 * n + channel]);
    return clips;
}

template <int Step> int32_t Mono16(EngineContext &context, float *subbands, int32_t, uint8_t *out) {
    int16_t *scratch = ScratchBlock.samples;
    const int32_t clips = Kernel<Step>(context, subbands, 0, scratch, nullptr);
    int16_t *samples = reinterpret_cast<int16_t *>(out);
    for (int n = 0; n < 32 / Step; ++n)
        samples[n] = scratch[2 * n];
    return clips;
}

template <int Step> int32_t MonoToStereo16(EngineContext &context, float *subbands, int32_t, uint8_t *out) {
    int16_t *samples = reinterpret_cast<int16_t *>(out);
    float *tap = Step == 1 ? TapFor(out) : nullptr;
    const int32_t clips = Kernel<Step>(context, subbands, 0, samples, tap);
    for (int n = 0; n < 32 / Step; ++n)
        samples[2 * n + 1] = samples[2 * n];
    if (tap != nullptr)
        for (int n = 0; n < 32 / Step; ++n)
            tap[2 * n + 1] = tap[2 * n];
    return clips;
}

template <int Step> int32_t Mono8(EngineContext &context, float *subbands, int32_t, uint8_t *out) {
    int16_t *scratch = ScratchBlock.samples;
    const int32_t clips = Kernel<Step>(context, subbands, 0, scratch, nullptr);
    for (int n = 0; n < 32 / Step; ++n)
        out[n] = EightBitSample(scratch[2 * n]);
    return clips;
}

template <int Step> int32_t MonoToStereo8(EngineContext &context, float *subbands, int32_t, uint8_t *out) {
    int16_t *scratch = ScratchBlock.samples;
    const int32_t clips = Kernel<Step>(context, subbands, 0, scratch, nullptr);
    for (int n = 0; n < 32 / Step; ++n)
        out[2 * n] = out[2 * n + 1] = EightBitSample(scratch[2 * n]);
    return clips;
}

// 8-bit samples by the top 12 bits of the 16-bit sample: entry i (i = -2048..2047, stored at
// i + 2048) is the unsigned sample ((i >> 4) + 128) mod 256.
constexpr struct EightBitTable {
    uint8_t bytes[4096];
    constexpr EightBitTable() : bytes() {
        for (int i = -2048; i < 2048; ++i)
            bytes[i + 2048] = static_cast<uint8_t>(((i >> 4) + 128) & 255);
    }
} EightBit;

} // namespace

// Built at each open, not when the library loads: a process that loads the engine without
// decoding (the parent of q2wav's workers, say) then never touches the maths library's pages.
void RebuildSynthesisTables(int32_t scaleFactor) {
    for (int i = 0; i < 512; ++i) {
        Window[i] =
            static_cast<float>(static_cast<double>(kSynthesisWindowCoefficients[i]) * scaleFactor / 65536.0);
        WideWindow[i] = Window[i];
    }
    for (int level = 0; level < 5; ++level) {
        const int length = 32 >> level;
        for (int k = 0; k < length / 2; ++k)
            DctTables[level][k] =
                static_cast<float>(1.0 / (2.0 * std::cos(std::numbers::pi * (2 * k + 1) / (2.0 * length))));
    }
    WindowScaleFactor = scaleFactor;
}

int32_t SynthesisScaleFactor() {
    return WindowScaleFactor;
}

void Dct32(const float *subbands, float *x) {
    Kernels().dct32(subbands, x, DctTables);
}

const float *SynthesisWindow() {
    return Window;
}

int16_t RoundToPcm16(double y, int32_t &clipCount) {
    // Written so that a NaN, which fails both comparisons, is limited too.
    if (y > -32768.5 && y < 32767.5) return static_cast<int16_t>(y < 0.0 ? y - 0.5 : y + 0.5);
    ++clipCount;
    return y > 0.0 ? int16_t{32767} : int16_t{-32768};
}

uint8_t EightBitSample(int16_t sample) {
    return EightBit.bytes[(sample >> 4) + 2048];
}

int32_t SynthesizeStereo16Full(EngineContext &context, float *subbands, int32_t channel, uint8_t *out) {
    return Stereo16<1>(context, subbands, channel, out);
}

int32_t SynthesizeMonoToStereo16Full(EngineContext &context, float *subbands, int32_t channel, uint8_t *out) {
    return MonoToStereo16<1>(context, subbands, channel, out);
}

SynthesisEntry SelectStereoEntry(int32_t eightBit, int32_t downsampleIndex) {
    static constexpr SynthesisEntry kEntries[6] = {
        SynthesizeStereo16Full, Stereo16<2>, Stereo16<4>, Stereo8<1>, Stereo8<2>, Stereo8<4>};
    return kEntries[3 * (eightBit != 0) + (downsampleIndex & 3) % 3];
}

SynthesisEntry SelectMonoEntry(int32_t eightBit, int32_t mono, int32_t downsampleIndex) {
    static constexpr SynthesisEntry kEntries[12] = {SynthesizeMonoToStereo16Full,
                                                    MonoToStereo16<2>,
                                                    MonoToStereo16<4>,
                                                    MonoToStereo8<1>,
                                                    MonoToStereo8<2>,
                                                    MonoToStereo8<4>,
                                                    Mono16<1>,
                                                    Mono16<2>,
                                                    Mono16<4>,
                                                    Mono8<1>,
                                                    Mono8<2>,
                                                    Mono8<4>};
    return kEntries[(downsampleIndex & 3) % 3 + 3 * (eightBit != 0) + 6 * (mono != 0)];
}

int32_t SynthesisBlockBytes(int32_t eightBit, int32_t mono, int32_t downsampleIndex) {
    return 128 >> ((mono != 0) + (eightBit != 0) + (downsampleIndex & 3) % 3);
}

int32_t OutputTimeSlot(const FrameHeader &header, EngineContext &context, OutputSink *sink, float *channel0,
                       float *channel1) {
    if (PcmBuffer == nullptr) return 0;
    // A block size that is a multiple of every step is exactly full here; this only guards a
    // step size that changed while a block was partly filled.
    if (PcmFill + header.BlockBytes > PcmBufferSize) FlushPcmBuffer(sink);
    uint8_t *out = PcmBuffer + PcmFill;
    // A header whose entries were never chosen plays through the defaults.
    int32_t clipCount;
    if (channel1 != nullptr) {
        const SynthesisEntry entry = header.StereoEntry ? header.StereoEntry : SynthesizeStereo16Full;
        if (entry == SynthesizeStereo16Full)
            clipCount =
                KernelPair(context, channel0, channel1, reinterpret_cast<int16_t *>(out), TapFor(out));
        else
            clipCount = entry(context, channel0, 0, out) + entry(context, channel1, 1, out);
    } else {
        const SynthesisEntry entry = header.MonoEntry ? header.MonoEntry : SynthesizeMonoToStereo16Full;
        clipCount = entry(context, channel0, 0, out);
    }
    PcmFill += header.BlockBytes;
    if (PcmFill >= PcmBufferSize) FlushPcmBuffer(sink);
    return clipCount;
}

void ResetSynthesisState() {
    for (RateVariant &variant : Variants) {
        std::memset(variant.channels, 0, sizeof variant.channels);
        variant.phase = 1;
    }
}

void SetSynthesisFloatTap(const uint8_t *base, float *tap) {
    TapBase = base;
    Tap = tap;
}

} // namespace q2
