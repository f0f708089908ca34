// SPDX-License-Identifier: MIT
#include "mpegformat/frame_word.h"

namespace mpegformat {

// Turns a 32-bit header word into its fields and the frame sizes that follow from them.
// ReadFrameWord cuts out the bit fields and fills in the rates and sample count through the two
// lookup functions, then sets the fault. FrameLength and SideInfoBytes work from those stored
// fields alone, so the word has to be read first.
const int32_t kSamplingRates[kSamplingIndexCount] = {44100, 48000, 32000, 22050, 24000,
                                                     16000, 11025, 12000, 8000};

namespace {

// [lowSamplingRate][layer - 1][bit-rate index], kbit/s.
constexpr int16_t kBitrateTable[2][3][16] = {
#include "mpegformat/bitrate_table.inc"
};

} // namespace

int32_t BitrateKbps(int32_t lowSamplingRate, int32_t layer, int32_t bitrateIndex) {
    if (lowSamplingRate < 0 || lowSamplingRate > 1 || layer < 1 || layer > 3 || bitrateIndex < 0 ||
        bitrateIndex > 15)
        return 0;
    return kBitrateTable[lowSamplingRate][layer - 1][bitrateIndex];
}

int32_t SamplesPerFrame(int32_t layer, int32_t lowSamplingRate) {
    if (layer == 1) return 384;
    if (layer == 3 && lowSamplingRate) return 576;
    return 1152;
}

FrameWord ReadFrameWord(uint32_t word) {
    FrameWord h;
    h.word = word;
    // Without sync nothing is decoded: the fields keep their defaults and the fault stays NoSync.
    if ((word & kSyncMask) != kSyncMask) return h;
    const int32_t versionBits = (word >> 19) & 3;
    const int32_t layerBits = (word >> 17) & 3;
    const int32_t samplingBits = (word >> 10) & 3;
    static constexpr int32_t kVersionByBits[4] = {3, 0, 2, 1};
    h.version = kVersionByBits[versionBits];
    h.lowSamplingRate = versionBits != 3;
    h.layer = layerBits == 0 ? 0 : 4 - layerBits;
    h.bitrateIndex = (word >> 12) & 15;
    if (h.version != 0 && samplingBits != 3) {
        // The index counts three rates per version: MPEG-2 with sampling bits 1 gives 1 + 3 = 4,
        // which is 24000 Hz.
        h.samplingIndex = h.version == 3 ? 6 + samplingBits : samplingBits + 3 * h.lowSamplingRate;
        h.sampleRate = kSamplingRates[h.samplingIndex];
    }
    if (h.version != 0) h.bitrateKbps = BitrateKbps(h.lowSamplingRate, h.layer, h.bitrateIndex);
    if (h.layer != 0) h.samplesPerFrame = SamplesPerFrame(h.layer, h.lowSamplingRate);
    h.protection = ((word >> 16) & 1) ^ 1;
    h.padding = (word >> 9) & 1;
    h.privateBit = (word >> 8) & 1;
    h.mode = (word >> 6) & 3;
    h.modeExtension = (word >> 4) & 3;
    h.copyright = (word >> 3) & 1;
    h.original = (word >> 2) & 1;
    h.emphasis = word & 3;
    // The version is tested first because a reserved one also leaves samplingIndex at -1. Bit-rate
    // index 0, free format, is no fault.
    if (h.version == 0)
        h.fault = WordFault::ReservedVersion;
    else if (h.layer == 0)
        h.fault = WordFault::ReservedLayer;
    else if (h.samplingIndex < 0)
        h.fault = WordFault::ReservedSampling;
    else if (h.bitrateIndex == 15)
        h.fault = WordFault::ReservedBitrate;
    else
        h.fault = WordFault::None;
    return h;
}

int32_t FrameWord::FrameLength(int32_t freeFormatSlots) const {
    if (sampleRate <= 0 || layer == 0) return 0;
    if (bitrateIndex == 0) return freeFormatSlots > 0 ? freeFormatSlots + padding * (layer == 1 ? 4 : 1) : 0;
    if (bitrateKbps <= 0) return 0;
    if (layer == 1) return (bitrateKbps * 12000 / sampleRate + padding) * 4;
    if (layer == 2) return bitrateKbps * 144000 / sampleRate + padding;
    // Layer III frames at the low rates hold half the samples, hence the doubled divisor: 64
    // kbit/s at 22050 Hz gives 208 bytes.
    return bitrateKbps * 144000 / (sampleRate << lowSamplingRate) + padding;
}

int32_t FrameWord::SideInfoBytes() const {
    if (lowSamplingRate) return mode == 3 ? 9 : 17;
    return mode == 3 ? 17 : 32;
}

} // namespace mpegformat
