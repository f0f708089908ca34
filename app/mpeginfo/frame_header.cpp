// SPDX-License-Identifier: MIT
#include "mpeginfo/frame_header.h"

#include "mpegformat/frame_word.h"

namespace kestrel {

// Versions 2 and 3 share one table of bit rates, so both pass 1 on, and version 1 passes 0.
int32_t BitRateKbps(int version, int layer, int index) {
    if (version < 1 || version > 3) return 0;
    return mpegformat::BitrateKbps(version == 1 ? 0 : 1, layer, index);
}

int32_t SampleRateHz(int version, int index) {
    if (version < 1 || version > 3 || index < 0 || index > 2) return 0;
    // The table is flat, three rates to a version: version 2 with index 1 reads entry 3 * 1 + 1 =
    // 4. Without the check above, index 3 would read past its version's three.
    return mpegformat::kSamplingRates[3 * (version - 1) + index];
}

StreamFacts DecodeFrameHeader(uint32_t header, int64_t fileLength) {
    StreamFacts facts;
    const mpegformat::FrameWord word = mpegformat::ReadFrameWord(header);
    if (word.fault == mpegformat::WordFault::NoSync) return facts;
    facts.Version = static_cast<uint8_t>(word.version);
    if (facts.Version == 0) return facts;

    facts.Layer = static_cast<uint8_t>(word.layer);
    facts.SampleRate = word.sampleRate;
    facts.ErrorProtection = word.protection != 0;
    facts.Copyright = word.copyright != 0;
    facts.Original = word.original != 0;
    facts.Mode = static_cast<uint8_t>(word.mode);
    facts.Padding = word.padding != 0;

    facts.BitRate = word.bitrateKbps;
    // A bit rate of 0 would divide by zero here and leaves the duration 0. With 4,000,000 bytes at
    // 128 kbit/s the result is 32,000,000 / 128,000 = 250 seconds.
    if (facts.BitRate > 0)
        facts.Duration = static_cast<uint32_t>(fileLength * 8 / (int64_t{facts.BitRate} * 1000));
    // A frame whose bit rate the header does not give is as long as its padding slot.
    if (facts.SampleRate > 0 && facts.Layer != 0)
        facts.FrameLength = static_cast<uint16_t>(
            facts.BitRate > 0 ? word.FrameLength() : word.padding * (word.layer == 1 ? 4 : 1));
    return facts;
}

} // namespace kestrel
