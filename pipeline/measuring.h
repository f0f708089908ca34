// SPDX-License-Identifier: MIT
// The pipeline's first pass: a file's loudness and peaks measured on its decoded floats as they
// are decoded, in memory that does not grow with the file's length. The floats are kept for the
// second pass only while they fit DecodedCache's bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loudness/gain_decision.h"
#include "loudness/track_analyser.h"
#include "pipeline/cd_frames.h"
#include "pipeline/decoded_source.h"

namespace pipeline {

enum class Meter {
    Analyser, // the track's loudness alone
    Album,    // its gating blocks too, and its true peak near the top, for an album
};

struct Measurement {
    bool ok = false;
    bool interrupted = false;
    std::string error;
    loudness::TrackMeasurement track;
    // The gating blocks' energies (Album): an album measured in several processes gates the
    // blocks of all its tracks together (loudness::GatedLoudness).
    std::vector<double> blocks;
    DecodedCache cache;    // the floats, when they fitted
    CdFrameCount cdFrames; // the length of its CD audio, counted on the way (for a disc's plan)
};

// Decodes `input` and measures its loudness and sample peak (with Album, its gating blocks and
// true peak as well). With `threads` above 1 each channel is measured on a thread of its own
// while the decoding goes on (libebur128's filters cost more than the decoding).
Measurement MeasureFile(const std::string &input, Meter meter, const Progress &progress = nullptr,
                        size_t mostCachedBytes = kMostCachedBytes, int threads = 1);

// Takes the true peak near the top of the measured track into measurement.track.truePeak: from
// the kept floats, else by decoding `input` again. False with `error` when that fails.
bool MeasureTruePeak(const std::string &input, Measurement &measurement, std::string &error);

// The gain for one track on its own (Track mode, or Off for 0 dB), its true peak taken first
// where the gain brings it near full scale.
loudness::TrackGain DecideTrackGain(const loudness::Settings &settings, const std::string &input,
                                    Measurement &measurement, std::string &error);

} // namespace pipeline
