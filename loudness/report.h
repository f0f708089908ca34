// SPDX-License-Identifier: MIT
// The loudness figures of one converted track as one line of text, for a tool's output.
#pragma once

#include "loudness/gain_decision.h"

#include <cstdint>
#include <string>

namespace loudness {

// "-23.4 LUFS, gain +5.4 dB, peak -3.2 dBTP, 0 clipped" with ", capped by the peak" or
// ", silent: gain 0" as they apply. Off mode gives the clipped count only, with a hint when
// samples were clipped.
std::string FormatTrackLine(Mode mode, const TrackGain &gain, int64_t clippedSamples);

// "album -19.2 LUFS, gain +1.2 dB" (", capped by the peak" when it was).
std::string FormatAlbumLine(const GainPlan &plan);

} // namespace loudness
