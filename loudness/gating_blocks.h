// SPDX-License-Identifier: MIT
// A track's gating blocks (400 ms of K-weighted energy, one every 100 ms) and its sample peak,
// measured by libebur128 at the cost of its filters and little more: the blocks are libebur128's
// own, so gated (GatedLoudness) they give what its integrated mode gives, and the blocks of all
// tracks gated together give the album's loudness exactly as if one state had seen every track,
// also when the tracks are measured in separate processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "loudness/track_analyser.h"

namespace loudness {

class GatingBlocks {
public:
    static constexpr int kEveryChannel = -1;
    // Measures every channel, or only `channel` of the interleaved frames: its share of each
    // block's energy (a channel a run lacks adds nothing), so that the channels of one signal
    // can be measured on threads of their own and joined by AddShare.
    explicit GatingBlocks(int channel = kEveryChannel);
    GatingBlocks(GatingBlocks &&) noexcept;
    GatingBlocks &operator=(GatingBlocks &&) noexcept;
    ~GatingBlocks();

    // Interleaved frames of 1 or 2 channels at 8000..48000 Hz, in order, in blocks of any size.
    // A change of format starts a run of its own (no block straddles it). Throws as
    // TrackAnalyser::Add does.
    void Add(const float *interleaved, size_t frames, int channels, int sampleRate);

    // Adds the blocks and the peak of a meter fed the same frames for other channels; throws
    // std::invalid_argument when it did not see the same runs.
    void AddShare(const GatingBlocks &other);

    // The blocks' energies (mean square, channel-weighted: 10 log10 of one, less 0.691, is its
    // loudness in LUFS), in order.
    const std::vector<double> &Energies() const { return energies_; }
    // The largest |sample| of the channels measured.
    double SamplePeak() const { return samplePeak_; }
    int64_t Frames() const { return frames_; }
    int Runs() const { return runs_; }

    // The track's loudness by its blocks, its sample peak, frames and runs; no true peak.
    TrackMeasurement Result() const;

private:
    struct Run;
    int channel_;
    std::unique_ptr<Run> run_;
    std::vector<double> energies_;
    double samplePeak_ = 0;
    int64_t frames_ = 0;
    int runs_ = 0;
};

// Integrated loudness of blocks by the two gates of BS.1770-4 (absolute at -70 LUFS, then
// relative at 10 LU below the blocks that pass it); -infinity when none passes.
double GatedLoudness(std::span<const double> energies);

} // namespace loudness
