// SPDX-License-Identifier: MIT
// Where the audio of a file ends, before the tags programs append: found by the one header
// reader (mpegformat/trailing_tags.h) through the engine's file reader.
#pragma once

#include <cstdint>

namespace q2 {

class FileReader;

// The offset one past the last byte before the tags that end the file, found in any order and
// repetition at the end of [audioStart, end). `end` when no tag is there.
uint64_t AudioEndBeforeTrailingTags(FileReader &file, uint64_t audioStart, uint64_t end);

} // namespace q2
