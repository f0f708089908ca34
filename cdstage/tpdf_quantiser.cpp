// SPDX-License-Identifier: MIT
#include "cdstage/tpdf_quantiser.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cdstage {

namespace {

// lrintf without the call: on x86-64 it is this one instruction (round to nearest under the
// current mode, 0x8000000000000000 for NaN and out of range), but the library call it compiles
// to otherwise costs more than the dither and the rounding together.
inline long RoundToLong(float value) {
#if defined(__x86_64__)
    return _mm_cvtss_si64(_mm_set_ss(value));
#else
    return std::lrintf(value);
#endif
}

inline int16_t Clip(float value, uint64_t &clipped) {
    const long v = RoundToLong(value);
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

// Two uniform 16-bit values summed: triangular over (-1, 1) LSB.
inline float Triangular(uint64_t bits) {
    return (static_cast<float>(bits & 0xFFFFu) + static_cast<float>((bits >> 16) & 0xFFFFu) - 65535.0f) *
           (1.0f / 65536.0f);
}

} // namespace

void TpdfQuantiser::Dithered(const float *in, int16_t *out, size_t count) {
    // xorshift64: each step's four 16-bit quarters dither two samples. The generator's chain
    // of shifts is the loop's pace, so one step per two samples is twice as fast as one each.
    uint64_t s = state_;
    for (size_t i = 0; i < count; i += 2) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        out[i] = Clip(in[i] * 32768.0f + Triangular(s), clipped_);
        if (i + 1 < count) out[i + 1] = Clip(in[i + 1] * 32768.0f + Triangular(s >> 32), clipped_);
    }
    state_ = s;
}

void TpdfQuantiser::Rounded(const float *in, int16_t *out, size_t count) {
    for (size_t i = 0; i < count; ++i)
        out[i] = Clip(in[i] * 32768.0f, clipped_);
}

} // namespace cdstage
