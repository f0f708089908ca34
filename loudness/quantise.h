// SPDX-License-Identifier: MIT
// Float PCM (full scale 1.0) to 16-bit samples, as the engine's own output does: scaled by
// 32768, rounded to the nearest step (halves away from zero), limited to -32768..32767.
#pragma once

#include <cstdint>
#include <span>

namespace loudness {

// Writes min(in.size(), out.size()) samples, each multiplied by `linearGain` first (1 for a
// signal whose gain is already applied). Returns the number of samples limited; a NaN gives 0
// and counts as limited.
int64_t QuantiseTo16(std::span<const float> in, std::span<int16_t> out, float linearGain = 1.0f);

} // namespace loudness
