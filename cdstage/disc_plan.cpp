// SPDX-License-Identifier: MIT
#include "cdstage/disc_plan.h"

#include <cmath>
#include <cstdio>

#include "cdstage/cd_layout.h"
#include "cdstage/track_text.h"

namespace cdstage {

namespace {

constexpr int kMaxTracks = 99;
constexpr double kMaxGapSeconds = 60.0;

std::string Named(int number, const std::string &title) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Track %02d", number);
    return std::string(prefix) + " \"" + CleanUtf8(title) + "\"";
}

} // namespace

uint64_t DiscPlan::SourceFrames() const {
    uint64_t total = 0;
    for (const PlannedTrack &t : tracks)
        total += t.sourceFrames;
    return total;
}

DiscPlan PlanDisc(const std::vector<DiscTrackSource> &sources, const DiscSettings &settings) {
    DiscPlan plan;
    if (sources.empty()) plan.errors.push_back("The disc has no tracks.");
    if (settings.capacityMinutes != 74 && settings.capacityMinutes != 80)
        plan.errors.push_back("Disc capacity " + std::to_string(settings.capacityMinutes) +
                              " minutes: only 74 and 80 are known.");
    if (!(settings.gapSeconds >= 0 && settings.gapSeconds <= kMaxGapSeconds))
        plan.errors.push_back("Gap between tracks must be 0 to 60 seconds.");
    if (!plan.Ok()) return plan;
    // Too many tracks still get their places, so that a list's length on the disc is known
    // however long the list is; such a plan is refused all the same.
    if (sources.size() > size_t(kMaxTracks))
        plan.errors.push_back(std::to_string(sources.size()) + " tracks: a CD holds at most 99; " +
                              Named(kMaxTracks + 1, sources[kMaxTracks].title) +
                              " and the tracks after it do not fit.");

    plan.albumTitle = settings.albumTitle;
    plan.albumPerformer = settings.albumPerformer;
    plan.gapless = std::llround(settings.gapSeconds * double(kSectorsPerSecond)) == 0;
    plan.gapFrames = uint64_t(std::llround(settings.gapSeconds * double(kSectorsPerSecond))) * kSectorFrames;
    plan.capacityFrames =
        (uint64_t(settings.capacityMinutes) * 60 * kSectorsPerSecond - kLeadPregapSectors) * kSectorFrames;

    uint64_t sourceEnd = 0; // end of the current source in the joined timeline
    uint64_t taken = 0;     // joined source frames placed in tracks so far
    uint64_t disc = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const DiscTrackSource &source = sources[i];
        PlannedTrack track;
        track.number = int(i) + 1;
        track.title = source.title;
        track.performer = source.performer;
        track.fileName = TrackFileName(track.number, source.title);
        track.sourceFrames = source.frames;
        track.sourceStart = taken;
        track.startShift = int64_t(taken) - int64_t(sourceEnd);
        sourceEnd += source.frames;
        const bool last = i + 1 == sources.size();
        const uint64_t left = sourceEnd - taken; // the shifts are far smaller than a track
        if (left < kShortestTrackFrames) {
            // Too short for a track: the rest of its source, then silence up to 4 s. Here the
            // gapless join gives way, as it must: the silence is inserted.
            track.takenFrames = left;
            track.silenceFrames = kShortestTrackFrames - left;
            plan.notes.push_back(Named(track.number, source.title) + " lasts " + Duration(source.frames) +
                                 "; a CD track lasts at least 4 seconds, so it is padded with " +
                                 Duration(track.silenceFrames) + " of silence.");
        } else if (plan.gapless && !last && sources[i + 1].frames >= kShortestTrackFrames) {
            // The nearest sector boundary to the source's end, counted from the track's start;
            // the earlier one (up to 587 frames back) when the later would leave the next track
            // under 4 s, which would insert silence.
            const uint64_t down = left / kSectorFrames * kSectorFrames;
            const uint64_t up = down + kSectorFrames;
            const bool nearerUp = left - down > kSectorFrames / 2;
            const bool nextStaysLong = sources[i + 1].frames - (up - left) >= kShortestTrackFrames;
            track.takenFrames = left == down ? down : nearerUp && nextStaysLong ? up : down;
        } else {
            // The disc's end, a gap, or a short track next (which gets silence anyway): the
            // track ends where its source ends and silence fills its last sector.
            track.takenFrames = left;
            track.silenceFrames = SectorCeil(left) - left;
        }
        taken += track.takenFrames;
        if (!plan.gapless && i > 0) track.pregapFrames = plan.gapFrames;
        disc += track.pregapFrames;
        track.discStart = disc;
        disc += track.Frames();
        plan.tracks.push_back(std::move(track));
    }
    plan.programFrames = disc;
    if (plan.programFrames > plan.capacityFrames) {
        plan.errors.push_back(
            "The tracks last " + Duration(plan.programFrames + kLeadPregapSectors * kSectorFrames) +
            " on the disc, " + Duration(plan.programFrames - plan.capacityFrames) + " more than a " +
            std::to_string(settings.capacityMinutes) + "-minute CD holds.");
    }
    return plan;
}

std::vector<std::string> BoundaryShifts(const DiscPlan &plan) {
    std::vector<std::string> lines;
    if (!plan.gapless) return lines;
    for (size_t i = 1; i < plan.tracks.size(); ++i) {
        const int64_t shift = plan.tracks[i].startShift;
        if (shift == 0) continue; // already on a sector boundary: nothing moved
        char line[96];
        std::snprintf(line, sizeof line, "%02d|%02d: %+lld frames (%.2f ms)", plan.tracks[i - 1].number,
                      plan.tracks[i].number, static_cast<long long>(shift), double(shift) * 1000.0 / kCdRate);
        lines.push_back(line);
    }
    return lines;
}

} // namespace cdstage
