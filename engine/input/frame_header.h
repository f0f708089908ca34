// SPDX-License-Identifier: MIT
// The decoded MPEG audio frame header as the decoder takes it: the word's fields (read by the one
// header reader, mpegformat/frame_word.h) and what the decoder derives from them. Every frame's
// header is decoded from its own word, so variable bit rate streams and streams whose format
// changes part-way (joined files) are followed frame by frame.
#pragma once

#include <cstdint>

#include "mpegformat/frame_word.h"

namespace q2 {

struct EngineContext;

// One synthesis entry point: synthesises the 32 sub-band samples of one channel of one time slot into
// the PCM block at `out` and returns the number of samples that had to be clipped. The decoder
// provides the kernels; the open sequence stores the chosen ones in the header.
using SynthesisEntry = int32_t (*)(EngineContext &context, float *subbands, int32_t channel, uint8_t *out);

// The header reader's tables and tests under the engine's names (SamplingRates by SamplingIndex:
// 44100 48000 32000 22050 24000 16000 11025 12000 8000).
inline constexpr int32_t SamplingIndexCount = mpegformat::kSamplingIndexCount;
inline constexpr const int32_t (&SamplingRates)[SamplingIndexCount] = mpegformat::kSamplingRates;
using mpegformat::BitrateKbps;
using mpegformat::LooksLikeHeader;
using mpegformat::SamplesPerFrame;
inline constexpr uint32_t HeaderSyncMask = mpegformat::kSyncMask;
// Used to regain sync after lost bytes.
inline constexpr uint32_t HeaderStreamMask = mpegformat::kStreamMask;

// Largest frame data (frame length less the 4 header bytes) the frame buffers hold.
inline constexpr int32_t MaxFrameDataLength = mpegformat::kMaxFrameDataLength;

struct FrameHeader {
    // Layer II allocation table chosen for this header: the decoder's table for LayerIITableNumber
    // as registered in LayerIIAllocTables (see below), or null when none is registered.
    const void *LayerIIAllocTable = nullptr;
    SynthesisEntry StereoEntry = nullptr; // chosen at open: one channel of a two-channel output
    SynthesisEntry MonoEntry = nullptr;   // chosen at open: only one channel of a frame decoded
    int32_t ChannelCount = 2;             // 1 when Mode is 3 (single channel), else 2
    int32_t JointStereoBound = 32;        // Layers I and II: first jointly coded sub-band
    int32_t ChannelSelect = -1;           // -1 both channels; 0, 1 one channel; 3 mix to one
    int32_t LayerIISubbands = 0;          // sub-bands coded in Layer II: 27, 30, 8, 12 or 30
    int32_t LowSamplingRate = 0;          // 1 for MPEG-2 and MPEG-2.5
    int32_t IsMpeg25 = 0;                 // 1 for MPEG-2.5
    int32_t DownsampleIndex = 0;          // 0 full, 1 half, 2 quarter output rate
    int32_t HeaderChanged = 0;            // 1 when this frame's header word differs from the previous one
    int32_t BlockBytes = 128;             // PCM bytes of one synthesis step
    int32_t Layer = 0;                    // 1, 2 or 3
    int32_t DecodingLayer = 0;            // the layer whose decoder runs; set when a header is accepted
    int32_t ErrorProtection = 0;          // 1 when a 16-bit CRC word follows the header
    int32_t BitrateIndex = 0;             // 4-bit index; 0 is free format
    int32_t SamplingIndex = 0;            // 0..8, see SamplingRates
    int32_t Padding = 0;
    int32_t PrivateBit = 0;
    int32_t Mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t ModeExtension = 0;
    int32_t Copyright = 0;
    int32_t Original = 0;
    int32_t Emphasis = 0;

    // Derived values, set with the fields above.
    int32_t LayerIITableNumber = 0; // 0..4: allocation tables B.2a..B.2d, 4 the lower-frequency table
    int32_t SamplingRate = 44100;   // Hz, SamplingRates[SamplingIndex]
    int32_t Bitrate = 0;            // kbit/s; for free format the rate measured from the frame length
    int32_t FreeFormat = 0;         // 1 when BitrateIndex is 0
    int32_t SamplesPerFrame = 1152; // per channel
    int32_t FrameLength = 0;        // bytes, header included
    int32_t DataLength = 0;         // FrameLength - 4
    int32_t SideInfoLength = 0;     // Layer III side information bytes, 2 more with a CRC word
    uint32_t HeaderWord = 0;        // the word these fields were decoded from
};

// The decoder registers its five Layer II allocation tables here (by table number) so that header
// decoding can point LayerIIAllocTable at the right one without the input side knowing their type.
inline const void *LayerIIAllocTables[5] = {};

// Why a header word was not accepted.
enum class HeaderFault {
    None,
    NoSync,
    ReservedLayer,
    ReservedSampling,
    ReservedBitrate,
    ReservedVersion,
    FreeFormatUnknown,
    BadLength
};

// Decodes `word` into `header` (every field, from this word alone). For a free-format word
// (bit-rate index 0), `freeFormatSlots` is the stream's frame length without padding, in bytes
// (0 when not yet known: the word is then refused with FreeFormatUnknown). ChannelSelect,
// DownsampleIndex, BlockBytes, the synthesis entries and HeaderChanged are left as they are.
// On a fault the header is left unchanged.
HeaderFault DecodeHeaderWord(uint32_t word, FrameHeader &header, int32_t freeFormatSlots = 0);

// Milliseconds per frame for a header: SamplesPerFrame / SamplingRate.
float FrameDurationMs(const FrameHeader &header);

} // namespace q2
