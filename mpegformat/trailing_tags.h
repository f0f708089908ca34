// SPDX-License-Identifier: MIT
// Where the audio of a file ends. Programs append tags after the last frame: an ID3 version 1 tag
// (the last 128 bytes), an APEv2 tag (with or without its header), a Lyrics3 block, an ID3 version 2
// tag with a footer. Their bytes are not audio: counted as audio they would make an information
// frame's byte count disagree with the file, and their contents could be mistaken for frames.
#pragma once

#include <cstdint>
#include <functional>

namespace mpegformat {

// Reads `count` bytes at `offset` into `to`; returns how many it read.
using ByteReader = std::function<int32_t(uint64_t offset, uint8_t *to, int32_t count)>;

// The offset one past the last byte before the tags that end the file, found in any order and
// repetition at the end of [audioStart, end). `end` when no tag is there.
uint64_t AudioEndBeforeTrailingTags(const ByteReader &file, uint64_t audioStart, uint64_t end);

} // namespace mpegformat
