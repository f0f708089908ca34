// SPDX-License-Identifier: MIT
#include "input/trailing_tags.h"

#include "input/file_reader.h"
#include "mpegformat/trailing_tags.h"

namespace q2 {

uint64_t AudioEndBeforeTrailingTags(FileReader &file, uint64_t audioStart, uint64_t end) {
    // The lambda holds `file` by reference, so it must not be kept after this call; it passes
    // ReadAt's result back as it is.
    return mpegformat::AudioEndBeforeTrailingTags(
        [&file](uint64_t offset, uint8_t *to, int32_t count) { return file.ReadAt(offset, to, count); },
        audioStart, end);
}

} // namespace q2
