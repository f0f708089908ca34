// SPDX-License-Identifier: MIT
// Applies a gain to decoded float PCM in place, before it is quantised or dithered.
#pragma once

#include <span>

namespace loudness {

void ApplyGain(std::span<float> samples, float linearGain);

} // namespace loudness
