// SPDX-License-Identifier: MIT
// The converter's line for one converted file: what was written, and what happened on the way
// (the trimming really applied, a stream cut inside a frame, lost sync, junk, clipping, a WAV
// file cut at the RIFF size limit).
#pragma once

#include <string>

#include "conversion.h"

namespace q2wav {

struct FileReport {
    std::string text;        // without the input's name
    bool incomplete = false; // not all of the stream is in the WAV files
};

FileReport DescribeConversion(const ConversionResult &result);

// The notes ("; ..." each) that say the WAV files lack part of the stream, setting `incomplete`:
// a file cut at the largest size a WAV file can have (named `shownTarget` when not empty, else
// the file's own name), an input that became shorter while it was converted.
std::string MissingAudioNotes(const ConversionResult &result, const std::string &shownTarget,
                              bool &incomplete);

// The facts of one written file: "N samples, R Hz, C channels -> PATH".
std::string WavFacts(const OutputFile &file);

// The notes of a stream ("; ..." each): a cut last frame, lost sync, junk, clipped samples.
std::string StreamNotes(const StreamScan &scan, int64_t clipped);

// What the scan of the frame headers found, for --verbose: the frames, each sampling rate's part,
// the information frame and the encoder tag.
std::string ScanFacts(const StreamScan &scan);

// How the written sample count compares with what the frames hold: which trimming was applied.
std::string TrimmingNote(const StreamScan &scan, int64_t written);

} // namespace q2wav
