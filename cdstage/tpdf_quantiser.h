// SPDX-License-Identifier: MIT
// Float samples (1.0 = 32768) to 16 bits. Resampled audio gets triangular dither of +-1 LSB
// before rounding, so that the rounding error is noise independent of the signal instead of
// distortion that follows it; audio that was not resampled is only rounded. The dither comes
// from a seeded generator, so the same input always gives the same file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdstage {

class TpdfQuantiser {
public:
    static constexpr uint64_t kSeed = 0x9E3779B97F4A7C15u;
    explicit TpdfQuantiser(uint64_t seed = kSeed) : state_(seed ? seed : 1) {}

    void Dithered(const float *in, int16_t *out, size_t count);
    void Rounded(const float *in, int16_t *out, size_t count);

    // Samples that fell outside -32768..32767 and were clipped.
    uint64_t Clipped() const { return clipped_; }

private:
    uint64_t state_;
    uint64_t clipped_ = 0;
};

} // namespace cdstage
