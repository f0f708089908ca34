// SPDX-License-Identifier: MIT
// q2wav's CD audio: the converter's line for a file made CD format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion.h"

namespace q2wav {

struct CdStreamResult {
    bool ok = false;
    bool interrupted = false;
    std::string error;
    uint64_t frames = 0;  // CD frames written
    uint64_t clipped = 0; // samples clipped by the conversion (resampling, dither)
    std::string from;     // "48000 Hz, 2 channels" (parts joined by " then ")
};

// The converter's line for a file made CD format: the CD file's facts, what it was made from,
// the trimming of the decoded audio and the notes of the stream.
std::string DescribeCdConversion(const ConversionResult &decoded, const std::string &target,
                                 const CdStreamResult &cd);

} // namespace q2wav

namespace q2wav {

// "48000 Hz, 2 channels" of each part, joined by " then ".
std::string FormatsOf(const std::vector<OutputFile> &parts);

} // namespace q2wav
