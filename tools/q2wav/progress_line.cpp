// SPDX-License-Identifier: MIT
#include "progress_line.h"

#include <locale.h>
#include <wchar.h>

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

// The line as a terminal shows it, cut to `width` columns: a character's columns are its wcwidth
// (two for most Chinese characters, none for a combining mark), and a cut never falls inside one.
// A byte that is not part of valid UTF-8 (a name in another code page) and a character that is not
// printable each show as one '?', so the line is always valid UTF-8.
std::string FitToColumns(const std::string &line, size_t width) {
    // The widths of UTF-8 whatever the process's locale; this thread alone switches to it.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t previous = utf8 != static_cast<locale_t>(nullptr) ? uselocale(utf8) : nullptr;
    std::string fitted;
    size_t columns = 0;
    mbstate_t state{};
    for (size_t at = 0; at < line.size();) {
        wchar_t character = 0;
        const size_t length = mbrtowc(&character, line.data() + at, line.size() - at, &state);
        int columnsOf = 1;
        std::string shown = "?";
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
            state = mbstate_t{};
            at += 1;
        } else {
            const int measured = wcwidth(character);
            if (measured >= 0) {
                columnsOf = measured;
                shown.assign(line, at, length);
            }
            at += length;
        }
        if (columns + static_cast<size_t>(columnsOf) > width) break;
        columns += static_cast<size_t>(columnsOf);
        fitted += shown;
    }
    if (previous != nullptr) uselocale(previous);
    return fitted;
}

} // namespace

std::string ProgressLine(size_t filesDone, size_t fileCount, const std::vector<ActiveFile> &active,
                         size_t width) {
    double done = static_cast<double>(filesDone);
    for (const ActiveFile &file : active)
        done += Fraction(file);
    const double overall = fileCount > 0 ? done / static_cast<double>(fileCount) : 1.0;

    constexpr int kBarWidth = 24;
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
    return width > 0 ? FitToColumns(line, width) : line;
}

} // namespace q2wav
