// SPDX-License-Identifier: MIT
// Where the run's report goes: a line per file, the album's and the disc's lines go to standard
// output, or to standard error when standard output carries the audio; --quiet keeps them back
// (errors are always said, on standard error).
#pragma once

#include <string>

namespace q2wav {

struct Reporting {
    bool quiet = false;         // nothing but errors
    bool verbose = false;       // each stream's scan too
    bool linesToStderr = false; // standard output carries a WAV stream
};

void SetReporting(const Reporting &reporting);
const Reporting &CurrentReporting();

// One line of the report ("\n" added).
void SayLine(const std::string &text);

} // namespace q2wav
