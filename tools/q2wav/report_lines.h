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

// One line of the report ("\n" added), control characters shown escaped. A reader of standard
// output that has gone (a closed pipe) interrupts the run, as a signal would: the workers stop,
// their temporary files go, and the run ends with a message on standard error.
void SayLine(const std::string &text);
// An error: "q2wav: " and the text on standard error, control characters escaped.
void SayError(const std::string &text);

// `text` with its control characters (C0, DEL and C1, which a terminal takes as commands: an
// escape sequence in a file name would recolour or move it) written as "\xHH"; everything else,
// bytes that are not UTF-8 too, as it is.
std::string Printable(const std::string &text);

// Whether the report's reader went away (standard output was a pipe that was closed).
bool ReportReaderGone();

} // namespace q2wav
