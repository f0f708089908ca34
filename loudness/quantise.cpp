// SPDX-License-Identifier: MIT
#include "loudness/quantise.h"

#include <algorithm>

namespace loudness {

int64_t QuantiseTo16(std::span<const float> in, std::span<int16_t> out, float linearGain) {
    const size_t count = std::min(in.size(), out.size());
    // In double: rounding by adding a half in float would turn 0.49999997 into 1.
    const double scale = 32768.0 * linearGain;
    int64_t limited = 0;
    for (size_t i = 0; i < count; ++i) {
        const double scaled = in[i] * scale;
        if (scaled > -32768.5 && scaled < 32767.5) {
            out[i] = static_cast<int16_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
        } else {
            ++limited;
            out[i] = scaled > 0.0 ? int16_t{32767} : scaled < 0.0 ? int16_t{-32768} : int16_t{0};
        }
    }
    return limited;
}

} // namespace loudness
