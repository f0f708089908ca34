// SPDX-License-Identifier: MIT
#include "loudness/pcm_gain.h"

namespace loudness {

// Scales samples in place; a gain of exactly 1 leaves them untouched.
void ApplyGain(std::span<float> samples, float linearGain) {
    if (linearGain == 1.0f) return;
    for (float &sample : samples)
        sample *= linearGain;
}

} // namespace loudness
