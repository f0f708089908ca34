// SPDX-License-Identifier: MIT
// q2wav's command line: its options checked and gathered, and its help.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "disc.h"
#include "loudness/gain_decision.h"

namespace q2wav {

struct Options {
    std::string folder; // -o: where the WAV files go; empty: beside each input
    long parallel = 1;  // -j: files converted at once
    bool force = false;
    bool cd = false;
    DiscRequest disc; // its folder empty without --disc
    loudness::Settings matching;
    std::vector<std::string> inputs;
};

void Usage(FILE *to);

// Reads the command line into `options`; the exit status when the run ends here (help, version,
// bad usage), else nothing.
std::optional<int> ParseOptions(int argc, char **argv, Options &options);

} // namespace q2wav
