// SPDX-License-Identifier: MIT
// A CD-format RIFF WAVE file: 44.1 kHz, 16-bit, stereo PCM behind the canonical 44-byte header,
// written through a ReplacingFile (nothing replaces the target until Commit succeeds).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "cdstage/replacing_file.h"

namespace cdstage {

inline constexpr size_t kWavHeaderBytes = 44;
// The most frames a CD WAV file holds: its RIFF size (36 bytes + the data) is 32 bits.
inline constexpr uint64_t kMostCdWavFrames = (0xFFFFFFFFull - 36) / 4;

// The header of a CD WAV file of `frames` frames.
std::array<unsigned char, kWavHeaderBytes> CdWavHeader(uint64_t frames);

// A file that would pass `mostFrames` (the largest a WAV file holds; lower only in tests) is cut
// there, as the engine cuts its WAV files: what came before stays a whole, readable file, and
// AtSizeLimit() says the rest is not in it.
class CdWavWriter {
public:
    explicit CdWavWriter(std::filesystem::path target, uint64_t mostFrames = kMostCdWavFrames);

    void Write(const int16_t *stereo, size_t frames);
    void WriteSilence(uint64_t frames);
    // Writes the header's sizes and puts the file in place. Throws on failure.
    void Commit();

    uint64_t Frames() const { return frames_; }
    bool AtSizeLimit() const { return cut_; }

private:
    ReplacingFile file_;
    uint64_t mostFrames_;
    uint64_t frames_ = 0;
    bool cut_ = false;
};

} // namespace cdstage
