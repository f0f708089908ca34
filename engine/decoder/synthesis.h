// SPDX-License-Identifier: MIT
// Polyphase synthesis filterbank: 32 sub-band samples of one channel and one time slot in,
// PCM samples out, written straight into the engine's PCM block.
//
// The state (one ring of past matrixed vectors per rate variant and channel, one phase per
// variant) is process-wide and carries from time slot to time slot; a decoder resets it when a
// stream starts from its first frame. Everything runs on the playback thread; the window is
// rebuilt there whenever the gain changes.
#pragma once

#include <cstdint>

#include "common/engine_context.h"

namespace q2 {

struct FrameHeader;
class OutputSink;

// One synthesis entry: filters the 32 sub-band floats of one channel (modified in place when the
// equalizer is on) and writes the PCM of that time slot at `out`. Returns how many samples had
// to be clipped to the 16-bit range.
using SynthesisEntry = int32_t (*)(EngineContext &context, float *subbands, int32_t channel, uint8_t *out);

// Rate variants: full rate (32 samples per call), half rate (16), quarter rate (8).
constexpr int32_t kSynthesisRateCount = 3;

// The coefficient gain that gives samples of full 16-bit scale (and the engine's default).
constexpr int32_t kUnityScaleFactor = 32768;

// Rebuilds the window (and the cosine tables of the fast DCT) for gain `scaleFactor`; output
// samples are proportional to it. Called at open and whenever the gain differs from the last one.
void RebuildSynthesisTables(int32_t scaleFactor);
// The gain the window was last built with.
int32_t SynthesisScaleFactor();

// 32-point DCT-II without normalisation: X[m] = sum over k of S[k] * cos((2k + 1) m pi / 64),
// m = 0..31. Float arithmetic on the tables of the last rebuild.
void Dct32(const float *subbands, float *x);

// The window as built: 512 floats, the ISO window coefficients D[i] times the gain.
const float *SynthesisWindow();

// Entry selection at open, from e = 8-bit output (0/1), m = mono output (0/1) and the
// down-sampling index d (0 full, 1 half, 2 quarter rate).
SynthesisEntry SelectStereoEntry(int32_t eightBit, int32_t downsampleIndex);
SynthesisEntry SelectMonoEntry(int32_t eightBit, int32_t mono, int32_t downsampleIndex);
// Bytes of PCM one time slot produces: 128 >> (m + e + d).
int32_t SynthesisBlockBytes(int32_t eightBit, int32_t mono, int32_t downsampleIndex);
// The 16-bit full-rate entry for one channel of two: the default StereoEntry.
int32_t SynthesizeStereo16Full(EngineContext &context, float *subbands, int32_t channel, uint8_t *out);
// The 16-bit full-rate mono entry that writes both channels: the default MonoEntry.
int32_t SynthesizeMonoToStereo16Full(EngineContext &context, float *subbands, int32_t channel, uint8_t *out);

// Conversion of one synthesis sum to a 16-bit sample: rounded to the nearest integer (ties to
// even); a result outside -32768..32767 is limited and counted in `clipCount`.
int16_t RoundToPcm16(double y, int32_t &clipCount);

// 8-bit output: the unsigned byte of a 16-bit sample, (s >> 8) + 128.
uint8_t EightBitSample(int16_t sample);

// Output step of every frame decoder after one time slot: synthesises both channels into the
// PCM block at PcmFill through the header's StereoEntry, or, when `channel1` is null,
// `channel0` alone through its MonoEntry; then advances PcmFill by BlockBytes and hands a full
// block to `sink`. Returns the ClipCount of the time slot.
int32_t OutputTimeSlot(const FrameHeader &header, EngineContext &context, OutputSink *sink, float *channel0,
                       float *channel1);

// Clears every ring and resets the phases to their load-time values (see
// Decoder::StartFromFirstFrame).
void ResetSynthesisState();

// Optional float tap for measuring the decoder before its 16-bit conversion: while set, every
// full-rate kernel call also stores its unrounded samples, scaled to full scale 1.0, at
// tap[(out - base) / 2 + 2n + c] — the float twin of the 16-bit sample it writes at out[2n + c].
// `base` is the start of the PCM block and the tap must hold as many floats as the block holds
// 16-bit samples. Used by tools only.
void SetSynthesisFloatTap(const uint8_t *base, float *tap);

} // namespace q2
