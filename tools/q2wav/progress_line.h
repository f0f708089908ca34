// SPDX-License-Identifier: MIT
// The progress line that the converter keeps on a terminal: one bar for the whole run, the
// files done, and the files being converted with their own percentages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q2wav {

struct ActiveFile {
    std::string name;
    int32_t positionMs = 0;
    int32_t lengthMs = 0;
};

// `width` is the terminal's width in columns; the line never exceeds it, counted in the columns
// each character takes on the terminal, and is valid UTF-8 whatever the file names hold.
std::string ProgressLine(size_t filesDone, size_t fileCount, const std::vector<ActiveFile> &active,
                         size_t width);

} // namespace q2wav
