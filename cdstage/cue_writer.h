// SPDX-License-Identifier: MIT
// disc.cue: the sheet of a single disc.wav image, one FILE line (the burners that read CUE
// sheets take no other), TRACK and INDEX lines at the sectors of the plan, UTF-8.
#pragma once

#include <filesystem>
#include <string>

#include "cdstage/disc_plan.h"

namespace cdstage {

inline constexpr const char *kImageName = "disc.wav";

struct CueOptions {
    // A UTF-8 byte-order mark first, for the players that guess the encoding without one.
    // cdrskin 1.5.4 refuses a sheet that starts with it (it reads the mark as part of the first
    // command), so a sheet meant for cdrskin is written without.
    bool byteOrderMark = true;
};

std::string CueText(const DiscPlan &plan, const CueOptions &options = {});

// Writes folder/disc.cue (through a temporary file).
void WriteCue(const DiscPlan &plan, const std::filesystem::path &folder, const CueOptions &options = {});

} // namespace cdstage
