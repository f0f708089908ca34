// SPDX-License-Identifier: MIT
// The units of an audio CD: its sampling rate, the 588-frame sector (1/75 s), the 4-second
// shortest track, and the MM:SS:FF addresses that TOC and CUE sheets use.
#pragma once

#include <cstdint>
#include <string>

namespace cdstage {

inline constexpr int kCdRate = 44100;
inline constexpr int kCdChannels = 2;
inline constexpr uint64_t kSectorFrames = 588;
inline constexpr uint64_t kSectorsPerSecond = 75;
inline constexpr uint64_t kShortestTrackFrames = 4 * kCdRate; // 300 sectors
inline constexpr uint64_t kLeadPregapSectors = 150;           // the 2 s before track 1
inline constexpr int kMinSourceRate = 8000;
inline constexpr int kMaxSourceRate = 48000;

// Frames at 44.1 kHz that `frames` at `rate` become: round(frames * 44100 / rate), halves up.
uint64_t CdFramesFor(uint64_t frames, int rate);

// Frames rounded up to whole sectors.
uint64_t SectorCeil(uint64_t frames);

// "MM:SS:FF" of a sector count (minutes may pass 99 only for absurd lengths).
std::string Msf(uint64_t sectors);

// "M:SS.ss" of a frame count, for messages.
std::string Duration(uint64_t frames);

} // namespace cdstage
