// SPDX-License-Identifier: MIT
// The information frame that encoders put first in a stream (Xing/Info, VBRI) and the LAME tag that
// may follow the Xing fields. Such a frame holds no audio; it gives the number of audio frames, a
// table of contents for seeking in a variable bit rate stream, and the encoder delay and padding
// for sample-exact output.
#pragma once

#include <cstdint>
#include <vector>

#include "mpegformat/frame_word.h"

namespace mpegformat {

enum class VbrTagKind { None, Xing, Info, Vbri };

struct VbrTag {
    VbrTagKind Kind = VbrTagKind::None;
    bool HasFrameCount = false;
    uint32_t FrameCount = 0; // audio frames, the information frame not counted
    bool HasByteCount = false;
    uint32_t ByteCount = 0; // bytes of the stream, the information frame included
    // Xing: 100 entries, entry i = byte position of i percent of the play time, in 1/256 of ByteCount.
    bool HasXingToc = false;
    uint8_t XingToc[100] = {};
    // VBRI: byte sizes of consecutive groups of VbriFramesPerEntry frames.
    std::vector<uint32_t> VbriToc;
    uint32_t VbriFramesPerEntry = 0;

    // LAME tag (also written in the same layout by other encoders).
    bool LameTagPresent = false;
    char Encoder[10] = {};      // the 9-byte encoder string, zero-terminated
    int32_t EncoderDelay = 0;   // 12 bits: samples the encoder added in front
    int32_t EncoderPadding = 0; // 12 bits: samples the encoder added at the end
    bool LameTagCrcValid = false;

    bool Present() const { return Kind != VbrTagKind::None; }
};

// Parses the information frame whose header is `header` and whose whole bytes (4-byte header
// first) are `frame[0..length)`. Returns a tag with Kind None when the frame is an ordinary audio
// frame. The Xing/Info identifier is looked for after the side information, and 2 bytes further
// in a protected frame (some encoders leave room for the CRC word); VBRI 32 bytes after the
// header. The LAME tag counts when its encoder string is a known one or its CRC holds.
VbrTag ReadInformationFrame(const FrameWord &header, const uint8_t *frame, int32_t length);

// Offset of the Xing/Info identifier from the start of the frame (header included):
// 4 + side information length (the CRC word not counted, as encoders place it).
int32_t XingTagOffset(const FrameWord &header);

// The CRC-16 that guards the LAME tag (polynomial 0x8005 reflected, initial value 0) over `data`.
uint16_t LameTagCrc(const uint8_t *data, int32_t length);

} // namespace mpegformat
