// SPDX-License-Identifier: MIT
// The disc's TOC and CUE sheets and its track file names from any titles: the input's first
// byte picks the gap mode and capacity, its lines are the album title and one title per track
// (quotes, backslashes, control characters, invalid UTF-8, very long text), and each line's
// bytes give its track's length. Whatever the text, the TOC must be printable ASCII whose every
// string is well formed, the CUE valid UTF-8 with balanced quotes and rising INDEX positions,
// and every file name safe.
#include <cstdlib>
#include <string>
#include <vector>

#include "cdstage/cd_layout.h"
#include "cdstage/cue_writer.h"
#include "cdstage/toc_writer.h"
#include "cdstage/track_text.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Every quoted string of the TOC: only printable ASCII, escapes of three octal digits.
void CheckToc(const std::string &toc, size_t tracks) {
    size_t trackLines = 0;
    for (size_t i = 0; i < toc.size(); ++i) {
        const unsigned char c = toc[i];
        Require(c == '\n' || (c >= 0x20 && c < 0x7F));
        if (toc.compare(i, 12, "TRACK AUDIO\n") == 0 && (i == 0 || toc[i - 1] == '\n')) ++trackLines;
        if (c != '"') continue;
        for (++i;; ++i) {
            Require(i < toc.size() && toc[i] != '\n');
            if (toc[i] == '"') break;
            if (toc[i] == '\\') {
                Require(i + 3 < toc.size());
                for (int k = 1; k <= 3; ++k)
                    Require(toc[i + k] >= '0' && toc[i + k] <= '7');
                i += 3;
            }
        }
    }
    Require(trackLines == tracks);
}

void CheckCue(const std::string &cue, size_t tracks) {
    size_t start = 0, trackLines = 0;
    long lastIndex = -1;
    while (start < cue.size()) {
        const size_t end = cue.find('\n', start);
        Require(end != std::string::npos);
        const std::string line = cue.substr(start, end - start);
        Require(cdstage::CleanUtf8(line) == line); // valid UTF-8, no control characters
        size_t quotes = 0;
        for (char c : line)
            quotes += c == '"';
        Require(quotes == 0 || quotes == 2);
        if (line.rfind("  TRACK ", 0) == 0) ++trackLines;
        if (line.rfind("    INDEX ", 0) == 0) {
            const std::string msf = line.substr(13);
            Require(msf.size() == 8 && msf[2] == ':' && msf[5] == ':');
            const long m = std::stol(msf.substr(0, 2)), s = std::stol(msf.substr(3, 2)),
                       f = std::stol(msf.substr(6));
            Require(s < 60 && f < 75);
            const long sector = (m * 60 + s) * 75 + f;
            Require(sector > lastIndex);
            lastIndex = sector;
        }
        start = end + 1;
    }
    Require(trackLines == tracks);
}

void CheckFileName(const std::string &name, int number) {
    Require(name.size() <= 255 && name.size() > 7);
    Require(name[0] == char('0' + number / 10) && name[1] == char('0' + number % 10) && name[2] == ' ');
    Require(name.compare(name.size() - 4, 4, ".wav") == 0);
    Require(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
    Require(cdstage::CleanUtf8(name) == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= input.size() && lines.size() < 120;) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    cdstage::DiscSettings settings;
    settings.gapSeconds = (data[0] & 1) ? 0 : double(data[0] >> 4);
    settings.capacityMinutes = (data[0] & 2) ? 74 : 80;
    settings.albumTitle = lines[0];
    settings.albumPerformer = lines.size() > 1 ? lines[1].substr(0, lines[1].size() / 2) : "";
    std::vector<cdstage::DiscTrackSource> sources;
    for (size_t i = 1; i < lines.size(); ++i) {
        uint64_t frames = 0;
        for (unsigned char c : lines[i])
            frames = frames * 31 + c;
        sources.push_back({lines[i], i % 3 ? "" : lines[i], frames % (12 * 44100 * 60)});
    }
    const cdstage::DiscPlan plan = cdstage::PlanDisc(sources, settings);
    if (!plan.Ok()) return 0;
    for (const auto &t : plan.tracks)
        CheckFileName(t.fileName, t.number);
    std::vector<std::string> notes;
    CheckToc(cdstage::TocText(plan, &notes), plan.tracks.size());
    const std::string cue = cdstage::CueText(plan, {true});
    Require(cue.compare(0, 3, "\xEF\xBB\xBF") == 0);
    CheckCue(cue.substr(3), plan.tracks.size());
    Require(cdstage::CueText(plan, {false}) == cue.substr(3));
    cdstage::BoundaryShifts(plan);
    return 0;
}
