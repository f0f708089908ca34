// SPDX-License-Identifier: MIT
#include "mpeginfo/frame_header.h"

namespace kestrel {

namespace {

// MPEG-1 rows, then the rows for the lower sampling frequencies (MPEG-2, also used by MPEG-2.5).
constexpr int32_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// The row is version - 1 and the column is the header's 2-bit index. Column 3 holds 0, which
// callers take as no usable frequency.
constexpr int32_t kSampleRates[3][4] = {
    {44100, 48000, 32000, 0},
    {22050, 24000, 16000, 0},
    {11025, 12000, 8000, 0},
};

// Both ends are inclusive and count from bit 0, so Bits(header, 11, 10) shifts by 10 and masks
// with 3. The width must stay below 32, because shifting 1u by 32 is undefined.
constexpr uint32_t Bits(uint32_t word, int high, int low) {
    return (word >> low) & ((1u << (high - low + 1)) - 1);
}

} // namespace

int32_t BitRateKbps(int version, int layer, int index) {
    if (version < 1 || version > 3 || layer < 1 || layer > 3 || index < 0 || index > 15) return 0;
    return kBitRates[version == 1 ? 0 : 1][layer - 1][index];
}

int32_t SampleRateHz(int version, int index) {
    if (version < 1 || version > 3 || index < 0 || index > 3) return 0;
    return kSampleRates[version - 1][index];
}

// For example 0xFFFB9064 gives version 1, layer 3, no error protection, bit rate index 9 (128
// kbit/s), 44100 Hz, no padding and mode 1, with a frame length of 144000 * 128 / 44100 = 417
// bytes. Without the 11 sync bits or with the reserved version, the facts keep their defaults.
StreamFacts DecodeFrameHeader(uint32_t header, int64_t fileLength) {
    StreamFacts facts;
    if (Bits(header, 31, 21) != 0x7FF) return facts;

    static constexpr uint8_t kVersionByBits[4] = {3, 0, 2, 1};
    facts.Version = kVersionByBits[Bits(header, 20, 19)];
    if (facts.Version == 0) return facts;

    const uint32_t layerBits = Bits(header, 18, 17);
    // The layer bits count downwards: 3 is layer 1, 2 is layer 2 and 1 is layer 3.
    facts.Layer = layerBits == 0 ? 0 : static_cast<uint8_t>(4 - layerBits);
    facts.SampleRate = SampleRateHz(facts.Version, static_cast<int>(Bits(header, 11, 10)));
    // A cleared bit means that the frame is protected.
    facts.ErrorProtection = Bits(header, 16, 16) == 0;
    facts.Copyright = Bits(header, 3, 3) != 0;
    facts.Original = Bits(header, 2, 2) != 0;
    facts.Mode = static_cast<uint8_t>(Bits(header, 7, 6));
    facts.Padding = Bits(header, 9, 9) != 0;

    facts.BitRate = BitRateKbps(facts.Version, facts.Layer, static_cast<int>(Bits(header, 15, 12)));
    if (facts.BitRate > 0)
        facts.Duration = static_cast<uint32_t>(fileLength * 8 / (int64_t{facts.BitRate} * 1000));

    // This guard also keeps freq from being a zero divisor. In layer 1 the padding is added before
    // the multiplication because its unit is a 4-byte slot; in the other layers it is one byte.
    if (facts.SampleRate > 0) {
        const int64_t rate = facts.BitRate;
        const int64_t freq = facts.SampleRate;
        const int64_t pad = facts.Padding ? 1 : 0;
        int64_t length = 0;
        if (facts.Layer == 1)
            length = (12000 * rate / freq + pad) * 4;
        else if (facts.Layer == 3 && facts.Version != 1)
            length = 144000 * rate / (2 * freq) + pad; // half as many samples per frame
        else if (facts.Layer != 0)
            length = 144000 * rate / freq + pad;
        facts.FrameLength = static_cast<uint16_t>(length);
    }
    return facts;
}

} // namespace kestrel
