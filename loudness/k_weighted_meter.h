// SPDX-License-Identifier: MIT
// A track's integrated loudness (BS.1770-4: K-weighting, 400 ms blocks every 100 ms, the two
// gates) and sample peak, measured by filters of its own rather than by libebur128's: those
// serve any channel layout one sample at a time and cost more than decoding the track, while a
// conversion's first pass has one or two channels and wants to keep up with the decoder.
#pragma once

#include <cstddef>
#include <vector>

#include "loudness/track_analyser.h"

namespace loudness {

class KWeightedMeter {
public:
    // Interleaved frames of `channels` (1 or 2) at `sampleRate` (TrackAnalyser's range), in
    // order, in blocks of any size. A change of format starts a run of its own, as
    // TrackAnalyser does: no gating block straddles it. Throws std::invalid_argument for
    // another format.
    void Add(const float *interleaved, size_t frames, int channels, int sampleRate);

    // Loudness and sample peak (no true peak), as TrackAnalyser with PeakMode::Sample gives them.
    TrackMeasurement Result() const;

    // The gating blocks' energies in order, as GatingBlocks gives them (for an album gated
    // across tracks measured apart).
    const std::vector<double> &Energies() const { return energies_; }

private:
    struct Stage {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    template <int Channels> void Filter(const float *interleaved, size_t frames);
    void StartRun(int channels, int sampleRate);
    void EndHop();

    int channels_ = 0;
    int rate_ = 0;
    int runs_ = 0;
    long long frames_ = 0;
    Stage shelf_, highPass_;
    double state_[2][4] = {}; // per channel: the shelf's two delays, then the high-pass's
    size_t hop_ = 0;          // frames per 100 ms
    size_t intoHop_ = 0;
    double hopEnergy_ = 0; // sum of squares of the hop so far, all channels
    double lastHops_[4] = {};
    size_t hopsInRun_ = 0;
    float peak_ = 0;
    std::vector<double> energies_; // the blocks' mean squares, channel-summed
};

} // namespace loudness
