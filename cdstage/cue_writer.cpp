// SPDX-License-Identifier: MIT
#include "cdstage/cue_writer.h"

#include <cstdio>

#include "cdstage/cd_layout.h"
#include "cdstage/replacing_file.h"
#include "cdstage/track_text.h"

namespace cdstage {

// Builds the CUE sheet as text from a disc plan, and WriteCue stores it as disc.cue. Album lines
// come first, then the single FILE line, then each track with its indexes. Empty album texts and
// performers leave their lines out, while a track's TITLE is written even when empty.
std::string CueText(const DiscPlan &plan, const CueOptions &options) {
    std::string cue = options.byteOrderMark ? "\xEF\xBB\xBF" : "";
    if (!plan.albumPerformer.empty()) cue += "PERFORMER " + CueQuoted(plan.albumPerformer) + "\n";
    if (!plan.albumTitle.empty()) cue += "TITLE " + CueQuoted(plan.albumTitle) + "\n";
    cue += "FILE " + CueQuoted(kImageName) + " WAVE\n";
    for (const PlannedTrack &t : plan.tracks) {
        char line[32];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n", t.number);
        cue += line;
        cue += "    TITLE " + CueQuoted(t.title) + "\n";
        if (!t.performer.empty()) cue += "    PERFORMER " + CueQuoted(t.performer) + "\n";
        // In the image the gap is silence before the track: index 0 marks it.
        if (t.pregapFrames > 0)
            cue += "    INDEX 00 " + Msf((t.discStart - t.pregapFrames) / kSectorFrames) + "\n";
        // Positions count from the start of the image: a discStart of 88200 frames is sector 150,
        // written 00:02:00.
        cue += "    INDEX 01 " + Msf(t.discStart / kSectorFrames) + "\n";
    }
    return cue;
}

void WriteCue(const DiscPlan &plan, const std::filesystem::path &folder, const CueOptions &options) {
    WriteFileReplacing(folder / "disc.cue", CueText(plan, options));
}

} // namespace cdstage
