// SPDX-License-Identifier: MIT
// A file converted with its loudness matched: decoded to floats (not through the engine's
// exports, whose WAV files are already quantised), measured, and written as the same WAV files
// the engine writes, with the gain applied before the samples become 16-bit. For an album the
// gain is decided by the runner once every file is measured; each worker measures one file and
// tells the runner its figures on a line of its own.
#pragma once

#include <string>
#include <vector>

#include "conversion.h"
#include "loudness/gain_decision.h"
#include "trackconvert/track_conversion.h"

namespace q2wav {

struct MatchedConversion {
    ConversionResult result;
    loudness::TrackGain gain;
    int64_t clipped = 0; // samples limited to the 16-bit range (0 unless the gain is off)
};

// Converts like ConvertFile, with the gain of `decided` (Album) or the one the file's own
// measurement gives (Track). In Track mode the decoded floats stay in memory between measuring
// and writing (a five-minute track holds about 100 MB), faster than decoding again, and are
// measured on up to `analysisThreads` threads.
MatchedConversion ConvertMatched(const ConversionRequest &request, const loudness::Settings &settings,
                                 const loudness::TrackGain *decided, const ProgressReport &progress,
                                 int analysisThreads = 1);

// Measures a file for an album: loudness, sample peak and the true peak near the top.
trackconvert::Measurement MeasureForAlbum(const std::string &input, const ProgressReport &progress);

// The figures on one line ("M LUFS SAMPLEPEAK TRUEPEAK FRAMES") and back.
std::string MeasurementLine(const loudness::TrackMeasurement &track);
bool ParseMeasurementLine(const std::string &line, loudness::TrackMeasurement &track);
// The gating blocks' energies on one line ("B E1 E2 ...") and back.
std::string BlocksLine(const std::vector<double> &energies);
bool ParseBlocksLine(const std::string &line, std::vector<double> &energies);

// What the file's line says of its loudness: "; loudness: -23.4 LUFS, gain +5.4 dB, ...".
std::string LoudnessNote(loudness::Mode mode, const loudness::TrackGain &gain, int64_t clipped);

} // namespace q2wav
