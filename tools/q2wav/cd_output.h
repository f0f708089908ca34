// SPDX-License-Identifier: MIT
// CD audio (44.1 kHz, 16 bits, two channels, the 44-byte header) made from the WAV files the
// engine wrote. The engine converts into a hidden file of the worker beside the target; its
// parts (one per sampling rate, the engine's numbered files) are then streamed in order through
// the CD converter into one file, so a stream whose rate changes stays one track.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cdstage/cd_converter.h"
#include "conversion.h"

namespace q2wav {

// The hidden file the engine writes for CD target `target` in process `pid`:
// ".NAME.PID.decoded.wav" in the target's folder (its parts "….decoded (2).wav" beside it).
std::string DecodedNameFor(const std::string &target, pid_t pid);

// Removes what process `pid` may have left for `target`: the decoded files, their numbered
// parts and the engine's temporary files of them.
void RemoveDecoded(const std::string &target, pid_t pid);

struct CdStreamResult {
    bool ok = false;
    bool interrupted = false;
    std::string error;
    uint64_t frames = 0;  // CD frames written
    uint64_t clipped = 0; // samples clipped by the conversion (resampling, dither)
    std::string from;     // "48000 Hz, 2 channels" (parts joined by " then ")
};

// The decoded file `decoded` and the numbered parts after it that exist, in order, each with
// its WAV facts.
std::vector<OutputFile> DecodedParts(const std::string &decoded);

// Feeds the decoded parts, in order, through one CD converter into `sink`. `keepGoing` is
// asked between blocks; false abandons the stream (interrupted).
CdStreamResult StreamToCd(const std::vector<OutputFile> &parts, const cdstage::CdConverter::Sink &sink,
                          const std::function<bool()> &keepGoing);

// Writes the decoded parts as the CD WAV file `target` (through a temporary file, so what had
// the name stays as it was until the file is whole).
CdStreamResult WriteCdWav(const std::vector<OutputFile> &parts, const std::string &target,
                          const std::function<bool()> &keepGoing);

// The converter's line for a file made CD format: the CD file's facts, what it was made from,
// the trimming of the decoded audio and the notes of the stream.
std::string DescribeCdConversion(const ConversionResult &decoded, const std::string &target,
                                 const CdStreamResult &cd);

} // namespace q2wav

namespace q2wav {

// The CD frames the decoded parts give: round(n * 44100 / rate) for each part.
uint64_t CdFramesOf(const std::vector<OutputFile> &parts);
// "48000 Hz, 2 channels" of each part, joined by " then ".
std::string FormatsOf(const std::vector<OutputFile> &parts);

} // namespace q2wav
