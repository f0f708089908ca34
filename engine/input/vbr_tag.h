// SPDX-License-Identifier: MIT
// The information frame that encoders put first in a stream (Xing/Info, VBRI), read by the one
// header reader (mpegformat/information_frame.h), for the engine's frame header.
#pragma once

#include <cstdint>

#include "input/frame_header.h"
#include "mpegformat/information_frame.h"

namespace q2 {

using mpegformat::LameTagCrc;
using mpegformat::VbrTag;
using mpegformat::VbrTagKind;

inline VbrTag ParseVbrTag(const FrameHeader &header, const uint8_t *frame, int32_t length) {
    return mpegformat::ReadInformationFrame(mpegformat::ReadFrameWord(header.HeaderWord), frame, length);
}

// Looked at for every Layer III frame read and scanned: taken from the side information length the
// header already holds (mpegformat's, with the CRC word) rather than by reading the word again.
inline int32_t XingTagOffset(const FrameHeader &header) {
    return 4 + header.SideInfoLength - 2 * header.ErrorProtection;
}

} // namespace q2
