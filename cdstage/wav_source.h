// SPDX-License-Identifier: MIT
// CD audio from WAV files: 16-bit PCM files of one or two channels streamed in order through one
// CD converter, so that the parts a change of rate made stay one track; a file of CD audio goes
// through unchanged. For a disc's tracks, made CD audio in files of their own before the disc
// is planned on their lengths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cdstage/cd_converter.h"
#include "cdstage/wav_check.h"

namespace cdstage {

struct WavFile {
    std::string path;
    WavCheck wav;
};

struct WavStreamResult {
    bool ok = false;
    bool interrupted = false;
    std::string error;
    uint64_t frames = 0;  // CD frames given out
    uint64_t clipped = 0; // samples clipped by the conversion (resampling, dither)
};

// Feeds the files, in order, through one CD converter into `sink`. `keepGoing` is asked between
// blocks; false abandons the stream (interrupted).
WavStreamResult StreamWavToCd(const std::vector<WavFile> &parts, const CdConverter::Sink &sink,
                              const std::function<bool()> &keepGoing);

} // namespace cdstage
