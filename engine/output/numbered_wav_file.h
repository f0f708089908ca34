// SPDX-License-Identifier: MIT
// Names of the further WAV files of one conversion. A WAV file holds one sampling rate, so when
// the stream's rate changes the audio goes on in a new file beside the first: "song.wav", then
// "song (2).wav", "song (3).wav" and so on. The k-th file always gets the k-th name, replacing
// what had it, so that converting the same stream again gives the same files.
#pragma once

#include <cstdint>
#include <string>

#include "common/engine_context.h"

namespace q2 {

// Most WAV files one conversion makes: the first and 15 numbered ones. A stream that changes
// its rate more often is damaged or made to harm; its conversion ends with an output failure.
inline constexpr int kMostWavFilesPerConversion = 16;

// `name` with " (number)" before its extension (the last dot of the file name itself, not of a
// folder; a name without one gets it at the end).
std::string NumberedWavName(const std::string &name, int number);

// True when both names exist and are one file, links followed (so writing to the one would
// destroy the other).
bool SameFile(const char *first, const char *second);

// The WAV files of one conversion so far (playback thread only): how many, and the name of the
// latest further one with the settings its sink is made from, which name it in place of the
// caller's file. They outlive that sink.
struct NumberedWavFiles {
    int32_t made = 1; // the first one included
    std::string name;
    EngineContext settings;
};

} // namespace q2
