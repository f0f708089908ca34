// SPDX-License-Identifier: MIT
// The length of a file's CD audio, counted on its decoded blocks before any of it is written:
// round(n * 44100 / rate) for each run of one rate, as the CD converter gives them, so the count
// is exact. A disc is planned on these counts, its files made at their final size, and each
// track's audio then written once, straight into its places.
#pragma once

#include <cstdint>
#include <string>

#include "pipeline/decoded_source.h"

namespace pipeline {

class CdFrameCount {
public:
    void Add(const Block &block);
    uint64_t Frames() const;

private:
    int32_t rate_ = 0;
    uint64_t runFrames_ = 0; // of the current run of one rate
    uint64_t before_ = 0;    // CD frames of the runs before it
};

struct CountedFile {
    SourceResult decoded;
    uint64_t cdFrames = 0;
};

// Decodes `input` and counts its CD frames.
CountedFile CountCdFrames(const std::string &input, const Progress &progress = nullptr);

} // namespace pipeline
