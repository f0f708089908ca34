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
    std::string wav;    // -w: the one input's WAV file; "-" is standard output
    bool force = false;
    bool cd = false;
    bool recursive = false;
    bool quiet = false;
    bool verbose = false;
    DiscRequest disc; // its folder empty without --disc
    loudness::Settings matching;
    std::vector<std::string> inputs;
};

void Usage(FILE *to);

// A command line used wrongly: the message as GNU tools say it ("q2wav: ..."; none when getopt
// said it already) and the way to the help; returns the exit status of bad usage.
int UsageError(const std::string &message);

// Reads the command line into `options`; the exit status when the run ends here (help, version,
// bad usage), else nothing.
std::optional<int> ParseOptions(int argc, char **argv, Options &options);

} // namespace q2wav
