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

// The header of a CD WAV file of `frames` frames.
std::array<unsigned char, kWavHeaderBytes> CdWavHeader(uint64_t frames);

class CdWavWriter {
public:
    explicit CdWavWriter(std::filesystem::path target);

    void Write(const int16_t *stereo, size_t frames);
    void WriteSilence(uint64_t frames);
    // Writes the header's sizes and puts the file in place. Throws on failure.
    void Commit();

    uint64_t Frames() const { return frames_; }

private:
    ReplacingFile file_;
    uint64_t frames_ = 0;
};

} // namespace cdstage
