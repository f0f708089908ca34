// SPDX-License-Identifier: MIT
// The loudness figures of one converted track as one line of text, for a tool's output.
#pragma once

#include "loudness/gain_decision.h"

#include <cstdint>
#include <optional>
#include <string>

namespace loudness {

// "-23.4 LUFS, gain +5.4 dB, output peak -3.2 dBFS, 0 clipped" with ", capped by the peak" or
// ", silent: gain 0" as they apply. The peaks are the output's, after the gain: `writtenPeak`
// (linear, the largest sample written) in dBFS, and where the gain was decided on the true
// peak, that one too: "output peak -1.4 dBFS (true peak -0.1 dBTP)". Off mode gives the
// clipped count only, with a hint when samples were clipped.
std::string FormatTrackLine(Mode mode, const TrackGain &gain, int64_t clippedSamples,
                            std::optional<double> writtenPeak = std::nullopt);

// "album -19.2 LUFS, gain +1.2 dB" (", capped by the peak" when it was).
std::string FormatAlbumLine(const GainPlan &plan);

} // namespace loudness
