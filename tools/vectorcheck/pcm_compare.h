// SPDX-License-Identifier: MIT
// Comparison of decoded audio with a reference, in 16-bit LSB, by the accuracy criteria of
// ISO/IEC 11172-4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vectorcheck {

// Interleaved samples at full scale 1.0 (a 16-bit LSB is 2^-15).
struct Audio {
    int32_t channels = 0;
    std::vector<double> samples;

    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

struct Difference {
    int64_t frames = 0;  // sample frames compared
    int64_t offset = 0;  // decoded frame i was compared with reference frame i - offset
    double rmsLsb = 0.0; // RMS of the difference in 16-bit LSB
    double maxLsb = 0.0; // largest absolute difference in 16-bit LSB
};

enum class Accuracy { Full, Limited, None };

// Full: RMS < 1/sqrt(12) LSB and every difference <= 2 LSB; limited: RMS < 16/sqrt(12) LSB.
Accuracy Classify(const Difference &difference);
const char *AccuracyName(Accuracy accuracy);

// Compares `frames` sample frames (all that both hold when negative) of `decoded` and
// `reference`, which must have the same channel count, decoded frame i against reference
// frame i - offset.
Difference Compare(const Audio &decoded, const Audio &reference, int64_t frames, int64_t offset);

// Takes channel 0 of each frame: a one-channel reference against two-channel output.
Audio FirstChannel(const Audio &audio);

// Reads raw signed 16-bit little-endian interleaved samples.
bool ReadRawPcm16(const std::string &path, int32_t channels, Audio &out, std::string &error);
// Reads a PCM WAV file of 8, 16, 24 or 32 bits.
bool ReadWav(const std::string &path, Audio &out, int32_t &sampleRate, std::string &error);

} // namespace vectorcheck
