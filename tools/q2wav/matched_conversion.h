// SPDX-License-Identifier: MIT
// A file converted through the conversion pipeline rather than the engine's exports: with its
// loudness matched (decoded to floats, measured, and written with the gain applied before the
// samples become 16-bit), as CD audio (resampled on the floats, quantised once), or both. For an
// album the gain is decided by the runner once every file is measured; each worker measures one
// file and tells the runner its figures on a line of its own.
#pragma once

#include <string>
#include <vector>

#include "cd_output.h"
#include "cdstage/source_placement.h"
#include "conversion.h"
#include "loudness/gain_decision.h"
#include "pipeline/measuring.h"

namespace q2wav {

struct MatchedConversion {
    ConversionResult result; // outputs: the decoded parts, for the CD audio's report
    loudness::TrackGain gain;
    int64_t clipped = 0; // samples limited to the 16-bit range (0 unless the gain is off)
    double peak = 0;     // the largest sample written, full scale 1.0
    CdStreamResult cd;   // with `cd`: the CD file written at request.wav
};

// Converts like ConvertFile: with the gain of `decided` (Album, or a disc's track), the one the
// file's own measurement gives (Track), or none (Off); with `cd`, into CD audio at request.wav,
// or with `placement` straight into a disc's files (request.wav then only names the track). A
// song short enough is decoded once, its floats kept between measuring and writing; a longer one
// is decoded again, so that memory stays bounded. When `analysisThreads` is above 1 the
// measuring runs beside the decoding, a thread for each channel, and so do the gain, dither
// and writing.
MatchedConversion ConvertMatched(const ConversionRequest &request, const loudness::Settings &settings,
                                 const loudness::TrackGain *decided, const ProgressReport &progress,
                                 int analysisThreads, bool cd,
                                 const cdstage::SourcePlacement *placement = nullptr);

// A disc's first pass over one file: the length of its CD audio, and in Track mode its gain
// (measured as ConvertMatched measures it, the CD frames counted on the same decoding).
struct DiscCount {
    bool ok = false;
    bool interrupted = false;
    std::string error;
    uint64_t cdFrames = 0;
    loudness::TrackGain gain;
};
DiscCount CountForDisc(const std::string &input, const loudness::Settings &settings,
                       const ProgressReport &progress, int analysisThreads);

// Measures a file for an album: loudness, sample peak and the true peak near the top; above one
// thread, beside the decoding.
pipeline::Measurement MeasureForAlbum(const std::string &input, const ProgressReport &progress, int threads);

// The figures on one line ("M LUFS SAMPLEPEAK TRUEPEAK FRAMES") and back.
std::string MeasurementLine(const loudness::TrackMeasurement &track);
bool ParseMeasurementLine(const std::string &line, loudness::TrackMeasurement &track);
// A decided gain on one line ("G GAIN LUFS PEAK FLAGS") and back.
std::string GainLine(const loudness::TrackGain &gain);
bool ParseGainLine(const std::string &line, loudness::TrackGain &gain);
// The gating blocks' energies on one line ("B E1 E2 ...") and back.
std::string BlocksLine(const std::vector<double> &energies);
bool ParseBlocksLine(const std::string &line, std::vector<double> &energies);

// What the file's line says of its loudness: "; loudness: -23.4 LUFS, gain +5.4 dB, output
// peak -1.2 dBFS, ...", the peaks those of the output.
std::string LoudnessNote(loudness::Mode mode, const loudness::TrackGain &gain, int64_t clipped,
                         double writtenPeak);

} // namespace q2wav
