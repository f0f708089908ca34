// SPDX-License-Identifier: MIT
// Measures one track's integrated loudness (BS.1770-4 with its gating) and peaks from the
// decoded float signal, before anything is quantised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace loudness {

// What a track measured. Levels are linear, full scale 1.0; decoded MPEG audio may exceed it.
struct TrackMeasurement {
    double loudnessLufs = 0;        // -infinity when nothing passes the gates (silence)
    double samplePeak = 0;          // largest |sample| of any channel
    std::optional<double> truePeak; // 4x oversampled peak, when it was measured
    int64_t frames = 0;
    int parts = 0; // runs of one rate and channel count (and segments measured side by side)

    bool Silent() const;
    // The peak the gain must respect: the true peak where measured, else the sample peak.
    double Peak() const;
};

enum class PeakMode {
    Sample, // integrated loudness and sample peak: the cheap first pass
    True,   // also the true peak, at about five times the cost (TruePeakNearTheTop is the cheap second pass)
};

// Fed a track's samples in order, in blocks of any size. The sample rate and the channel
// count may change within a track (MPEG streams can): each run of one format is measured by a
// state of its own, and the track's loudness gates the blocks of all runs together, as if the
// track were one signal. A run shorter than one 400 ms gating block adds no loudness; the
// blocks that would straddle a change of format are not formed.
//
// With `threads` above 1, a block of more than 20 s is cut into up to that many segments of at
// least 10 s measured on as many threads (the caller's among them): libebur128's filters cost
// more than decoding, so a buffered track is measured faster this way. Only the blocks across
// a cut are left out: on a minute of stepped levels cut three times the loudness moves by
// 0.014 LU, on longer tracks less; the peaks are the same.
class TrackAnalyser {
public:
    explicit TrackAnalyser(PeakMode peakMode = PeakMode::Sample, int threads = 1);
    // A moved-from analyser may only be assigned to or destroyed.
    TrackAnalyser(TrackAnalyser &&) noexcept;
    TrackAnalyser &operator=(TrackAnalyser &&) noexcept;
    ~TrackAnalyser();

    static constexpr int kMinRate = 8000;
    static constexpr int kMaxRate = 48000;

    // Interleaved frames of `channels` (1 or 2) at `sampleRate` (kMinRate..kMaxRate). Throws
    // std::invalid_argument for any other format and std::bad_alloc when a state cannot be made.
    void Add(const float *interleaved, size_t frames, int channels, int sampleRate);
    // Whole frames only: a trailing partial frame is left out.
    void Add(std::span<const float> interleaved, int channels, int sampleRate) {
        const size_t frames = channels > 0 ? interleaved.size() / static_cast<size_t>(channels) : 0;
        Add(interleaved.data(), frames, channels, sampleRate);
    }

    TrackMeasurement Result() const;

private:
    friend double AlbumLoudness(std::span<const TrackAnalyser *const> tracks);
    struct Parts; // the libebur128 states, one per run
    std::unique_ptr<Parts> parts_;
};

// Integrated loudness of all tracks as one programme (the gating runs over the blocks of every
// track together), -infinity when all are silent.
double AlbumLoudness(std::span<const TrackAnalyser *const> tracks);

} // namespace loudness
