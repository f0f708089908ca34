// SPDX-License-Identifier: MIT
// disc.toc: the disc for cdrdao, one FILE per track file, the gaps as PREGAP, and CD-TEXT: its
// TITLE and PERFORMER fields each where every one of its texts is ISO-8859-1 (CD-TEXT carries
// neither Big5 nor UTF-8) and the two fit its size.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cdstage/disc_plan.h"

namespace cdstage {

// The TOC's text; `notes` receives what of CD-TEXT was left out and why, if anything was.
std::string TocText(const DiscPlan &plan, std::vector<std::string> *notes = nullptr);

// The CD-TEXT fields the TOC carries (a field left out where one of its texts is not ISO-8859-1,
// or where all of them are empty), for a program that says so in its own words.
struct CdTextCarried {
    bool titles = false;
    bool performers = false;
};
CdTextCarried CdTextOf(const DiscPlan &plan);

// Writes folder/disc.toc (through a temporary file) and returns the notes.
std::vector<std::string> WriteToc(const DiscPlan &plan, const std::filesystem::path &folder);

} // namespace cdstage
