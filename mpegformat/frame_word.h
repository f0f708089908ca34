// SPDX-License-Identifier: MIT
// The fields of an MPEG audio frame header (the 32-bit word a frame starts with, bit 31 first in
// the file) and what follows from them: the version, the layer, the sampling rate, the bit rate,
// the samples and the bytes of the frame. Every frame's header is read from its own word, so a
// stream whose bit rate or format changes is followed frame by frame.
#pragma once

#include <cstdint>

namespace mpegformat {

// The 11 sync bits.
inline constexpr uint32_t kSyncMask = 0xFFE00000u;
// Sync, version, layer and sampling frequency: what the frames of one stream share whatever their
// bit rate, padding, protection and channel bits.
inline constexpr uint32_t kStreamMask = 0xFFFE0C00u;

// The longest frame data (frame length less the 4 header bytes) taken for a frame: every fixed bit
// rate of every version, and free-format streams up to 640 kbit/s.
inline constexpr int32_t kMaxFrameDataLength = 4096;

// Sampling frequencies by sampling index: MPEG-1 (0..2), MPEG-2 (3..5), MPEG-2.5 (6..8).
inline constexpr int32_t kSamplingIndexCount = 9;
extern const int32_t kSamplingRates[kSamplingIndexCount];

// Bit rate in kbit/s for (lowSamplingRate 0/1, layer 1..3, bit-rate index 0..15); 0 for indices 0
// and 15 and for arguments out of range.
int32_t BitrateKbps(int32_t lowSamplingRate, int32_t layer, int32_t bitrateIndex);

// PCM samples per channel in one frame: 384 (Layer I), 1152 (Layer II, MPEG-1 Layer III), 576
// (Layer III at the lower sampling frequencies).
int32_t SamplesPerFrame(int32_t layer, int32_t lowSamplingRate);

// Why a word is not a usable header.
enum class WordFault { None, NoSync, ReservedVersion, ReservedLayer, ReservedSampling, ReservedBitrate };

// The fields of one header word. Fields a reserved value leaves undefined are 0.
struct FrameWord {
    uint32_t word = 0;
    WordFault fault = WordFault::NoSync;
    int32_t version = 0;         // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5; 0 reserved
    int32_t layer = 0;           // 1..3; 0 reserved
    int32_t lowSamplingRate = 0; // 1 for MPEG-2 and MPEG-2.5
    int32_t samplingIndex = -1;  // 0..8 (kSamplingRates); -1 reserved
    int32_t sampleRate = 0;      // Hz
    int32_t bitrateIndex = 0;    // 0 free format, 15 reserved
    int32_t bitrateKbps = 0;     // 0 for free format and reserved
    int32_t protection = 0;      // 1 when a 16-bit CRC word follows the header
    int32_t padding = 0;
    int32_t privateBit = 0;
    int32_t mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t modeExtension = 0;
    int32_t copyright = 0;
    int32_t original = 0;
    int32_t emphasis = 0;
    int32_t samplesPerFrame = 0; // per channel; 0 for a reserved layer

    bool Usable() const { return fault == WordFault::None; }
    // Bytes of the frame, header included, from the bit rate; for a free-format frame from
    // `freeFormatSlots`, the stream's frame length without padding (0: not known). 0 when the
    // length cannot be told.
    int32_t FrameLength(int32_t freeFormatSlots = 0) const;
    // Layer III side information bytes (the CRC word not counted).
    int32_t SideInfoBytes() const;
};

// Reads every field of `word`; `fault` says whether it is a header a decoder can use.
FrameWord ReadFrameWord(uint32_t word);

// The 11 sync bits are set, the layer is not reserved, the bit-rate index is not 15 and the
// sampling index is not the reserved 3. (Version bits 01 are left to the reading of the word.)
constexpr bool LooksLikeHeader(uint32_t word) {
    return (word & kSyncMask) == kSyncMask && ((word >> 17) & 3u) != 0 && ((word >> 12) & 15u) != 15 &&
           ((word >> 10) & 3u) != 3;
}

} // namespace mpegformat
