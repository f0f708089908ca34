// SPDX-License-Identifier: MIT
// disc.toc: the disc for cdrdao, one FILE per track file, the gaps as PREGAP, and CD-TEXT when
// every text is ISO-8859-1 (CD-TEXT carries neither Big5 nor UTF-8) and fits its size.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cdstage/disc_plan.h"

namespace cdstage {

// The TOC's text; `notes` receives why CD-TEXT was left out, if it was.
std::string TocText(const DiscPlan &plan, std::vector<std::string> *notes = nullptr);

// Writes folder/disc.toc (through a temporary file) and returns the notes.
std::vector<std::string> WriteToc(const DiscPlan &plan, const std::filesystem::path &folder);

} // namespace cdstage
