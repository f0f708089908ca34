// SPDX-License-Identifier: MIT
#include "input/frame_header.h"

namespace q2 {

namespace {

// Layer II allocation table number by MPEG-1 sampling index, channels (2, 1) and bit-rate index.
constexpr int8_t LayerIITableChoice[3][2][16] = {
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
};
// Indexed by table number, so the order must match the numbers in LayerIITableChoice and the slots
// of LayerIIAllocTables.
constexpr int32_t LayerIITableSubbands[5] = {27, 30, 8, 12, 30};

// The table a free-format stream would have at its bit rate per channel (the same rule the fixed
// table above follows): low rates the narrow tables, middling rates table a, high rates table b
// except at 48 kHz.
int32_t FreeFormatLayerIITable(int32_t samplingIndex, int32_t kbpsPerChannel) {
    // Sampling index 2 is 32 kHz, whose narrow table has 12 sub-bands instead of 8.
    if (kbpsPerChannel <= 48) return samplingIndex == 2 ? 3 : 2;
    // At 96 kbit/s per channel, index 0 (44.1 kHz) goes on to table 1, while index 1 (48 kHz)
    // stops here with table 0.
    if (kbpsPerChannel <= 80 || samplingIndex == 1) return 0;
    return 1;
}

} // namespace

float FrameDurationMs(const FrameHeader &header) {
    // Keeps the division defined; 1152 samples at 44100 Hz give about 26.12 ms.
    if (header.SamplingRate <= 0) return 0.0f;
    return float(double(header.SamplesPerFrame) * 1000.0 / header.SamplingRate);
}

// Results go only into `header`, which lets FrameSearch::CandidateLength decode into a throwaway
// probe to learn a frame's length.
HeaderFault DecodeHeaderWord(uint32_t word, FrameHeader &header, int32_t freeFormatSlots) {
    const mpegformat::FrameWord fields = mpegformat::ReadFrameWord(word);
    switch (fields.fault) {
    case mpegformat::WordFault::None:
        break;
    case mpegformat::WordFault::NoSync:
        return HeaderFault::NoSync;
    case mpegformat::WordFault::ReservedVersion:
        return HeaderFault::ReservedVersion;
    case mpegformat::WordFault::ReservedLayer:
        return HeaderFault::ReservedLayer;
    case mpegformat::WordFault::ReservedSampling:
        return HeaderFault::ReservedSampling;
    case mpegformat::WordFault::ReservedBitrate:
        return HeaderFault::ReservedBitrate;
    }
    const int32_t isMpeg25 = fields.version == 3;
    const int32_t lowSamplingRate = fields.lowSamplingRate;
    const int32_t layer = fields.layer;
    const int32_t bitrateIndex = fields.bitrateIndex;
    const int32_t samplingIndex = fields.samplingIndex;
    const int32_t rate = fields.sampleRate;
    const int32_t padding = fields.padding;
    const int32_t mode = fields.mode;
    const int32_t errorProtection = fields.protection;
    const int32_t samples = fields.samplesPerFrame;

    // FrameSearch::DecodeAt passes 0 when measuring failed, so this must come before the length
    // and bit rate are worked out from the slots.
    if (bitrateIndex == 0 && freeFormatSlots <= 0) return HeaderFault::FreeFormatUnknown;
    const int32_t frameLength = fields.FrameLength(freeFormatSlots);
    // kbit/s = unpadded bits per frame x frames per second / 1000, rounded.
    const int32_t kbps = bitrateIndex != 0
                             ? fields.bitrateKbps
                             : int32_t((int64_t(freeFormatSlots) * 8 * rate + int64_t(samples) * 500) /
                                       (int64_t(samples) * 1000));
    // The upper limit is what the frame buffers are sized by; a longer frame would not fit behind
    // the reservoir room.
    const int32_t dataLength = frameLength - 4;
    if (dataLength < 0 || dataLength > MaxFrameDataLength) return HeaderFault::BadLength;

    const int32_t channels = mode == 3 ? 1 : 2;
    const int32_t modeExtension = fields.modeExtension;
    int32_t sideInfo = 0;
    int32_t tableNumber = 0;
    int32_t subbands = 0;
    int32_t bound = 32;
    if (layer == 2) {
        // Tested first because LayerIITableChoice has rows only for sampling indices 0 to 2; the
        // low rates use 3 to 8 and would index past it.
        if (lowSamplingRate)
            tableNumber = 4;
        else if (bitrateIndex == 0)
            tableNumber = FreeFormatLayerIITable(samplingIndex, kbps / channels);
        else
            tableNumber = LayerIITableChoice[samplingIndex][channels == 2 ? 0 : 1][bitrateIndex];
        subbands = LayerIITableSubbands[tableNumber];
        // Extensions 0 to 3 give bounds 4, 8, 12 and 16; a bound equal to the sub-band count means
        // nothing is jointly coded.
        bound = mode == 1 ? modeExtension * 4 + 4 : subbands;
        // With the 8 sub-bands of table 2, extension 2 asks for 12 and is cut to 8.
        if (bound > subbands) bound = subbands;
    } else if (layer == 1) {
        bound = mode == 1 ? modeExtension * 4 + 4 : 32;
    } else {
        // The CRC word lies between header and side information, so its 2 bytes count here and
        // main data start after both.
        sideInfo = fields.SideInfoBytes() + 2 * errorProtection;
    }

    // Nothing can fail from here on. Writing only after the last check keeps the previous frame's
    // header whole when a word is refused.
    header.IsMpeg25 = isMpeg25;
    header.LowSamplingRate = lowSamplingRate;
    header.Layer = layer;
    header.DecodingLayer = layer;
    header.ErrorProtection = errorProtection;
    header.BitrateIndex = bitrateIndex;
    header.SamplingIndex = samplingIndex;
    header.Padding = padding;
    header.PrivateBit = fields.privateBit;
    header.Mode = mode;
    header.ModeExtension = modeExtension;
    header.Copyright = fields.copyright;
    header.Original = fields.original;
    header.Emphasis = fields.emphasis;
    header.ChannelCount = channels;
    header.JointStereoBound = bound;
    header.LayerIISubbands = layer == 2 ? subbands : header.LayerIISubbands;
    header.LayerIITableNumber = layer == 2 ? tableNumber : header.LayerIITableNumber;
    // The pointer is copied now: tables registered later do not reach this header until another
    // decode, which NextHeader skips while the word stays the same.
    if (layer == 2) header.LayerIIAllocTable = LayerIIAllocTables[tableNumber];
    header.SamplingRate = rate;
    // Free format example: 417 slots, 44100 Hz and 1152 samples give (147117600 + 576000) /
    // 1152000 = 128.
    header.Bitrate = kbps;
    header.FreeFormat = bitrateIndex == 0;
    header.SamplesPerFrame = samples;
    header.FrameLength = frameLength;
    header.DataLength = dataLength;
    header.SideInfoLength = sideInfo;
    header.HeaderWord = word;
    return HeaderFault::None;
}

} // namespace q2
