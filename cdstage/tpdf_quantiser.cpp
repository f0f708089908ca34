// SPDX-License-Identifier: MIT
#include "cdstage/tpdf_quantiser.h"

#include <cmath>

namespace cdstage {

namespace {

inline int16_t Clip(float value, uint64_t &clipped) {
    const long v = std::lrintf(value);
    if (v > 32767) {
        ++clipped;
        return 32767;
    }
    if (v < -32768) {
        ++clipped;
        return -32768;
    }
    return static_cast<int16_t>(v);
}

} // namespace

void TpdfQuantiser::Dithered(const float *in, int16_t *out, size_t count) {
    uint32_t s = state_;
    for (size_t i = 0; i < count; ++i) {
        // xorshift32; its two 16-bit halves are two independent uniform values, whose sum is
        // triangular over (-1, 1) LSB.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        const float dither =
            (static_cast<float>(s & 0xFFFFu) + static_cast<float>(s >> 16) - 65535.0f) * (1.0f / 65536.0f);
        out[i] = Clip(in[i] * 32768.0f + dither, clipped_);
    }
    state_ = s;
}

void TpdfQuantiser::Rounded(const float *in, int16_t *out, size_t count) {
    for (size_t i = 0; i < count; ++i)
        out[i] = Clip(in[i] * 32768.0f, clipped_);
}

} // namespace cdstage
