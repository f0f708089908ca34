// SPDX-License-Identifier: MIT
// The plan of an audio disc, made and checked before anything is written: where each track
// starts and ends, the silence added to it, the gaps between tracks and whether it all fits.
//
// With gaps, each track is its whole source followed by silence up to a whole sector, and the
// gap is silence before the next track (the TOC's PREGAP, or zeros in a disc image). With a gap
// of 0 the sources are joined sample-exact and each boundary moves to the nearest sector
// boundary (by at most 294 frames, the frames passing to the neighbour), so that no sample is
// inserted anywhere but after the last track. A track shorter than 4 s gets silence up to 4 s.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cdstage {

struct DiscTrackSource {
    std::string title;     // UTF-8
    std::string performer; // UTF-8, may be empty
    uint64_t frames = 0;   // CD frames (44.1 kHz) of the track's converted audio
};

struct DiscSettings {
    double gapSeconds = 2.0;  // 0 joins the tracks without gaps
    int capacityMinutes = 80; // 74 or 80
    std::string albumTitle;
    std::string albumPerformer;
};

struct PlannedTrack {
    int number = 0;
    std::string title;
    std::string performer;
    std::string fileName; // "NN title.wav"
    uint64_t sourceFrames = 0;
    // The frames of the joined sources that the track holds, from sourceStart on.
    uint64_t sourceStart = 0;
    uint64_t takenFrames = 0;
    uint64_t silenceFrames = 0; // after the taken frames
    // Gapless: how far the track's start moved from its source's start; > 0 later (its first
    // frames went to the track before), < 0 earlier (it took the end of the track before).
    int64_t startShift = 0;
    uint64_t pregapFrames = 0; // silence before the track (a gap; 0 for track 1)
    uint64_t discStart = 0;    // where the track's audio starts, counted from track 1's start

    uint64_t Frames() const { return takenFrames + silenceFrames; }
};

struct DiscPlan {
    std::vector<PlannedTrack> tracks;
    std::string albumTitle;
    std::string albumPerformer;
    std::vector<std::string> notes;  // said to the user; the disc is still made
    std::vector<std::string> errors; // the disc cannot be made; nothing is to be written
    bool gapless = false;
    uint64_t gapFrames = 0;
    uint64_t programFrames = 0;  // tracks and gaps, from track 1's start to the disc's end
    uint64_t capacityFrames = 0; // what the disc holds after the 2 s before track 1

    bool Ok() const { return errors.empty(); }
    // Source frames the assembler expects: the sum of every track's sourceFrames.
    uint64_t SourceFrames() const;
};

DiscPlan PlanDisc(const std::vector<DiscTrackSource> &sources, const DiscSettings &settings);

// One line per boundary a gapless plan moved: "01|02: +123 frames (2.79 ms)", for the report.
std::vector<std::string> BoundaryShifts(const DiscPlan &plan);

} // namespace cdstage
