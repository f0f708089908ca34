// SPDX-License-Identifier: MIT
#include "input/frame_header.h"

namespace q2 {

// Turns a 32-bit header word into a filled-in header using small lookup tables and integer
// arithmetic. DecodeHeaderWord refuses reserved field values first, then works out the frame
// length and the layer-specific values in locals, and writes to the caller's header after the last
// check that can fail. The other functions are lookups it shares with callers. The one piece of
// shared state is LayerIIAllocTables, read during a Layer II decode, so tables registered later do
// not reach headers already decoded.
const int32_t SamplingRates[SamplingIndexCount] = {44100, 48000, 32000, 22050, 24000,
                                                   16000, 11025, 12000, 8000};

namespace {

// [LowSamplingRate][layer - 1][bit-rate index], kbit/s.
constexpr int16_t BitrateTable[2][3][16] = {
#include "input/bitrate_table.inc"
};

// Layer II allocation table number by MPEG-1 sampling index, channels (2, 1) and bit-rate index.
constexpr int8_t LayerIITableChoice[3][2][16] = {
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
};
constexpr int32_t LayerIITableSubbands[5] = {27, 30, 8, 12, 30};

// The table a free-format stream would have at its bit rate per channel (the same rule the fixed
// table above follows): low rates the narrow tables, middling rates table a, high rates table b
// except at 48 kHz.
int32_t FreeFormatLayerIITable(int32_t samplingIndex, int32_t kbpsPerChannel) {
    // Sampling index 2 is 32 kHz, whose narrow table has 12 sub-bands where the other rates get 8.
    if (kbpsPerChannel <= 48) return samplingIndex == 2 ? 3 : 2;
    // 48 kHz stays on table 0 however high the rate, as in its row of the fixed table.
    if (kbpsPerChannel <= 80 || samplingIndex == 1) return 0;
    return 1;
}

} // namespace

int32_t BitrateKbps(int32_t lowSamplingRate, int32_t layer, int32_t bitrateIndex) {
    // Layer is used less one as an index, so 0 must be refused as well as 4.
    if (lowSamplingRate < 0 || lowSamplingRate > 1 || layer < 1 || layer > 3 || bitrateIndex < 0 ||
        bitrateIndex > 15)
        return 0;
    return BitrateTable[lowSamplingRate][layer - 1][bitrateIndex];
}

int32_t SamplesPerFrame(int32_t layer, int32_t lowSamplingRate) {
    if (layer == 1) return 384;
    if (layer == 3 && lowSamplingRate) return 576;
    return 1152;
}

float FrameDurationMs(const FrameHeader &header) {
    // Guards the division; 1152 samples at 44100 Hz give about 26.12 ms.
    if (header.SamplingRate <= 0) return 0.0f;
    return float(double(header.SamplesPerFrame) * 1000.0 / header.SamplingRate);
}

HeaderFault DecodeHeaderWord(uint32_t word, FrameHeader &header, int32_t freeFormatSlots) {
    if ((word & HeaderSyncMask) != HeaderSyncMask) return HeaderFault::NoSync;
    const int32_t versionBits = (word >> 19) & 3;
    const int32_t layerBits = (word >> 17) & 3;
    const int32_t bitrateIndex = (word >> 12) & 15;
    const int32_t samplingBits = (word >> 10) & 3;
    // LooksLikeHeader lets version bits 01 through, and further down they would pass for MPEG-2.
    if (versionBits == 1) return HeaderFault::ReservedVersion;
    if (layerBits == 0) return HeaderFault::ReservedLayer;
    // A value of 3 would pick a rate of the next version, or for MPEG-2.5 index 9, past the end of
    // SamplingRates.
    if (samplingBits == 3) return HeaderFault::ReservedSampling;
    if (bitrateIndex == 15) return HeaderFault::ReservedBitrate;

    const int32_t isMpeg25 = versionBits == 0;
    const int32_t lowSamplingRate = versionBits != 3;
    const int32_t layer = 4 - layerBits;
    // Sampling bits 1 give index 4 (24000 Hz) for MPEG-2 and index 7 (12000 Hz) for MPEG-2.5.
    const int32_t samplingIndex = isMpeg25 ? 6 + samplingBits : samplingBits + 3 * lowSamplingRate;
    const int32_t rate = SamplingRates[samplingIndex];
    const int32_t padding = (word >> 9) & 1;
    const int32_t mode = (word >> 6) & 3;
    // The bit in the word is inverted: clear means a CRC follows.
    const int32_t errorProtection = ((word >> 16) & 1) ^ 1;
    const int32_t samples = SamplesPerFrame(layer, lowSamplingRate);
    const int32_t slotBytes = layer == 1 ? 4 : 1;

    int32_t kbps = 0;
    int32_t frameLength = 0;
    if (bitrateIndex == 0) {
        if (freeFormatSlots <= 0) return HeaderFault::FreeFormatUnknown;
        // The slots argument is already in bytes, so only the padding is scaled. For 417 bytes of
        // 1152 samples at 44100 Hz the rate below comes to 128 kbit/s.
        frameLength = freeFormatSlots + padding * slotBytes;
        // kbit/s = unpadded bits per frame x frames per second / 1000, rounded.
        kbps = int32_t((int64_t(freeFormatSlots) * 8 * rate + int64_t(samples) * 500) /
                       (int64_t(samples) * 1000));
    } else {
        kbps = BitrateKbps(lowSamplingRate, layer, bitrateIndex);
        if (layer == 1)
            frameLength = (kbps * 12000 / rate + padding) * 4;
        else if (layer == 2)
            frameLength = kbps * 144000 / rate + padding;
        else
            frameLength = kbps * 144000 / (rate << lowSamplingRate) + padding;
    }
    const int32_t dataLength = frameLength - 4;
    // Keeps the data within what the frame buffers hold, and catches free-format lengths under 4.
    // No later step can fail.
    if (dataLength < 0 || dataLength > MaxFrameDataLength) return HeaderFault::BadLength;

    const int32_t channels = mode == 3 ? 1 : 2;
    const int32_t modeExtension = (word >> 4) & 3;
    int32_t sideInfo = 0;
    int32_t tableNumber = 0;
    int32_t subbands = 0;
    int32_t bound = 32;
    if (layer == 2) {
        // Free format has bit-rate index 0, which says nothing about the rate, so its table is
        // chosen from the computed rate per channel.
        if (lowSamplingRate)
            tableNumber = 4;
        else if (bitrateIndex == 0)
            tableNumber = FreeFormatLayerIITable(samplingIndex, kbps / channels);
        else
            tableNumber = LayerIITableChoice[samplingIndex][channels == 2 ? 0 : 1][bitrateIndex];
        subbands = LayerIITableSubbands[tableNumber];
        bound = mode == 1 ? modeExtension * 4 + 4 : subbands;
        // Mode extension 3 gives 16, but table 2 codes just 8 sub-bands, so the bound becomes 8.
        if (bound > subbands) bound = subbands;
    } else if (layer == 1) {
        bound = mode == 1 ? modeExtension * 4 + 4 : 32;
    } else {
        sideInfo = lowSamplingRate ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32);
        // The CRC word is counted as side information: MPEG-1 stereo has 34 bytes with it, 32
        // without.
        sideInfo += 2 * errorProtection;
    }

    header.IsMpeg25 = isMpeg25;
    header.LowSamplingRate = lowSamplingRate;
    header.Layer = layer;
    header.DecodingLayer = layer;
    header.ErrorProtection = errorProtection;
    header.BitrateIndex = bitrateIndex;
    header.SamplingIndex = samplingIndex;
    header.Padding = padding;
    header.PrivateBit = (word >> 8) & 1;
    header.Mode = mode;
    header.ModeExtension = modeExtension;
    header.Copyright = (word >> 3) & 1;
    header.Original = (word >> 2) & 1;
    header.Emphasis = word & 3;
    header.ChannelCount = channels;
    header.JointStereoBound = bound;
    header.LayerIISubbands = layer == 2 ? subbands : header.LayerIISubbands;
    header.LayerIITableNumber = layer == 2 ? tableNumber : header.LayerIITableNumber;
    if (layer == 2) header.LayerIIAllocTable = LayerIIAllocTables[tableNumber];
    header.SamplingRate = rate;
    header.Bitrate = kbps;
    header.FreeFormat = bitrateIndex == 0;
    header.SamplesPerFrame = samples;
    header.FrameLength = frameLength;
    header.DataLength = dataLength;
    header.SideInfoLength = sideInfo;
    // FrameSearch::NextHeader skips decoding when a repeated word equals this one, so it must
    // match the fields above.
    header.HeaderWord = word;
    return HeaderFault::None;
}

} // namespace q2
