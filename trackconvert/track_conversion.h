// SPDX-License-Identifier: MIT
// One MPEG audio file converted on its decoded float signal: measured for loudness, then
// written as 16-bit WAV files with a gain applied before the samples are quantised, so that a
// gain brought below full scale loses no over to clipping. The files are the ones the engine's
// WAV conversion writes (the same samples at gain 1, the same 46-byte header, a numbered file
// after each change of sampling rate, each put in place by a rename once it is whole).
//
// The decoding uses the engine-wide synthesis state: one conversion at a time in a process
// (q2wav and Kestrel run one per worker process).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "loudness/gain_decision.h"
#include "loudness/track_analyser.h"

namespace trackconvert {

// Position and length in milliseconds, a few times a second at most; false abandons the work.
using Progress = std::function<bool(int32_t positionMs, int32_t lengthMs)>;

// One run of one sampling rate, interleaved stereo floats as the engine writes them.
struct DecodedRun {
    int32_t rate = 0;
    int32_t part = 0; // the engine's part (file) this run belongs to
    std::vector<float> stereo;
};

struct Measurement {
    bool ok = false;
    bool interrupted = false;
    std::string error;
    loudness::TrackMeasurement track;
    // The decoded signal, when the measurement was asked to keep it (for writing it without
    // decoding again, and for the true peak).
    std::vector<DecodedRun> runs;
    bool kept = false;
    // The gating blocks' energies, when asked for: an album measured in several processes
    // gates the blocks of all its tracks together (loudness::GatedLoudness).
    std::vector<double> blocks;
};

enum class Meter {
    Analyser, // the track's loudness alone
    Blocks,   // its gating blocks too, for an album
};

// Decodes `input` and measures its loudness and sample peak. With `keep` the decoded floats
// stay in the result; then the true peak can be taken without decoding again.
// `threads`: kept floats are measured on up to that many threads once decoded.
Measurement MeasureFile(const std::string &input, bool keep, const Progress &progress = nullptr,
                        Meter meter = Meter::Analyser, int threads = 1);

// Takes the true peak near the top of the measured track into measurement.track.truePeak
// (decoding `input` again when the floats were not kept). False with `error` when that fails.
bool MeasureTruePeak(const std::string &input, Measurement &measurement, std::string &error);

// The gain for one track on its own (Track mode, or Off for 0 dB), its true peak taken first
// where the gain brings it near full scale.
loudness::TrackGain DecideTrackGain(const loudness::Settings &settings, const std::string &input,
                                    Measurement &measurement, std::string &error);

struct WrittenFile {
    std::string path;
    int32_t rate = 0;
    uint64_t frames = 0;
};

struct WriteResult {
    bool ok = false;
    bool interrupted = false;
    std::string error;
    std::vector<WrittenFile> files; // the WAV file, then the numbered ones
    int64_t clipped = 0;            // samples limited to the 16-bit range
};

// The file of each part: the target itself for part 0.
using PartName = std::function<std::string(int part)>;
// The engine's names: `wav`, then "NAME (2).wav" ... for the parts after changes of rate, as
// many as the engine makes for one conversion (empty beyond).
std::string EnginePartName(const std::string &wav, int part);

// Writes the track as 16-bit stereo WAV files, one per part, with `gainDb` applied before the
// quantisation. From the kept runs of `measurement` when it has them, else by decoding `input`.
// On failure or interruption nothing is put in place under a part's name; the parts finished
// before stay (as the engine leaves them).
WriteResult WriteWav16(const std::string &input, const Measurement *measurement, double gainDb,
                       const PartName &partName, const Progress &progress = nullptr);

} // namespace trackconvert
