// SPDX-License-Identifier: MIT
#include "progress_line.h"

#include <algorithm>
#include <cstdio>

namespace q2wav {

namespace {

// Builds the line as plain text, without a line break or terminal codes. Each active file adds its
// Fraction to the files done, and that sum over the file count drives both the bar and the
// percentage. A lone active file shows its position and length through Clock, several show
// percentages.
double Fraction(const ActiveFile &file) {
    if (file.lengthMs <= 0) return 0.0;
    return std::clamp(static_cast<double>(file.positionMs) / file.lengthMs, 0.0, 1.0);
}

std::string Clock(int32_t ms) {
    const int32_t seconds = std::max(ms, 0) / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

} // namespace

// Needs filesDone plus the active files to be at most fileCount, which keeps the count of dots
// from going negative.
std::string ProgressLine(size_t filesDone, size_t fileCount, const std::vector<ActiveFile> &active,
                         size_t width) {
    double done = static_cast<double>(filesDone);
    for (const ActiveFile &file : active)
        done += Fraction(file);
    const double overall = fileCount > 0 ? done / static_cast<double>(fileCount) : 1.0;

    constexpr int kBarWidth = 24;
    // The bar rounds while the percentage truncates: 1.5 of 4 files gives 9 marks and 37%.
    const int filled = static_cast<int>(overall * kBarWidth + 0.5);
    std::string line(1, '[');
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kBarWidth - filled), '.');
    line += ']';
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %3d%%  %zu/%zu", static_cast<int>(overall * 100.0), filesDone,
                  fileCount);
    line += numbers;
    for (const ActiveFile &file : active) {
        line += "  ";
        line += file.name;
        line += ' ';
        if (active.size() == 1) {
            line += Clock(file.positionMs);
            line += '/';
            line += Clock(file.lengthMs);
        } else {
            line += std::to_string(static_cast<int>(Fraction(file) * 100.0));
            line += '%';
        }
    }
    // A width of 0 leaves the line uncut.
    if (line.size() > width && width > 0) line.resize(width);
    return line;
}

} // namespace q2wav
