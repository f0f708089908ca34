// SPDX-License-Identifier: MIT
#include "report_lines.h"

#include <cerrno>
#include <cstdio>

#include "interruption.h"

namespace q2wav {

namespace {

// Turns report text into single escaped lines for standard output or standard error. The settings
// and the closed-reader flag are shared by these functions, so SetReporting affects each SayLine
// after it. Once a write to standard output fails with EPIPE, the flag silences later report
// lines, while SayError looks at neither.
Reporting current;
bool readerGone = false;

} // namespace

void SetReporting(const Reporting &reporting) {
    current = reporting;
}

const Reporting &CurrentReporting() {
    return current;
}

void SayLine(const std::string &text) {
    if (current.quiet || readerGone) return;
    FILE *to = current.linesToStderr ? stderr : stdout;
    const std::string line = Printable(text) + "\n";
    // Cleared first, so that an EPIPE left by an earlier call is not taken for this write's
    // failure.
    errno = 0;
    if ((std::fputs(line.c_str(), to) < 0 || std::fflush(to) != 0) && errno == EPIPE && to == stdout) {
        readerGone = true;
        Interrupted = 1;
        SayError("standard output was closed: the run is stopped");
    }
}

void SayError(const std::string &text) {
    const std::string line = "q2wav: " + Printable(text) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

std::string Printable(const std::string &text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C1 controls as UTF-8: 0xC2 followed by 0x80..0x9F.
        const bool c1 =
            byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if (byte >= 0x20 && byte != 0x7F && !c1) {
            shown += text[i];
            continue;
        }
        // Steps over the pair's second byte: 0xC2 0x9B shows as \x9b, with the 0xC2 dropped.
        const auto code = c1 ? static_cast<unsigned char>(text[++i]) : byte;
        shown.append("\\x").append(1, kHex[code >> 4]).append(1, kHex[code & 15]);
    }
    return shown;
}

bool ReportReaderGone() {
    return readerGone;
}

} // namespace q2wav
