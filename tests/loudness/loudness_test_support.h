// SPDX-License-Identifier: MIT
// Test material and black-box measurement for the loudness library: signals made here, WAV
// files written and read back, ffmpeg's ebur128 filter as the independent meter, and the
// conversion a tool performs (measure, decide, true peak where asked, apply, quantise).
#pragma once

#include "loudness/gain_decision.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loudness_test {

// A run of interleaved float PCM of one format; a track is one or more runs.
struct PcmRun {
    std::vector<float> samples;
    int channels = 2;
    int rate = 44100;
};
using Track = std::vector<PcmRun>;

// Independent pink noise per channel (one seed per call), scaled so its largest sample is
// `peak` (linear).
PcmRun PinkNoise(double seconds, int rate, int channels, double peak, unsigned seed);
// A full-amplitude square wave of `hz` times `amplitude`, the same on every channel.
PcmRun Square(double seconds, int rate, int channels, double hz, double amplitude);
// A sine of `amplitude` at `hz` starting at `phase` radians, the same on every channel, faded
// in and out over 20 ms.
PcmRun Sine(double seconds, int rate, int channels, double hz, double amplitude, double phase);
PcmRun Silence(double seconds, int rate, int channels);
PcmRun Scaled(PcmRun run, double gainDb);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool WriteWav16(const std::string &path, const std::vector<int16_t> &samples, int channels, int rate);
// The samples of a 16-bit PCM WAV file as written by WriteWav16 (or sox); empty on failure.
std::vector<int16_t> ReadWav16(const std::string &path);

// ffmpeg's ebur128 filter over a file: integrated loudness and peaks as it prints them.
struct Meter {
    double integratedLufs = 0;
    double samplePeakDbfs = 0;
    double truePeakDbfs = 0;
};
std::optional<Meter> MeasureWithFfmpeg(const std::string &path);
bool HaveTool(const char *name);
// Runs a shell command; true when it exits with 0.
bool Shell(const std::string &command);

// One track through the loudness path.
struct ConvertedTrack {
    std::vector<std::vector<int16_t>> runs; // 16-bit output, run by run
    int64_t clipped = 0;
};
struct Conversion {
    loudness::GainPlan plan;
    std::vector<loudness::TrackMeasurement> measured; // final, true peaks included where taken
    std::vector<ConvertedTrack> tracks;
    int truePeakPasses = 0;
};
Conversion Convert(const loudness::Settings &settings, const std::vector<Track> &tracks);

// Writes a converted single-run track; false when it cannot.
bool WriteRun(const std::string &path, const ConvertedTrack &track, const Track &input, size_t run = 0);

} // namespace loudness_test
