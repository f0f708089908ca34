// SPDX-License-Identifier: MIT
// A track's gating blocks (400 ms of K-weighted energy, one every 100 ms), for an album whose
// tracks are measured in separate processes: the blocks of all tracks gated together give the
// album's integrated loudness exactly as if one analyser had seen every track, and a track's
// own blocks give its own loudness.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace loudness {

class GatingBlocks {
public:
    GatingBlocks();
    GatingBlocks(GatingBlocks &&) noexcept;
    GatingBlocks &operator=(GatingBlocks &&) noexcept;
    ~GatingBlocks();

    // Interleaved frames of 1 or 2 channels at 8000..48000 Hz, in order, in blocks of any size.
    // A change of format starts a run of its own (no block straddles it). Throws as
    // TrackAnalyser::Add does.
    void Add(const float *interleaved, size_t frames, int channels, int sampleRate);

    // The blocks' energies (mean square, channel-weighted: 10 log10 of one, less 0.691, is its
    // loudness in LUFS), in order.
    const std::vector<double> &Energies() const { return energies_; }

private:
    struct Run;
    std::unique_ptr<Run> run_;
    std::vector<double> energies_;
};

// Integrated loudness of blocks by the two gates of BS.1770-4 (absolute at -70 LUFS, then
// relative at 10 LU below the blocks that pass it); -infinity when none passes.
double GatedLoudness(std::span<const double> energies);

} // namespace loudness
