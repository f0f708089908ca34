// SPDX-License-Identifier: MIT
#pragma once
// The facts of one MPEG audio frame header, as the file inspector shows them.

#include <cstdint>

namespace kestrel {

struct StreamFacts {
    uint8_t Version = 0; // 0 none, 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    uint8_t Layer = 0;   // 0 none, 1..3
    int32_t SampleRate = 0;
    int32_t BitRate = 0; // kbit/s; 0 for free format and forbidden indexes
    uint8_t Mode = 0;    // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    bool Copyright = false;
    bool Original = false;
    bool ErrorProtection = false;
    bool Padding = false;
    uint16_t FrameLength = 0;
    uint32_t Duration = 0; // whole seconds, estimated from the file length

    // A header we can measure: known version, layer, sampling frequency and a fixed bit rate.
    bool Decodable() const { return Version != 0 && Layer != 0 && SampleRate > 0 && BitRate > 0; }
};

// Decodes the four header bytes taken as a big-endian word. The play time is estimated from
// fileLength, which is the whole file (tags and leading data included).
StreamFacts DecodeFrameHeader(uint32_t header, int64_t fileLength);

// Bit rate in kbit/s by version (1..3), layer (1..3) and the header's 4-bit index; 0 where none.
int32_t BitRateKbps(int version, int layer, int index);

// Sampling frequency in Hz by version (1..3) and the header's 2-bit index; 0 where none.
int32_t SampleRateHz(int version, int index);

} // namespace kestrel
