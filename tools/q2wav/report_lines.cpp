// SPDX-License-Identifier: MIT
#include "report_lines.h"

#include <cstdio>

namespace q2wav {

namespace {

Reporting current;

} // namespace

void SetReporting(const Reporting &reporting) {
    current = reporting;
}

const Reporting &CurrentReporting() {
    return current;
}

void SayLine(const std::string &text) {
    if (current.quiet) return;
    FILE *to = current.linesToStderr ? stderr : stdout;
    std::fprintf(to, "%s\n", text.c_str());
    std::fflush(to);
}

} // namespace q2wav
